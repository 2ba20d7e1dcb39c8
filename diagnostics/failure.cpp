// The failure entry: a traceback report while the program runs, the short
// fatal report otherwise.
#include "diagnostics/failure.h"

#include <cstdarg>
#include <string>

#include "diagnostics/report.h"
#include "executor/executor.h"

void ReportFailure(MessagePair message, ...) {
    va_list args;
    va_start(args, message);
    std::string text = format_message(message.chosen(), args);
    va_end(args);
    if (ExecutingFlag) RunTimeError(text.c_str());
    FatalError(text.c_str());
}
