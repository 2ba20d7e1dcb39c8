// Text at the host boundary. Every text inside the system is code page 866;
// when the locale's character set is UTF-8, the host's text is UTF-8 and is
// converted where it crosses, and only there:
//
// - coming in: the command-line words, environment values and standard
//   input read in text mode (each character that has a CP866 form becomes
//   that byte; any other byte stays as it is);
// - going out: standard output, standard error and the report files.
//
// Files a program opens itself keep their bytes exactly. Any other locale
// (LC_ALL=C among them) converts nothing.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Reads the locale (LC_ALL, LC_CTYPE, LANG) once, at start-up, and decides
// whether the host's text is UTF-8. Until then nothing is converted.
void set_up_host_text();
bool host_text_utf8();

// ---- the two directions, whatever the locale --------------------------------------

// Appends the UTF-8 form of CP866 bytes.
void append_utf8(std::string& out, std::string_view cp866);
// Appends the CP866 form of UTF-8 text: each well-formed character that has
// one becomes its byte, every other byte is kept. False when some byte was
// kept that way.
bool append_cp866(std::string& out, std::string_view utf8);
// How many bytes the UTF-8 form of `n` CP866 bytes takes.
std::size_t utf8_length(const char* cp866, std::size_t n);

// ---- at the boundary: converted only when the host's text is UTF-8 -----------------

// A word or value from the host as the system's text.
std::string from_host_text(std::string_view host);
// The system's text as the host's.
std::string to_host_text(std::string_view text);
// How many bytes `n` bytes of the system's text take as the host's text.
std::size_t host_text_length(const char* text, std::size_t n);
// Writes the system's text to a stream of the host (standard output or
// error); false when the stream took fewer bytes.
bool write_host_text(std::FILE* stream, const char* text, std::size_t n);
// Reads one character of the host's text from `stream` as the system's text:
// a UTF-8 character with a CP866 form comes as its byte, any other byte as it
// is. EOF at the end. Bytes read ahead are given back to the stream, so a
// character split between two reads of the host comes whole.
int read_host_char(std::FILE* stream);
// A stream that writes the system's text to `file` as the host's, taking
// `file` over (closing it closes both); `file` itself when nothing is
// converted, nullptr (and `file` closed) when no stream can be made. Seeking
// reaches `file`, in its bytes.
std::FILE* host_text_stream(std::FILE* file);
