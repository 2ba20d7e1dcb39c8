// The C library calls beyond ISO C that the run time uses, under their glibc
// names on every host: unlocked stream calls, reading up to a delimiter,
// dropping a stream's buffered output, and the thread-safe local time; how
// its math functions report an error; and the power function.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

#ifdef _WIN32
#include <sys/types.h>

#include <cstdlib>
#include <cstring>  // strcasecmp

inline int getc_unlocked(std::FILE* stream) { return _getc_nolock(stream); }
// msvcrt.dll has no unlocked forms of these two.
inline std::size_t fwrite_unlocked(const void* bytes, std::size_t size, std::size_t n, std::FILE* stream) {
    return std::fwrite(bytes, size, n, stream);
}
inline int fflush_unlocked(std::FILE* stream) { return std::fflush(stream); }
// Forgets what the stream holds for writing.
inline void __fpurge(std::FILE* stream) {
    stream->_ptr = stream->_base;
    stream->_cnt = 0;
}
inline std::tm* localtime_r(const std::time_t* time, std::tm* out) { return localtime_s(out, time) == 0 ? out : nullptr; }

// Reads up to and with `delimiter` into *line, grown with realloc as needed
// and NUL-terminated; the bytes read, or -1 at the end or on an error.
inline ssize_t getdelim(char** line, std::size_t* room, int delimiter, std::FILE* stream) {
    std::size_t n = 0;
    for (int c; (c = _getc_nolock(stream)) != EOF;) {
        if (n + 2 > *room) {
            const std::size_t grown = *room ? *room * 2 : 128;
            char* bigger = static_cast<char*>(std::realloc(*line, grown));
            if (!bigger) return -1;
            *line = bigger;
            *room = grown;
        }
        (*line)[n++] = char(c);
        if (c == delimiter) break;
    }
    if (n == 0) return -1;
    (*line)[n] = '\0';
    return ssize_t(n);
}

// MinGW's math functions do not all set errno (an overflow of exp does not),
// so the floating-point exception flags report too, of the SSE unit and of
// the x87 one a routine may use. They are read and cleared here directly:
// MinGW's fenv calls ask the processor for SSE (CPUID) each time, which is
// slow in a virtual machine.
constexpr unsigned FLAG_INVALID = 0x01, FLAG_DIVIDE_BY_ZERO = 0x04, FLAG_OVERFLOW = 0x08, FLAG_UNDERFLOW = 0x10;
constexpr unsigned MATH_FLAGS = FLAG_INVALID | FLAG_DIVIDE_BY_ZERO | FLAG_OVERFLOW | FLAG_UNDERFLOW;
inline void clear_math_error() {
    errno = 0;
    unsigned control;
    __asm__ volatile("stmxcsr %0" : "=m"(control));
    control &= ~0x3Fu;  // the six exception flags
    __asm__ volatile("ldmxcsr %0\n\tfnclex" : : "m"(control));
}
// EDOM, ERANGE or 0 for the math call since clear_math_error that gave
// `result`. As glibc does, a tiny result that is not zero is no error.
inline int math_error_reported(double result) {
    if (int e = errno) return e;
    unsigned sse;
    unsigned short x87;
    __asm__ volatile("stmxcsr %0\n\tfnstsw %1" : "=m"(sse), "=m"(x87));
    const unsigned flags = (sse | x87) & MATH_FLAGS;
    if (flags & FLAG_INVALID) return EDOM;
    return flags & (FLAG_OVERFLOW | FLAG_DIVIDE_BY_ZERO) || (flags & FLAG_UNDERFLOW && result == 0) ? ERANGE : 0;
}
// x to the power y. MinGW's pow in double is off by many units in the last
// place (10 to the 308th overflows); its x87 powl carries 64 bits of
// mantissa, so its result rounded to double is the nearest one.
inline double host_pow(double x, double y) { return double(powl(x, y)); }
#else
#include <stdio_ext.h>
#include <strings.h>

// The math functions report an error in errno: EDOM for a domain error,
// ERANGE for a result too large or too small. errno is used through a
// volatile reference: the compiler's model of the math built-ins can miss
// their write to errno and would fold the test to false.
inline void clear_math_error() {
    volatile int& reported = errno;
    reported = 0;
}
inline int math_error_reported(double) {
    volatile int& reported = errno;
    return reported;
}
// x to the power y.
inline double host_pow(double x, double y) { return std::pow(x, y); }
#endif
