// The host's processes, environment and clock (POSIX).
#pragma once

#include <cstdint>

// Milliseconds of CLOCK_MONOTONIC.
std::int64_t MonotonicMilliseconds();

// Sleeps for `milliseconds`; a signal cuts the sleep short. Returns the
// milliseconds still left (0 when the whole time has passed).
std::int64_t SleepMilliseconds(std::int64_t milliseconds);

// The status the host reports for exit code `code`. The host keeps only the
// low byte, so a non-zero code whose low byte is 0 (256, -256, ...) gives 255
// instead: a failure never reads as success.
int HostExitStatus(int code);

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
