// Processes, environment and time: date, time, sleep, getenv, system,
// system_exec and command_line. The built-in entry points are the rt_*
// routines of executor/services.h; this header adds what other run-time
// parts and the tests use.
#pragma once

#include <cstdint>
#include <ctime>

#include "objects/object.h"

// The clock counts hundredths of a second from the start of the process.
inline constexpr int TICKS_PER_SECOND = 100;
std::int64_t ClockTicks();

// The 8 elements of `date`() for the calendar time t, broken down as local
// time: {years since 1900, month 1-12, day 1-31, hour, minute, second,
// day of week 1-7 (1 = Sunday), day of year 1-366}.
object DateOf(std::time_t t);

// Machine code 64: suspends the process for `seconds` (an atom truncated)
// seconds; a negative count does not wait. Returns 1.
object machine_sleep(object seconds);

// Commands and environment names longer than this fail (system) or give -1
// (system_exec); the size of the one conversion buffer they share.
inline constexpr std::int32_t COMMAND_BUFFER_SIZE = 1040;

// ---- the executor's entry points (executor/services.h) ------------------------
object rt_date();                                      // DATE
object rt_time();                                      // TIME
object rt_getenv(object name);                         // GETENV: the value, or -1
object rt_command_line();                              // COMMAND_LINE
void rt_system(object command, object mode);           // SYSTEM
object rt_system_exec(object command, object mode);    // SYSTEM_EXEC: the exit code
