// Signals: the processor faults of the running program, handled on a stack
// of their own, and the interrupt key with the alarm that limits its grace
// time. A handler gets the signal's number.
#pragma once

using SignalHandler = void (*)(int signal);

// Makes `handler` the handler of SIGSEGV, SIGBUS and SIGILL, run on an
// alternate signal stack (mapped once, with a guard page below it) so that a
// fault of the exhausted main stack is handled too. The handler must not
// return; the signal stays deliverable inside it, so a fault there is
// handled as well. Installing again only replaces the handler.
void InstallFaultHandler(SignalHandler handler);

// Makes `on_interrupt` the handler of SIGINT and `on_alarm` that of the
// alarm (SIGALRM); system calls they interrupt are restarted.
void InstallInterruptHandlers(SignalHandler on_interrupt, SignalHandler on_alarm);
// Sets the alarm to go off in `seconds`; 0 cancels it.
void SetAlarm(unsigned seconds);

// Ends the process with exit code `code` at once, running no exit handler
// and flushing no stream: what a signal handler may still do.
[[noreturn]] void ExitFromSignal(int code);
