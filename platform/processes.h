// The host's processes, environment and clock.
#pragma once

#include <cstdint>

// Milliseconds of a clock that only goes forward (CLOCK_MONOTONIC, GetTickCount64).
std::int64_t MonotonicMilliseconds();

// Sleeps for `milliseconds`; a signal cuts the sleep short. Returns the
// milliseconds still left (0 when the whole time has passed).
std::int64_t SleepMilliseconds(std::int64_t milliseconds);

// The status the host reports for exit code `code`. A POSIX host keeps only
// the low byte, so a non-zero code whose low byte is 0 (256, -256, ...) gives
// 255 instead: a failure never reads as success. Windows keeps 32 bits, but
// a parent on a POSIX host (Wine's, a shell's) may see only the low byte, so
// the same rule holds there.
inline int HostExitStatus(int code) {
    int low_byte = code & 0xFF;
    return code != 0 && low_byte == 0 ? 0xFF : low_byte;
}

// The value of an environment variable, or null when it is not set.
const char* EnvironmentValue(const char* name);

// Runs `command` through the command interpreter: the program named by
// ComSpec with "-c" and the command, else /bin/sh -c. Waits for it and
// returns its exit status, or -1 when no interpreter could be started.
int RunThroughShell(const char* command);

// Starts the program named by words[0], searched along PATH when the name
// has no '/', with `words` (ending in a null entry) as its argument list, and
// waits for it. Returns its exit code (128 + the signal number when a signal
// ended it), or -1 when it cannot be started.
int RunProgram(char* const* words);
