// Early body of the failure entry: the chosen-language message goes to
// standard error and the run ends with exit code 1. The run-time report
// replaces this body; its callers stay as they are.
#include "diagnostics/failure.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void ReportFailure(const MessagePair& message, ...) {
    va_list args;
    va_start(args, message);
    std::vfprintf(stderr, message.chosen(), args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stdout);
    std::exit(1);
}
