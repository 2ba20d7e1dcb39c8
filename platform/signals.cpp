// Signal handlers and the alternate signal stack (POSIX).
#include "platform/signals.h"

#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>

namespace {

constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGILL};

// A fault handler may write a whole report on this stack, so it is generous;
// pages are only used when touched.
constexpr std::size_t SIGNAL_STACK_BYTES = std::size_t(4) << 20;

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

void InstallFaultHandler(SignalHandler handler) {
    struct sigaction act{};
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    // The handler never returns, so the signal must stay deliverable inside
    // it for a fault there to be handled as well.
    act.sa_flags = SA_NODEFER | (install_signal_stack() ? SA_ONSTACK : 0);
    for (int signal : FaultSignals) sigaction(signal, &act, nullptr);
}

void InstallInterruptHandlers(SignalHandler on_interrupt, SignalHandler on_alarm) {
    struct sigaction act{};
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    act.sa_handler = on_interrupt;
    sigaction(SIGINT, &act, nullptr);
    act.sa_handler = on_alarm;
    sigaction(SIGALRM, &act, nullptr);
}

void SetAlarm(unsigned seconds) { alarm(seconds); }

void ExitFromSignal(int code) { _exit(code); }
