// Compile-time errors and warnings.
//
// The compiler stops at its first error: ReportCompileError shows it with
// the source line and a caret, writes the same report and the warnings
// collected so far to vn.err and ends the run with exit code 1. Warnings do
// not stop compilation; they are collected in PendingWarnings and shown when
// the run ends.
//
// Message arguments are catalogue numbers or ready texts (frontend/
// messages.h), followed by printf-style arguments for the text's
// placeholders, e.g. ReportCompileError(60, name) for "%s has not been
// declared". Without arguments a text is used unchanged.
#pragma once

#include <string>
#include <vector>

#include "frontend/messages.h"

// "vn.err", created in the current directory only when a compile error is
// reported.
extern std::string ErrorFileName;

// Number of compile errors reported; nonzero makes FinishRun wait for Enter.
extern int ErrorCount;

// Ready warning texts in the order added: up to 22 formatted warnings, then
// the notice of message 16.
extern std::vector<std::string> PendingWarnings;
inline constexpr int MaxWarnings = 22;

// Shows `text` with the position of the scanner, writes vn.err, ends the run.
[[noreturn]] void ReportCompileErrorText(const std::string& text);
// Shows `text` as an internal error (screen only), waits for Enter, ends the run.
[[noreturn]] void ReportInternalErrorText(const std::string& text);
// Adds the formatted warning for `text` unless warnings are off, the list is
// full or the same warning is listed already.
void AddWarningText(const std::string& text);

template <typename... Args>
[[noreturn]] void ReportCompileError(const MessageArg& message, const Args&... args) {
    ReportCompileErrorText(FormatMessage(message, args...));
}

template <typename... Args>
[[noreturn]] void ReportInternalError(const MessageArg& message, const Args&... args) {
    ReportInternalErrorText(FormatMessage(message, args...));
}

template <typename... Args>
void AddWarning(const MessageArg& message, const Args&... args) {
    AddWarningText(FormatMessage(message, args...));
}

// The file number of this area's screen, standard error.
inline constexpr int ScreenFile = 2;

// Writes every pending warning to file `file` (0: the screen); returns how
// many there are.
int PrintWarnings(int file = 0);

// Writes the current source line (or message 20 at end of file) and the
// caret line under the last byte scanned to file `file`; nothing when no
// source file is open.
void ShowErrorLine(int file);

// Opens vn.err for writing through open() and returns its file number; when
// that fails shows message 19 and the name and ends the process with exit
// code 1 at once (the error it was to hold is on the screen already).
int CreateErrorFile();

// Ends a run that stops before the hand-over: shows the warnings, waits for
// Enter when there were warnings or errors, ends the process with `code`
// (EndProcess, objects/failure.h).
[[noreturn]] void FinishRun(int code);

// Empties the warning list and the error count (start-up).
void ResetCompileErrors();
