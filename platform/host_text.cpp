// Text at the host boundary: the locale's verdict, the two conversions built
// on the code page 866 table, and the streams that apply them.
#include "platform/host_text.h"

#ifndef _WIN32
#include <langinfo.h>
#endif

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/c_library.h"
#include "platform/cp866.h"

namespace {

bool Utf8 = false;

#ifndef _WIN32
// A locale the host has not installed still names its character set: the
// first of LC_ALL, LC_CTYPE and LANG that is set decides.
bool NamedUtf8Locale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        std::string s(v);
        for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
    }
    return false;
}
#endif

bool HasHighByte(const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
    return false;
}

#ifndef _WIN32
// ---- the converting stream ----------------------------------------------------------
// Its buffer is the system's text; each write converts it into the stream
// underneath and flushes that, so a flush of the converting stream reaches
// the file. The stream underneath is only ever reached through this one, so
// its lock is not taken (the immediate end flushes while the run's thread
// may be stopped anywhere).

ssize_t WriteConverted(void* file, const char* text, std::size_t n) {
    auto* stream = static_cast<std::FILE*>(file);
    return write_host_text(stream, text, n) && fflush_unlocked(stream) == 0 ? ssize_t(n) : -1;
}

int SeekUnderneath(void* file, off64_t* position, int whence) {
    auto* stream = static_cast<std::FILE*>(file);
    if (fseeko(stream, *position, whence) != 0) return -1;
    *position = ftello(stream);
    return *position < 0 ? -1 : 0;
}

int CloseUnderneath(void* file) { return std::fclose(static_cast<std::FILE*>(file)); }

#endif

}  // namespace

#ifdef _WIN32
// A Windows host's text is code page 866 itself: the console runs in it and
// names go through the OEM file functions.
void set_up_host_text() { Utf8 = false; }
#else
void set_up_host_text() {
    if (std::setlocale(LC_ALL, ""))
        Utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    else
        Utf8 = NamedUtf8Locale();
    // Only the character set was wanted: numbers, character classes and the
    // rest of the C library keep the C locale's rules.
    std::setlocale(LC_ALL, "C");
}
#endif

bool host_text_utf8() { return Utf8; }

void append_utf8(std::string& out, std::string_view cp866) {
    for (char byte : cp866) {
        const cp866::Utf8Form& form = cp866::kUtf8Forms[static_cast<unsigned char>(byte)];
        out.append(form.bytes, form.length);
    }
}

bool append_cp866(std::string& out, std::string_view utf8) {
    bool whole = true;
    for (std::size_t i = 0; i < utf8.size();) {
        int byte = -1;
        std::size_t len = cp866::decode_to_cp866(utf8.data() + i, utf8.size() - i, byte);
        if (byte < 0) {
            whole = false;
            byte = static_cast<unsigned char>(utf8[i]);
            len = 1;
        }
        out += char(byte);
        i += len;
    }
    return whole;
}

std::size_t utf8_length(const char* cp866, std::size_t n) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < n; ++i) length += cp866::kUtf8Forms[static_cast<unsigned char>(cp866[i])].length;
    return length;
}

std::string from_host_text(std::string_view host) {
    if (!Utf8) return std::string(host);
    std::string text;
    append_cp866(text, host);
    return text;
}

std::string to_host_text(std::string_view text) {
    if (!Utf8) return std::string(text);
    std::string host;
    append_utf8(host, text);
    return host;
}

std::size_t host_text_length(const char* text, std::size_t n) { return Utf8 ? utf8_length(text, n) : n; }

bool write_host_text(std::FILE* stream, const char* text, std::size_t n) {
    if (!Utf8 || !HasHighByte(text, n)) return fwrite_unlocked(text, 1, n, stream) == n;
    // Converted a piece at a time in a buffer of its own, so that no
    // allocation is needed on the way out of a failing run.
    char piece[1024];
    std::size_t used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const cp866::Utf8Form& form = cp866::kUtf8Forms[static_cast<unsigned char>(text[i])];
        if (used + form.length > sizeof piece) {
            if (fwrite_unlocked(piece, 1, used, stream) != used) return false;
            used = 0;
        }
        std::memcpy(piece + used, form.bytes, form.length);
        used += form.length;
    }
    return fwrite_unlocked(piece, 1, used, stream) == used;
}

int read_host_char(std::FILE* stream) {
    int first = getc_unlocked(stream);
    if (!Utf8 || first < 0xC2 || first > 0xF4) return first;  // EOF, ASCII, or no lead byte
    unsigned char bytes[4] = {static_cast<unsigned char>(first)};
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    std::size_t got = 1;
    while (got < length) {
        int next = getc_unlocked(stream);
        if (next == EOF) break;
        bytes[got++] = static_cast<unsigned char>(next);
        if ((next & 0xC0) != 0x80) break;
    }
    int byte = -1;
    if (cp866::decode_to_cp866(bytes, got, byte) == length && byte >= 0) return byte;
    while (got > 1) std::ungetc(bytes[--got], stream);
    return first;
}

#ifdef _WIN32
// Nothing is converted on Windows.
std::FILE* host_text_stream(std::FILE* file) { return file; }
#else
std::FILE* host_text_stream(std::FILE* file) {
    if (!file || !Utf8) return file;
    std::FILE* stream = fopencookie(file, "w", {nullptr, WriteConverted, SeekUnderneath, CloseUnderneath});
    if (!stream) std::fclose(file);
    return stream;
}
#endif
