// Line reading of source files through the file services, with the UTF-8
// to CP866 transcoding of files written by a UTF-8 editor.

#include "frontend/source_reader.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "frontend/compile_errors.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "runtime/files.h"

namespace {

struct SourceFile {
    bool in_use = false;
    std::string name;              // as given to OpenSourceFile, to open it again
    int file = -1;                 // its file number while it holds a slot, else -1
    std::int64_t resume_at = 0;    // where reading goes on once it is opened again
    bool transcode = false;        // the file is UTF-8 text
    bool checked = false;          // transcode is settled (see ReadSourceLine)
    bool at_start = true;          // no line read yet (a byte-order mark may follow)
};

// Index = handle; closed entries are given out again.
std::vector<SourceFile> sources;

// ---- the file services, called as a program calls them --------------------------

object StringObject(const std::string& text) { return BytesToSequence(text.data(), text.size()); }

// open(name, "r"): the file number, or -1.
int OpenText(const std::string& name) {
    object n = StringObject(name), mode = StringObject("r");
    object file = OpenFile(n, mode);
    release_object(n);
    release_object(mode);
    return int(file);
}

// gets(file) as bytes; false at end of file.
bool ReadLine(int file, std::string& line) { return GetLineBytes(file, line); }

// seek(file, position).
void Seek(int file, std::int64_t position) {
    SequenceBlock* argument = new_sequence(2);
    elements(argument)[1] = file;
    elements(argument)[2] = WholeNumber(position);
    object s = make_sequence(argument);
    machine_seek(s);
    release_object(s);
}

// where(file).
std::int64_t Where(int file) {
    object position = machine_where(file);
    std::int64_t at = get_machine_address("where", position);
    release_object(position);
    return at;
}

// Opens a regular file in text mode; the file number, or -1.
int OpenRegularText(const std::string& name) {
    if (name.size() > MAX_FILE_NAME) return -1;  // open() would refuse it as too long
    // Only regular files: a directory has no text, a device or pipe could
    // stream without end (and cannot be read twice for the check), and
    // opening a FIFO would wait for a writer. The name is checked before the
    // open, the stream after it (the console device, a name replaced between).
    if (!NamesRegularFile(name)) return -1;
    int file = OpenText(name);
    if (file >= 0 && !is_regular_file(FileTable[file].stream)) {
        CloseFile(file);
        return -1;
    }
    return file;
}

// ---- one slot for all source files ------------------------------------------------

void SetAside(SourceFile& source) {
    if (source.file < 0) return;
    source.resume_at = Where(source.file);
    CloseFile(source.file);
    source.file = -1;
}

void SetAsideAll() {
    for (SourceFile& source : sources) SetAside(source);
}

// Gives `source` the slot again, where its reading stopped.
void TakeSlot(SourceFile& source) {
    if (source.file >= 0) return;
    SetAsideAll();
    int file = OpenRegularText(source.name);
    if (file < 0) ReportCompileError(MsgCantOpen, source.name);
    Seek(file, source.resume_at);
    source.file = file;
}

// ---- UTF-8 sources ---------------------------------------------------------------------

bool StartsWithByteOrderMark(const std::string& line) { return line.starts_with("\xEF\xBB\xBF"); }

// Where the first byte above 127 stands in `line` from `i` on, or its
// length. ASCII, most of any source, is passed eight bytes at a time.
std::size_t SkipAscii(const std::string& line, std::size_t i) {
    const std::size_t n = line.size();
    for (std::uint64_t word; i + 8 <= n; i += 8) {
        std::memcpy(&word, line.data() + i, 8);
        if (word & 0x8080808080808080u) break;
    }
    while (i < n && static_cast<unsigned char>(line[i]) < 0x80) ++i;
    return i;
}

// True when `line` is well-formed UTF-8; the first line of a file may start
// with a byte-order mark.
bool IsUtf8Line(const std::string& line, bool first) {
    std::size_t i = first && StartsWithByteOrderMark(line) ? 3 : 0;
    while ((i = SkipAscii(line, i)) < line.size()) {
        char32_t c = 0;
        std::size_t len = cp866::decode_utf8(line.data() + i, line.size() - i, c);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// True when the rest of the file (all that text mode reads of it from where
// reading stands) is well-formed UTF-8; reading then goes on where it stood.
// Lines end at LF, which no UTF-8 sequence holds, so each line is checked on
// its own.
bool RestIsUtf8(int file) {
    const std::int64_t at = Where(file);
    std::string line;
    bool utf8 = true;
    while (utf8 && ReadLine(file, line)) utf8 = IsUtf8Line(line, false);
    Seek(file, at);
    return utf8;
}

// Where the comment of a line starts: its first "--" or "#!" outside a
// string and a character constant, as the scanner reads them; the line's
// length when it has none.
std::size_t CommentStart(const std::string& line) {
    const std::size_t n = line.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const char c = line[i], next = line[i + 1];
        if (c == '"') {
            for (++i; i < n && line[i] != '"'; ++i)
                if (line[i] == '\\') ++i;
        } else if (c == '\'') {
            i += next == '\\' ? 3 : 2;  // the character (or escape) and the closing quote
        } else if ((c == '-' && next == '-') || (c == '#' && next == '!')) {
            return i;
        }
    }
    return n;
}

// Replaces each UTF-8 sequence of `line` by its CP866 byte; a character the
// code page lacks becomes '?'. Returns where the first such character outside
// a comment stands in the line, npos when there is none. A sequence that no
// longer decodes (the file changed after it was checked) stays as it is.
std::size_t TranscodeLine(std::string& line) {
    std::size_t out = 0, lacking = std::string::npos;
    for (std::size_t i = 0; i < line.size();) {
        int byte = -1;
        std::size_t len = static_cast<unsigned char>(line[i]) < 0x80
                              ? 0
                              : cp866::decode_to_cp866(line.data() + i, line.size() - i, byte);
        if (len == 0) {
            line[out++] = line[i++];
            continue;
        }
        if (byte < 0) {
            if (lacking == std::string::npos) lacking = out;
            byte = '?';
        }
        line[out++] = char(byte);
        i += len;
    }
    line.resize(out);
    return lacking != std::string::npos && lacking < CommentStart(line) ? lacking : std::string::npos;
}

SourceFile* SourceOf(int handle) {
    if (handle < 0 || handle >= int(sources.size()) || !sources[handle].in_use) return nullptr;
    return &sources[handle];
}

}  // namespace

int OpenSourceFile(const std::string& name) {
    SetAsideAll();
    int file = OpenRegularText(name);
    if (file < 0) return -1;
    SourceFile source{true, name, file};
    std::size_t handle = 0;
    while (handle < sources.size() && sources[handle].in_use) ++handle;
    if (handle == sources.size()) sources.emplace_back();
    sources[handle] = std::move(source);
    return int(handle);
}

bool ReadSourceLine(int handle, std::string& line, std::size_t* lacking) {
    line.clear();
    SourceFile* source = SourceOf(handle);
    if (!source) return false;
    TakeSlot(*source);
    if (!ReadLine(source->file, line)) return false;
    // The file is UTF-8 text when it is well-formed UTF-8 with some non-ASCII
    // character. Its first line with a byte above 127 settles that: the lines
    // before it are ASCII, which read the same either way, so a file of ASCII
    // alone is read once.
    if (!source->checked && SkipAscii(line, 0) < line.size()) {
        source->checked = true;
        source->transcode = IsUtf8Line(line, source->at_start) && RestIsUtf8(source->file);
    }
    if (source->transcode) {
        if (source->at_start && StartsWithByteOrderMark(line)) line.erase(0, 3);
        std::size_t at = TranscodeLine(line);
        if (lacking) *lacking = at;
    }
    source->at_start = false;
    // Only a file holding nothing but the byte-order mark leaves an empty line.
    return !line.empty();
}

void CloseSourceFile(int handle) {
    if (SourceFile* source = SourceOf(handle)) {
        if (source->file >= 0) CloseFile(source->file);
        *source = SourceFile{};
    }
}
