// The program's controls of the run-time report (machine codes 37, 57 and
// 66) and what they set, which the report reads when the run fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "objects/object.h"

// Text written alone to the console (after clearing it) instead of the
// report's console part; empty when not set.
extern std::string CrashMessage;
// Routine ids registered by crash_routine(), in registration order.
extern std::vector<std::int32_t> CrashRoutines;

// Machine codes, each with the argument as the dispatcher passes it
// (borrowed); each returns a new reference (the integer 1).
object machine_crash_message(object text);   // 37: a non-empty sequence sets CrashMessage, else clears it
object machine_crash_file(object name);      // 57: the report file's name (CrashFileName)
object machine_crash_routine(object id);     // 66: registers a crash routine ("crash_routine()")
