// Keyboard input through the console: key codes for get_key and the waits,
// the line editor behind standard input when it is the terminal, and the
// interrupt key.
//
// A key code is -1 (no key waiting), 1..255 for the character a key
// produced (code page 866), or 256 + the PC scan code for a key that
// produces no character and for the enhanced keys (cursor block, keypad
// Enter): F1 = 315, Up = 328, Left = 331, Right = 333, Down = 336,
// keypad Enter = 284.
#pragma once

#include <csignal>

#include "objects/object.h"

inline constexpr int NO_KEY = -1;
inline constexpr int KEY_CTRL_D = 4;
inline constexpr int KEY_BACKSPACE = 8;
inline constexpr int KEY_ENTER = 13;
inline constexpr int KEY_CTRL_Z = 26;
inline constexpr int KEY_KEYPAD_ENTER = 256 + 28;
inline constexpr int KEY_LEFT = 256 + 75;

// One key code: without `wait`, -1 when no key is pending; -1 also once the
// input has ended (the terminal hung up, standard input at its end).
int ReadKey(bool wait);
// get_key: the main screen is shown and a pending key returned, else -1;
// while the tracer traces it keeps polling for up to 8 seconds.
object get_key();
// Set by the tracer while it is active.
extern bool TracerActive;

// The next byte of standard input when it is the terminal: a line is read
// with the line editor when none is pending, then its bytes one by one and a
// line feed; Ctrl+Z in the line reads as -1 (end of file), and Ctrl+D at the
// start of a line gives the line Ctrl+Z and Enter give. Typing stops at the
// terminal's last column. Without the terminal the byte comes from the
// standard input stream.
int ReadConsoleChar();
// Whether standard input is the console's terminal (reads of file 0 then
// come from ReadConsoleChar).
bool StdinIsConsole();
// The "Press Enter" wait: bytes up to a line feed or the end of input.
void WaitForEnter();

// The line typed at the console and the read position in it.
struct LineInputRecord {
    char text[256];
    int length;
    int next;      // index of the next byte to deliver
    bool pending;  // a line is being delivered
};
extern LineInputRecord LineInputBuffer;

struct BreakControlRecord {
    volatile std::sig_atomic_t break_ends_run;   // the interrupt key ends the run (default)
    volatile std::sig_atomic_t interrupt_count;  // interrupts counted while it does not
    volatile std::sig_atomic_t break_pending;    // the key asked to end the run; not yet done
    // The run is ending: a pending break no longer ends it early, so its
    // report files are all written; the grace time's immediate end is left
    // (which waits for a report file being written).
    bool run_ending = false;
};
extern BreakControlRecord BreakControl;

// Installs the interrupt-key handler (executor start-up). While
// break_ends_run is set the handler only marks the break pending, and the
// run ends through ExitProgram(1) at the next key read (a key wait is woken
// for it), output to a standard stream, sleep, or jump back to the top of a
// loop. A run that reaches none of these within a second of the press (one
// long call into a library, a blocked read), or a second press before then,
// ends at once with exit code 1 through the immediate end
// (platform/signals.h): the terminal put back and every file's buffer
// written out, off the signal handler. SIGTERM and SIGHUP end the process
// the same way. While break_ends_run is clear the handler counts the
// interrupt.
void InstallInterruptKey();
// Ends the run through EndRunOnBreak(1) when a break is pending, unless the
// run is ending already or a report file is being written (the break then
// waits).
void ServiceBreak();
// How a pending break ends the run: vnw's start-up makes it ExitProgram
// (runtime/exit.h, a layer above); until then the process ends with the code.
extern void (*EndRunOnBreak)(int code);

// ---- machine codes ----------------------------------------------------------------
// Each takes the argument as the dispatcher passes it and returns a new reference.
object machine_wait_key(object);         // 26: waits for a key; its code
object machine_allow_break(object flag); // 42: sets break_ends_run; 1
object machine_check_break(object);      // 43: interrupt_count, then 0

// ---- the executor's entry points ----------------------------------------------
object rt_get_key();                                   // GET_KEY: a key code, or -1
