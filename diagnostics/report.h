// The run-time error report: where the running program failed and why, on the
// console and in the report file (CrashFileName, "vn.err" by default), with
// the unwound call chain, the variables of every routine in it, the top-level
// variables and the last traced lines; then the program's crash routines.
// What the program set through its controls (runtime/crash_controls.h)
// shapes the report.
#pragma once

#include <cstdint>
#include <string>

#include "executor/handover.h"
#include "objects/object.h"
#include "runtime/crash_controls.h"

// ---- the report ------------------------------------------------------------

// The report with traceback of a failure of the running program. With a
// failed variable (a type-check failure) `message` is not shown and may be
// null. Runs the crash routines, then ExitProgram(1).
[[noreturn]] void RunTimeError(const char* message, const SymbolRecord* failed_variable = nullptr);

// The short report of a failure while no program is executing (compiling,
// starting up, ending). Runs the crash routines, then ExitProgram(1).
[[noreturn]] void FatalError(const char* message);

// ---- the report's own state ----------------------------------------------------

// 0 until the crash routines have been started; 1 from then on.
extern int CrashRoutineDepth;
// The text most recently written to the trace file, or empty.
extern std::string LastTraceFileLine;
// Whether a report is being written now.
bool ReportBeingWritten();
// Puts this state, and whether a report is being written, back as before a
// first run (the run-time fuzzer runs program after program in one process).
void ResetReport();

// Reports a type-check failure of `variable` with its name and value; with
// `returned_sequence` the report says the type returned a sequence.
[[noreturn]] void rt_type_check_failure(const SymbolRecord* variable, bool returned_sequence);
