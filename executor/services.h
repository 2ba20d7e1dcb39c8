// The services the executor calls above itself: processes, machine
// functions, C routines, the tracer and the profiler, the run-time report and
// the end of the run. Their libraries sit above the executor, so the executor
// reaches them through this table, which vnw's start-up fills in
// (InstallServices, driver/services.h). The host services below the executor
// (files, formatted output, console, keyboard) it calls directly.
//
// Operands arrive as the objects the IL names; an entry that produces a value
// returns a new reference the caller stores. Every entry may fail through
// ReportFailure, which does not return.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "executor/program.h"
#include "objects/object.h"

struct ServiceTable {
    // ---- processes, environment and time
    object (*date)();                                   // DATE
    object (*time)();                                   // TIME
    object (*getenv)(object name);                      // GETENV: the value, or -1
    object (*command_line)();                           // COMMAND_LINE
    void (*system)(object command, object mode);        // SYSTEM
    object (*system_exec)(object command, object mode); // SYSTEM_EXEC: the exit code
    // ---- machine_func / machine_proc and memory
    object (*machine_func)(object code, object argument);   // MACHINE_FUNC
    void (*machine_proc)(object code, object argument);     // MACHINE_PROC
    void (*mem_copy)(object dest, object src, object n);    // MEM_COPY
    void (*mem_set)(object dest, object byte, object n);    // MEM_SET
    // "%s is not supported in Vorlan for %s", naming `what` and this
    // platform; never returns.
    void (*not_supported)(const char* what);
    // ---- C routines
    void (*c_proc)(object routine, object arguments);       // C_PROC
    object (*c_func)(object routine, object arguments);     // C_FUNC
    // ---- tracer and profiler
    void (*trace)(object mode);                             // TRACE
    void (*trace_line)(std::int32_t k);  // at traced line k (already in the traced-line ring)
    void (*display_var)(SymbolRecord* variable);            // DISPLAY_VAR
    void (*erase_private_names)(SymbolRecord* routine);     // ERASE_PRIVATE_NAMES
    void (*erase_symbol)(SymbolRecord* symbol);             // ERASE_SYMBOL
    void (*update_globals)();                               // UPDATE_GLOBALS
    void (*profile)(object on);                             // PROFILE
    // ---- the run-time report and the end of the run
    // Installs the interrupt-key and machine-exception handlers (run-time start-up).
    void (*install_interrupt_handlers)();
    // Reports a type-check failure of `variable` with its name and value (with
    // `returned_sequence` the report says the type returned a sequence); never
    // returns.
    void (*type_check_failure)(const SymbolRecord* variable, bool returned_sequence);
    // Ends the run: warnings, the profile, the "Press Enter" wait, libraries;
    // never returns.
    void (*exit_program)(int code);
    // The same without the wait on a non-zero code (abort); never returns.
    void (*exit_quietly)(int code);
};
extern ServiceTable Services;

// The entries that never return, for the call sites that rely on it.
[[noreturn]] inline void NotSupported(const char* what) {
    Services.not_supported(what);
    std::abort();
}
[[noreturn]] inline void TypeCheckFailed(const SymbolRecord* variable, bool returned_sequence) {
    Services.type_check_failure(variable, returned_sequence);
    std::abort();
}
[[noreturn]] inline void EndRun(int code) {
    Services.exit_program(code);
    std::abort();
}
[[noreturn]] inline void EndRunQuietly(int code) {
    Services.exit_quietly(code);
    std::abort();
}
