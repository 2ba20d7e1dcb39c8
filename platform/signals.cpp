// Signal handlers, the alternate signal stack and the immediate end's thread (POSIX).
#include "platform/signals.h"

#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <ctime>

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

// ---- the immediate end ----

// The signals that end the process through the immediate end.
constexpr int EndSignals[] = {SIGTERM, SIGHUP};

void (*LastWords)() = nullptr;
sem_t EndRequest;                         // posted once, by the first request
pid_t EndThreadProcess = 0;               // the process the thread runs in
volatile std::sig_atomic_t EndRequested = 0;
volatile std::sig_atomic_t EndCode = 0;
volatile std::sig_atomic_t EndSignal = 0;  // the signal to end as, or 0 for EndCode

// Ends the process as `signal`'s default action does (killed by it), or
// with `code` when there is no signal; only async-signal-safe calls.
[[noreturn]] void EndAs(int code, int signal) {
    if (signal != 0) {
        struct sigaction act{};
        act.sa_handler = SIG_DFL;
        sigemptyset(&act.sa_mask);
        sigaction(signal, &act, nullptr);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        raise(signal);
    }
    _exit(code);
}

void* EndThread(void*) {
    while (sem_wait(&EndRequest) != 0) {
    }
    if (LastWords) LastWords();
    EndAs(EndCode, EndSignal);
}

// Asks the thread for the end (the first request only) and waits, inside
// the handler, for it; ends the process here when the thread is missing or
// too slow, a later request included.
[[noreturn]] void RequestEnd(int code, int signal) {
    if (EndThreadProcess == getpid()) {
        if (!__atomic_exchange_n(&EndRequested, 1, __ATOMIC_SEQ_CST)) {
            EndCode = code;
            EndSignal = signal;
            sem_post(&EndRequest);
        }
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += END_LIMIT_SECONDS;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        }
    }
    EndAs(code, signal);
}

// The holds of the immediate end, and the first end asked for under them.
volatile std::sig_atomic_t HoldDepth = 0;
volatile std::sig_atomic_t HeldRequest = 0;
volatile std::sig_atomic_t HeldCode = 0;
volatile std::sig_atomic_t HeldSignal = 0;

// Keeps the request when the end is held; false when it is not.
bool KeptUnderHold(int code, int signal) {
    if (HoldDepth == 0) return false;
    if (!HeldRequest) {
        HeldCode = code;
        HeldSignal = signal;
        HeldRequest = 1;
    }
    return true;
}

void EndOnSignal(int signal) {
    if (!KeptUnderHold(1, signal)) RequestEnd(1, signal);
}

bool StartEndThread() {
    if (sem_init(&EndRequest, 0, 0) != 0) return false;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);  // the thread inherits it: no signal lands there
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, EndThread, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return started;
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

void InstallImmediateEnd(void (*last_words)()) {
    LastWords = last_words;
    if (EndThreadProcess == getpid() || !StartEndThread()) return;
    EndThreadProcess = getpid();
    for (int signal : EndSignals) {
        struct sigaction now{};
        sigaction(signal, nullptr, &now);
        if (now.sa_handler == SIG_IGN) continue;  // as nohup starts a program
        struct sigaction act{};
        act.sa_handler = EndOnSignal;
        sigemptyset(&act.sa_mask);
        sigaction(signal, &act, nullptr);
    }
}

void EndFromSignal(int code) {
    if (!KeptUnderHold(code, 0)) RequestEnd(code, 0);
}

void HoldImmediateEnd() { HoldDepth = HoldDepth + 1; }

void ReleaseImmediateEnd() {
    if (HoldDepth > 0) HoldDepth = HoldDepth - 1;
    if (HoldDepth == 0 && HeldRequest) RequestEnd(HeldCode, HeldSignal);
}

bool ImmediateEndHeld() { return HoldDepth != 0; }
