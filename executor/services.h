// The run-time services the executor's opcodes call: one entry point per
// service opcode family. Operands arrive as the objects the IL names; an
// entry that produces a value returns a new reference the caller stores.
// Every entry may fail through ReportFailure, which does not return.
#pragma once

#include "executor/handover.h"
#include "objects/object.h"

// ---- Processes, environment and time --------------------------------------
object rt_date();                                      // DATE
object rt_time();                                      // TIME
object rt_getenv(object name);                         // GETENV: the value, or -1
object rt_command_line();                              // COMMAND_LINE
void rt_system(object command, object mode);           // SYSTEM
object rt_system_exec(object command, object mode);    // SYSTEM_EXEC: the exit code

// ---- machine_func / machine_proc and memory services ----------------------
object rt_machine_func(object code, object argument);  // MACHINE_FUNC
void rt_machine_proc(object code, object argument);    // MACHINE_PROC
void rt_mem_copy(object dest, object src, object n);   // MEM_COPY
void rt_mem_set(object dest, object byte, object n);   // MEM_SET
// "%s is not supported in Vorlan for %s", naming `what` and this platform.
[[noreturn]] void rt_not_supported(const char* what);

// ---- C routines -----------------------------------------------------------
void rt_c_proc(object routine, object arguments);      // C_PROC
object rt_c_func(object routine, object arguments);    // C_FUNC

// ---- Tracer and profiler --------------------------------------------------
void rt_trace(object mode);                            // TRACE
// Called at a traced line k (its index already in the traced-line ring).
void rt_trace_line(std::int32_t k);
void rt_display_var(SymbolRecord* variable);           // DISPLAY_VAR
void rt_erase_private_names(SymbolRecord* routine);    // ERASE_PRIVATE_NAMES
void rt_erase_symbol(SymbolRecord* symbol);            // ERASE_SYMBOL
void rt_update_globals();                              // UPDATE_GLOBALS
void rt_profile(object on);                            // PROFILE

// ---- The run-time report and the end of the run ----------------------------
// Installs the interrupt-key and machine-exception handlers (run-time start-up).
void rt_install_interrupt_handlers();
// Reports a type-check failure of `variable` with its name and value; with
// `returned_sequence` the report says the type returned a sequence.
[[noreturn]] void rt_type_check_failure(const SymbolRecord* variable, bool returned_sequence);
// Ends the run: warnings, the profile, the "Press Enter" wait, libraries.
[[noreturn]] void ExitProgram(int code);
// The same without the wait on a non-zero code (abort, compile errors).
[[noreturn]] void ExitQuietly(int code);
