// The end of every run: normal end, abort, a failure, the interrupt key.
#pragma once

// Set when the run ends through abort or a compile error: a non-zero exit
// then does not wait for Enter.
extern bool QuietExit;
// Set once ExitProgram has started; call-backs from C code run nothing then.
extern bool RunEnding;

// Services that take part in the end of the run when their part is in use;
// each is null until that part installs it.
struct ExitHookTable {
    void (*write_profile)();   // writes the profile; called when the run settings ask for profiling
    void (*free_libraries)();  // frees every library loaded with open_dll
};
extern ExitHookTable ExitHooks;

// Ends the run with `code`: the warnings, the profile, the "Press Enter"
// wait (after warnings, or on a non-zero code unless QuietExit), the console
// output mode, the libraries. Declared for the executor in executor/services.h.
[[noreturn]] void ExitProgram(int code);
// Sets QuietExit, then ExitProgram with the host's status for `code` (a
// non-zero code stays non-zero): abort and the compiler's error exit.
[[noreturn]] void ExitQuietly(int code);
