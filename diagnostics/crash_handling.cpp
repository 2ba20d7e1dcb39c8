// The machine-exception handler and its signal stack.
#include "diagnostics/crash_handling.h"

#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>

#include "diagnostics/report.h"
#include "executor/executor.h"
#include "executor/services.h"
#include "frontend/language.h"
#include "platform/cp866.h"
#include "platform/terminal.h"
#include "runtime/keyboard.h"

namespace {

constexpr MessagePair MachineExceptionText{
    "A machine-level exception occurred during execution of this statement",
    "при выполнении данного оператора происходит сбой машины"_cp866};

constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGILL};

// The report, the variable dump and the crash routines all run on this
// stack, so it is generous; pages are only used when touched.
constexpr std::size_t SIGNAL_STACK_BYTES = std::size_t(4) << 20;

// Faults being handled now. A fault inside the report or a crash routine is
// reported like the first one (the report itself cuts a nested report
// short); one that keeps faulting even then ends the process at once.
volatile std::sig_atomic_t FaultDepth = 0;
constexpr int MAX_FAULT_DEPTH = 3;

[[noreturn]] void MachineException(int) {
    FaultDepth = FaultDepth + 1;
    if (FaultDepth > MAX_FAULT_DEPTH) {
        console_restore_now();
        _exit(1);
    }
    const char* text = MachineExceptionText.chosen();
    if (ExecutingFlag) RunTimeError(text);
    FatalError(text);
}

// Maps the signal stack once, with a guard page below it that no handler
// frame can silently run past.
bool install_signal_stack() {
    static bool installed = false;
    if (installed) return true;
    std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    void* base = mmap(nullptr, SIGNAL_STACK_BYTES + page, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (base == MAP_FAILED) return false;
    mprotect(base, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(base) + page;
    stack.ss_size = SIGNAL_STACK_BYTES;
    installed = sigaltstack(&stack, nullptr) == 0;
    if (!installed) munmap(base, SIGNAL_STACK_BYTES + page);
    return installed;
}

}  // namespace

void InstallMachineExceptionHandlers() {
    struct sigaction act{};
    act.sa_handler = MachineException;
    sigemptyset(&act.sa_mask);
    // The handler never returns, so the signal must stay deliverable inside
    // it for a fault during the report to be reported as well.
    act.sa_flags = SA_NODEFER | (install_signal_stack() ? SA_ONSTACK : 0);
    for (int signal : FaultSignals) sigaction(signal, &act, nullptr);
}

void rt_install_interrupt_handlers() {
    InstallInterruptKey();
    InstallMachineExceptionHandlers();
}
