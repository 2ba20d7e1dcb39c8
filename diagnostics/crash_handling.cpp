// The machine-exception handler: a processor fault becomes a failure of the run.
#include "diagnostics/crash_handling.h"

#include <csignal>

#include "diagnostics/report.h"
#include "frontend/language.h"
#include "objects/failure.h"
#include "platform/cp866.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "runtime/keyboard.h"

namespace {

constexpr MessagePair MachineExceptionText{
    "A machine-level exception occurred during execution of this statement",
    "при выполнении данного оператора происходит сбой машины"_cp866};

// Faults being handled now. A fault inside a crash routine is reported like
// the first one; one while the report is being written, or one that keeps
// faulting, ends the process at once with exit code 1, since a report that
// faults cannot be trusted to end.
volatile std::sig_atomic_t FaultDepth = 0;
constexpr int MAX_FAULT_DEPTH = 3;

[[noreturn]] void MachineException(int) {
    FaultDepth = FaultDepth + 1;
    if (FaultDepth > MAX_FAULT_DEPTH || ReportBeingWritten()) {
        console_restore_now();
        ExitFromSignal(1);
    }
    ReportFailureText(MachineExceptionText.chosen());
}

}  // namespace

void InstallMachineExceptionHandlers() { InstallFaultHandler(MachineException); }

void rt_install_interrupt_handlers() {
    InstallInterruptKey();
    InstallMachineExceptionHandlers();
}
