// Code page 866, the encoding of Russian source text and messages.
//
// Russian texts are written in the C++ sources as UTF-8 literals with the
// `_cp866` suffix; the suffix transcodes them once, at compile time, into
// static CP866 byte strings, so the program only ever sees CP866 bytes:
//
//     MessagePair{"not used", "не используется"_cp866}
//
// The same table converts at the host boundary (platform/host_text.h), at the
// terminal and when a UTF-8 source file is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cp866 {

// Unicode code point of each byte 0x80..0xFF.
inline constexpr std::array<char32_t, 128> kHighHalf = {
    // 0x80..0x9F: А..Я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    // 0xA0..0xAF: а..п
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    // 0xB0..0xDF: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0..0xEF: р..я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    // 0xF0..0xFF
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// The Unicode character a CP866 byte stands for.
constexpr char32_t to_unicode(unsigned char byte) {
    return byte < 0x80 ? char32_t(byte) : kHighHalf[byte - 0x80];
}

// The CP866 byte for a Unicode character, or -1 when the code page lacks it.
// The Cyrillic letters are found directly, the rest through the table.
constexpr int from_unicode(char32_t c) {
    if (c < 0x80) return int(c);
    if (c >= 0x0410 && c <= 0x043F) return int(c - 0x0410 + 0x80);
    if (c >= 0x0440 && c <= 0x044F) return int(c - 0x0440 + 0xE0);
    for (std::size_t i = 0; i < kHighHalf.size(); ++i)
        if (kHighHalf[i] == c) return int(0x80 + i);
    return -1;
}

// Writes the UTF-8 form of `c` (below 0x10000) at `out`; returns its length.
constexpr std::size_t encode_utf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = char(0xE0 | (c >> 12));
    out[1] = char(0x80 | ((c >> 6) & 0x3F));
    out[2] = char(0x80 | (c & 0x3F));
    return 3;
}

// The UTF-8 form of each CP866 byte.
struct Utf8Form {
    char bytes[3];
    unsigned char length;
};
inline constexpr std::array<Utf8Form, 256> kUtf8Forms = [] {
    std::array<Utf8Form, 256> forms{};
    for (int b = 0; b < 256; ++b) forms[b].length = (unsigned char)encode_utf8(to_unicode((unsigned char)b), forms[b].bytes);
    return forms;
}();

// Decodes one UTF-8 sequence at s[0..n); returns its length (0 when the bytes
// are not well-formed UTF-8) and stores the code point in `c`.
template <typename Byte>
constexpr std::size_t decode_utf8(const Byte* s, std::size_t n, char32_t& c) {
    if (n == 0) return 0;
    unsigned char b = static_cast<unsigned char>(s[0]);
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || len > n) return 0;
    c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t i = 1; i < len; ++i) {
        unsigned char next = static_cast<unsigned char>(s[i]);
        if ((next & 0xC0) != 0x80) return 0;
        c = (c << 6) | (next & 0x3F);
    }
    constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return len;
}

// Decodes the UTF-8 character at s[0..n) to CP866: returns its length (0 when
// the bytes are not well-formed UTF-8) and stores its CP866 byte in `byte`,
// or -1 when the code page lacks the character.
template <typename Byte>
constexpr std::size_t decode_to_cp866(const Byte* s, std::size_t n, int& byte) {
    char32_t c = 0;
    std::size_t len = decode_utf8(s, n, c);
    byte = len ? from_unicode(c) : -1;
    return len;
}

// A string literal carried as a template argument.
template <std::size_t N>
struct Utf8Literal {
    char bytes[N];
    constexpr Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
    }
};

// Transcodes a UTF-8 literal to a NUL-terminated CP866 array at compile
// time; a character outside the code page stops the build.
template <Utf8Literal S>
consteval auto transcode() {
    std::array<char, sizeof(S.bytes)> out{};
    std::size_t o = 0;
    const char* in = S.bytes;
    for (std::size_t i = 0; i + 1 < sizeof(S.bytes);) {
        int byte = -1;
        std::size_t len = decode_to_cp866(in + i, sizeof(S.bytes) - 1 - i, byte);
        if (byte < 0) throw "character not in code page 866";
        out[o++] = char(byte);
        i += len;
    }
    return out;
}

template <Utf8Literal S>
inline constexpr auto kTranscoded = transcode<S>();

}  // namespace cp866

template <cp866::Utf8Literal S>
constexpr const char* operator""_cp866() {
    return cp866::kTranscoded<S>.data();
}
