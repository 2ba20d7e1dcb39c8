// Line reading of source files, with the UTF-8 to CP866 transcoding of files
// written by a UTF-8 editor.

#include "frontend/source_reader.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "platform/cp866.h"

namespace {

constexpr int kEndOfFileByte = 26;  // Ctrl-Z: text mode stops reading here

struct SourceFile {
    std::FILE* stream = nullptr;
    bool transcode = false;  // the file is UTF-8 text that CP866 can hold
    bool at_start = true;    // no line read yet (a byte-order mark may follow)
    bool ended = false;      // Ctrl-Z or end of file seen
};

// Index = handle; closed slots have no stream and are given out again.
std::vector<SourceFile> open_files;

// The CP866 byte of a decoded character, -1 when the code page lacks it.
// Cyrillic letters are looked up directly; the rest through the table.
int Cp866Byte(char32_t c) {
    if (c >= 0x0410 && c <= 0x043F) return int(c - 0x0410 + 0x80);
    if (c >= 0x0440 && c <= 0x044F) return int(c - 0x0440 + 0xE0);
    return cp866::from_unicode(c);
}

constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

bool StartsWithByteOrderMark(const unsigned char* s, std::size_t n) {
    return n >= 3 && s[0] == kByteOrderMark[0] && s[1] == kByteOrderMark[1] && s[2] == kByteOrderMark[2];
}

// True when the text up to the first Ctrl-Z (all that text mode reads) is
// UTF-8 with at least one non-ASCII character, each of which CP866 holds.
// Reads the stream in blocks, carrying an unfinished sequence over.
bool IsTranscodableUtf8(std::FILE* stream) {
    unsigned char block[1 << 16];
    std::size_t kept = 0;  // bytes of an unfinished sequence at block[0..kept)
    bool first = true, non_ascii = false;
    for (;;) {
        std::size_t got = std::fread(block + kept, 1, sizeof block - kept, stream);
        std::size_t n = kept + got;
        std::size_t i = 0;
        if (first && n >= 3) {
            if (StartsWithByteOrderMark(block, n)) i = 3, non_ascii = true;
            first = false;
        }
        while (i < n) {
            if (block[i] == kEndOfFileByte) return non_ascii;
            if (block[i] < 0x80) { ++i; continue; }
            char32_t c = 0;
            std::size_t len = cp866::decode_utf8(block + i, n - i, c);
            if (len == 0) {
                // A sequence cut by the block end is finished by the next read.
                if (got != 0 && n - i < 4) break;
                return false;
            }
            if (Cp866Byte(c) < 0) return false;
            non_ascii = true;
            i += len;
        }
        if (got == 0) return i == n && non_ascii;
        kept = n - i;
        for (std::size_t k = 0; k < kept; ++k) block[k] = block[i + k];
    }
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

SourceFile* FileOf(int handle) {
    if (handle < 0 || handle >= int(open_files.size()) || !open_files[handle].stream) return nullptr;
    return &open_files[handle];
}

}  // namespace

int OpenSourceFile(const std::string& name) {
    std::FILE* stream = std::fopen(name.c_str(), "rb");
    if (!stream) return -1;
    // Only regular files: a directory has no text, and a device or pipe
    // could stream without end (and cannot be read twice for the check).
    struct stat info;
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(stream);
        return -1;
    }
    SourceFile file{stream};
    file.transcode = IsTranscodableUtf8(stream);
    std::rewind(stream);
    std::size_t handle = 0;
    while (handle < open_files.size() && open_files[handle].stream) ++handle;
    if (handle == open_files.size()) open_files.emplace_back();
    open_files[handle] = file;
    return int(handle);
}

bool ReadSourceLine(int handle, std::string& line) {
    line.clear();
    SourceFile* file = FileOf(handle);
    if (!file || file->ended) return false;
    int c;
    while ((c = std::getc(file->stream)) != EOF) {
        if (c == kEndOfFileByte) {
            file->ended = true;
            break;
        }
        line.push_back(char(c));
        if (c == '\n') break;
    }
    if (c == EOF) file->ended = true;
    // Text mode: CR LF reads as LF.
    if (line.size() >= 2 && line.back() == '\n' && line[line.size() - 2] == '\r') line.erase(line.size() - 2, 1);
    if (file->transcode) {
        if (file->at_start && StartsWithByteOrderMark(reinterpret_cast<const unsigned char*>(line.data()), line.size()))
            line.erase(0, 3);
        TranscodeLine(line);
    }
    file->at_start = false;
    return !line.empty() || !file->ended;
}

void CloseSourceFile(int handle) {
    if (SourceFile* file = FileOf(handle)) {
        std::fclose(file->stream);
        *file = SourceFile{};
    }
}

std::string Cp866Spelling(const std::string& host_name) {
    std::string name;
    for (std::size_t i = 0; i < host_name.size();) {
        char32_t c = 0;
        std::size_t len = cp866::decode_utf8(host_name.data() + i, host_name.size() - i, c);
        int byte = len ? Cp866Byte(c) : -1;
        if (byte < 0) return host_name;
        name += char(byte);
        i += len;
    }
    return name;
}

std::string HostSpelling(const std::string& name) {
    std::string host;
    for (char byte : name) {
        char32_t c = cp866::to_unicode(static_cast<unsigned char>(byte));
        if (c < 0x80) {
            host += char(c);
        } else if (c < 0x800) {
            host += char(0xC0 | (c >> 6));
            host += char(0x80 | (c & 0x3F));
        } else {
            host += char(0xE0 | (c >> 12));
            host += char(0x80 | ((c >> 6) & 0x3F));
            host += char(0x80 | (c & 0x3F));
        }
    }
    return host;
}
