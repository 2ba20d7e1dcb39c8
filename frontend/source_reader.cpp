// Line reading of source files through the file services, with the UTF-8
// to CP866 transcoding of files written by a UTF-8 editor.

#include "frontend/source_reader.h"

#include <cstdint>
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
    bool transcode = false;        // the file is UTF-8 text that CP866 can hold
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

// The CP866 byte of a decoded character, -1 when the code page lacks it.
// Cyrillic letters are looked up directly; the rest through the table.
int Cp866Byte(char32_t c) {
    if (c >= 0x0410 && c <= 0x043F) return int(c - 0x0410 + 0x80);
    if (c >= 0x0440 && c <= 0x044F) return int(c - 0x0440 + 0xE0);
    return cp866::from_unicode(c);
}

bool StartsWithByteOrderMark(const std::string& line) { return line.starts_with("\xEF\xBB\xBF"); }

// True when the text (all that text mode reads of it) is UTF-8 with at least
// one non-ASCII character, each of which CP866 holds. Lines end at LF, which
// no UTF-8 sequence holds, so each line is checked on its own.
bool IsTranscodableUtf8(int file) {
    bool first = true, non_ascii = false;
    std::string line;
    while (ReadLine(file, line)) {
        std::size_t i = 0;
        if (first && StartsWithByteOrderMark(line)) i = 3, non_ascii = true;
        first = false;
        while (i < line.size()) {
            if (static_cast<unsigned char>(line[i]) < 0x80) {
                ++i;
                continue;
            }
            char32_t c = 0;
            std::size_t len = cp866::decode_utf8(line.data() + i, line.size() - i, c);
            if (len == 0 || Cp866Byte(c) < 0) return false;
            non_ascii = true;
            i += len;
        }
    }
    return non_ascii;
}

// Replaces each UTF-8 sequence of `line` by its CP866 byte. A sequence that
// no longer decodes (the file changed after it was checked) stays as it is.
void TranscodeLine(std::string& line) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < line.size();) {
        unsigned char b = static_cast<unsigned char>(line[i]);
        char32_t c = 0;
        std::size_t len = b < 0x80 ? 1 : cp866::decode_utf8(line.data() + i, line.size() - i, c);
        int byte = len > 1 ? Cp866Byte(c) : -1;
        if (byte < 0) {
            line[out++] = line[i++];
        } else {
            line[out++] = char(byte);
            i += len;
        }
    }
    line.resize(out);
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
    source.transcode = IsTranscodableUtf8(file);
    Seek(file, 0);
    std::size_t handle = 0;
    while (handle < sources.size() && sources[handle].in_use) ++handle;
    if (handle == sources.size()) sources.emplace_back();
    sources[handle] = std::move(source);
    return int(handle);
}

bool ReadSourceLine(int handle, std::string& line) {
    line.clear();
    SourceFile* source = SourceOf(handle);
    if (!source) return false;
    TakeSlot(*source);
    if (!ReadLine(source->file, line)) return false;
    if (source->transcode) {
        if (source->at_start && StartsWithByteOrderMark(line)) line.erase(0, 3);
        TranscodeLine(line);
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
