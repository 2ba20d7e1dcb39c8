// The run-time error report: where the running program failed and why, on the
// console and in the report file (CrashFileName, "vn.err" by default), with
// the unwound call chain, the variables of every routine in it, the top-level
// variables and the last traced lines; then the program's crash routines.
//
// Also the program's controls of the report (machine codes 37, 57 and 66).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "executor/handover.h"
#include "objects/object.h"

// ---- the report ------------------------------------------------------------

// The report with traceback of a failure of the running program. With a
// failed variable (a type-check failure) `message` is not shown and may be
// null. Runs the crash routines, then ExitProgram(1).
[[noreturn]] void RunTimeError(const char* message, const SymbolRecord* failed_variable = nullptr);

// The short report of a failure while no program is executing (compiling,
// starting up, ending). Runs the crash routines, then ExitProgram(1).
[[noreturn]] void FatalError(const char* message);

// ---- the program's controls of the report ------------------------------------

// Text written alone to the console (after clearing it) instead of the
// report's console part; empty when not set.
extern std::string CrashMessage;
// Routine ids registered by crash_routine(), in registration order.
extern std::vector<std::int32_t> CrashRoutines;
// 0 until the crash routines have been started; 1 from then on.
extern int CrashRoutineDepth;
// The text most recently written to the trace file, or empty.
extern std::string LastTraceFileLine;

// Machine codes, each with the argument as the dispatcher passes it
// (borrowed); each returns a new reference (the integer 1).
object machine_crash_message(object text);   // 37: a non-empty sequence sets CrashMessage, else clears it
object machine_crash_file(object name);      // 57: the report file's name
object machine_crash_routine(object id);     // 66: registers a crash routine ("crash_routine()")

// ---- locations -----------------------------------------------------------------

// The line-table index of the source line holding `instruction` in the code
// of `routine`, or 0 when it maps to no line.
std::int32_t line_of_instruction(const SymbolRecord* routine, const ILWord* instruction);
