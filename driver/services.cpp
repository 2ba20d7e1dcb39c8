// The executor's services, as vnw has them.
#include "driver/services.h"

#include "diagnostics/crash_handling.h"
#include "diagnostics/profiler.h"
#include "diagnostics/report.h"
#include "diagnostics/tracer.h"
#include "executor/services.h"
#include "runtime/exit.h"
#include "runtime/keyboard.h"
#include "runtime/libraries.h"
#include "runtime/machine.h"
#include "runtime/processes.h"

// Fills the executor's table of function pointers in one assignment, so that the executor can call
// the run-time library and the diagnostics through it. main calls this before StartVnw, so the
// entries are in place before any program runs.
void InstallServices() {
    // Designated initializers must follow the order in which the fields are declared, so a new
    // service goes at the matching place here.
    Services = ServiceTable{
        .date = rt_date,
        .time = rt_time,
        .getenv = rt_getenv,
        .command_line = rt_command_line,
        .system = rt_system,
        .system_exec = rt_system_exec,
        .machine_func = rt_machine_func,
        .machine_proc = rt_machine_proc,
        .mem_copy = rt_mem_copy,
        .mem_set = rt_mem_set,
        .not_supported = rt_not_supported,
        .c_proc = rt_c_proc,
        .c_func = rt_c_func,
        .trace = rt_trace,
        .trace_line = rt_trace_line,
        .display_var = rt_display_var,
        .erase_private_names = rt_erase_private_names,
        .erase_symbol = rt_erase_symbol,
        .update_globals = rt_update_globals,
        .profile = rt_profile,
        .install_interrupt_handlers = rt_install_interrupt_handlers,
        .type_check_failure = rt_type_check_failure,
        .exit_program = ExitProgram,
        .exit_quietly = ExitQuietly,
    };
    // A break ends the run through the same function as the exit_program service.
    EndRunOnBreak = ExitProgram;
}
