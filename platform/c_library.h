// The C library calls beyond ISO C that the run time uses, under their glibc
// names on every host: unlocked stream calls, dropping a stream's buffered
// output, and the thread-safe local time; and how its math functions report
// an error.
#pragma once

#include <cerrno>
#include <cstdio>
#include <ctime>

#ifdef _WIN32
#include <cfenv>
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

// MinGW's math functions do not all set errno (an overflow of exp does not),
// so the floating-point exception flags report too.
constexpr int MATH_FLAGS = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;
inline void clear_math_error() {
    errno = 0;
    std::feclearexcept(MATH_FLAGS);
}
// EDOM, ERANGE or 0 for the math call since clear_math_error that gave
// `result`. As glibc does, a tiny result that is not zero is no error.
inline int math_error_reported(double result) {
    if (int e = errno) return e;
    const int flags = std::fetestexcept(MATH_FLAGS);
    if (flags & FE_INVALID) return EDOM;
    return flags & (FE_OVERFLOW | FE_DIVBYZERO) || (flags & FE_UNDERFLOW && result == 0) ? ERANGE : 0;
}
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
#endif
