// Machine exceptions, the interrupt key and the immediate end on Windows.
//
// The processor faults are structured exceptions, seen first by a vectored
// handler on the thread that faulted; the interrupt key is the console's
// control handler, which Windows runs on a thread of its own; the alarm is a
// timer-queue timer, also on a thread of its own.
#include "platform/signals.h"

#include <windows.h>

#include <csignal>

#include "platform/windows/interrupt_event.h"

namespace {

// The number the alarm's handler gets, SIGALRM's on a POSIX host.
constexpr int ALARM_SIGNAL = 14;

SignalHandler FaultHandler = nullptr;
SignalHandler OnInterrupt = nullptr;
SignalHandler OnAlarm = nullptr;
void (*LastWords)() = nullptr;
HANDLE AlarmTimer = nullptr;
HANDLE ProgramThread = nullptr;  // the thread that installed the immediate end
DWORD ProgramThreadId = 0;
LONG EndRequested = 0;
LONG HoldDepth = 0;      // report files being written (HoldImmediateEnd)
LONG HeldRequest = 0;    // an end asked for while held
LONG HeldCode = 0;

// The faults that become a machine exception of the run, with the signal
// each stands for on a POSIX host. C++ exceptions and the debugger's codes
// pass on.
int FaultSignal(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_DATATYPE_MISALIGNMENT: return SIGSEGV;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION: return SIGILL;
    default: return 0;
    }
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* exception) {
    int signal = FaultSignal(exception->ExceptionRecord->ExceptionCode);
    if (signal == 0 || FaultHandler == nullptr) return EXCEPTION_CONTINUE_SEARCH;
    FaultHandler(signal);  // does not return
    return EXCEPTION_CONTINUE_SEARCH;
}

BOOL WINAPI OnControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (OnInterrupt) OnInterrupt(SIGINT);
    SetEvent(InterruptEvent());
    return TRUE;
}

void CALLBACK AlarmRang(void*, BOOLEAN) {
    if (OnAlarm) OnAlarm(ALARM_SIGNAL);
}

}  // namespace

HANDLE InterruptEvent() {
    static HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    return event;
}

void InstallFaultHandler(SignalHandler handler) {
    static bool installed = false;
    FaultHandler = handler;
    if (installed) return;
    installed = true;
    // Room for the report when the fault is the exhausted stack itself.
    ULONG guarantee = 256 * 1024;
    SetThreadStackGuarantee(&guarantee);
    AddVectoredExceptionHandler(1, OnException);
}

void InstallInterruptHandlers(SignalHandler on_interrupt, SignalHandler on_alarm) {
    OnInterrupt = on_interrupt;
    OnAlarm = on_alarm;
    InterruptEvent();
    SetConsoleCtrlHandler(OnControl, TRUE);
}

void SetAlarm(unsigned seconds) {
    if (AlarmTimer) {
        DeleteTimerQueueTimer(nullptr, AlarmTimer, nullptr);
        AlarmTimer = nullptr;
    }
    if (seconds != 0)
        CreateTimerQueueTimer(&AlarmTimer, nullptr, AlarmRang, nullptr, DWORD(seconds) * 1000, 0,
                              WT_EXECUTEONLYONCE);
}

void ExitFromSignal(int code) {
    TerminateProcess(GetCurrentProcess(), UINT(code));
    for (;;) Sleep(INFINITE);  // the process is ending
}

void InstallImmediateEnd(void (*last_words)()) {
    LastWords = last_words;
    if (ProgramThread == nullptr) {
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &ProgramThread, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        ProgramThreadId = GetCurrentThreadId();
    }
}

// The handlers run on threads of their own: the program's thread is
// stopped first, so that nothing else touches the streams while the last
// words write them out, and the process ends. The last words get
// END_LIMIT_SECONDS (the stopped thread may hold a lock they need); a
// second request ends the process at once.
void EndFromSignal(int code) {
    if (HoldDepth > 0) {
        if (InterlockedExchange(&HeldRequest, 1) == 0) HeldCode = code;
        return;
    }
    if (InterlockedExchange(&EndRequested, 1) == 0 && LastWords) {
        if (ProgramThread != nullptr && GetCurrentThreadId() != ProgramThreadId) SuspendThread(ProgramThread);
        auto speak = [](void*) -> DWORD {
            LastWords();
            return 0;
        };
        if (HANDLE words = CreateThread(nullptr, 0, speak, nullptr, 0, nullptr))
            WaitForSingleObject(words, END_LIMIT_SECONDS * 1000);
    }
    ExitFromSignal(code);
}

void HoldImmediateEnd() { InterlockedIncrement(&HoldDepth); }

void ReleaseImmediateEnd() {
    if (HoldDepth > 0 && InterlockedDecrement(&HoldDepth) == 0 && InterlockedExchange(&HeldRequest, 0))
        EndFromSignal(int(HeldCode));
}

bool ImmediateEndHeld() { return HoldDepth != 0; }
