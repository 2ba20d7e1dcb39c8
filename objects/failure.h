// The failure primitive under every layer. A failure anywhere (the object
// core, the executor, the run-time library) formats its message and hands
// the text to the failure handler, which reports it and ends the run; the
// compiler's end of the process goes through a handler of its own. The
// layer that owns the reports installs its handlers at start-up (vnw's come
// from diagnostics/failure.h); a test or the fuzzer may install others, one
// that throws, say, so that a failure is caught in the same process.
#pragma once

#include <cstdarg>
#include <string>

#include "frontend/language.h"

struct FailureHandlerTable {
    // Reports `text` as the failure of the run and ends it; never returns.
    void (*report)(const char* text);
    // Ends the process with exit code `code` once the compiler has shown
    // its last words; never returns.
    void (*end_process)(int code);
};
// Until start-up installs its own: `report` writes the text and a line feed
// to standard error and exits with code 1; `end_process` flushes every
// stream and exits with `code`.
extern FailureHandlerTable FailureHandlers;

// Formats the chosen-language text of `message` with the printf-style
// arguments that follow and hands it to FailureHandlers.report. The pair is
// taken by value: va_start on a reference parameter is undefined.
[[noreturn]] void ReportFailure(MessagePair message, ...);
// Hands a ready text to FailureHandlers.report.
[[noreturn]] void ReportFailureText(const char* text);
// Ends the process through FailureHandlers.end_process.
[[noreturn]] void EndProcess(int code);

// The text of a C format applied to the arguments (the messages of the failure path).
std::string format_message(const char* format, std::va_list args);
