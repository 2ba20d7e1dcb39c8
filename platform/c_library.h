// The C library calls beyond ISO C that the run time uses, under their glibc
// names on every host: unlocked stream calls, dropping a stream's buffered
// output, and the thread-safe local time.
#pragma once

#include <cstdio>
#include <ctime>

#ifdef _WIN32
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
#else
#include <stdio_ext.h>
#include <strings.h>
#endif
