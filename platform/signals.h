// Signals: the processor faults of the running program, handled on a stack
// of their own, the interrupt key with the alarm that limits its grace
// time, and the immediate end that a signal handler may ask for. A handler
// gets the signal's number.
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

// The immediate end. A thread of its own, started here with every signal
// blocked, waits for EndFromSignal; it then runs `last_words` (which gives
// the terminal back and writes out what the program's streams hold) while
// the thread the signal interrupted waits inside the handler, so nothing
// else touches those streams, and ends the process. SIGTERM and SIGHUP,
// unless ignored, end the process this way too, and then as their default
// action does (killed by the signal). Installing again only replaces
// `last_words`.
void InstallImmediateEnd(void (*last_words)());
// From a signal handler: ends the process through that thread with exit
// code `code`. Without the thread (a forked child), or when its last words
// have not ended within END_LIMIT_SECONDS, the handler ends the process
// itself. While the end is held it returns, and the end comes when the
// hold is released.
void EndFromSignal(int code);
inline constexpr unsigned END_LIMIT_SECONDS = 3;

// Holds the immediate end (EndFromSignal, SIGTERM, SIGHUP) while a report
// file is being written, so that no signal cuts one short; holds nest. The
// first end asked for meanwhile is carried out when the last hold is
// released.
void HoldImmediateEnd();
void ReleaseImmediateEnd();
bool ImmediateEndHeld();
