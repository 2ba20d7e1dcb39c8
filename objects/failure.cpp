// The failure primitive and its handlers until start-up installs others.
#include "objects/failure.h"

#include <cstdio>
#include <cstdlib>

namespace {

void WriteAndExit(const char* text) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text);
    std::exit(1);
}

void FlushAndExit(int code) {
    std::fflush(nullptr);
    std::exit(code);
}

}  // namespace

FailureHandlerTable FailureHandlers{WriteAndExit, FlushAndExit};

void ReportFailure(MessagePair message, ...) {
    va_list args;
    va_start(args, message);
    std::string text = format_message(message.chosen(), args);
    va_end(args);
    ReportFailureText(text.c_str());
}

// The handlers never return; the abort keeps a broken one from letting its
// caller go on as if the run had ended.
void ReportFailureText(const char* text) {
    FailureHandlers.report(text);
    std::abort();
}

void EndProcess(int code) {
    FailureHandlers.end_process(code);
    std::abort();
}

std::string format_message(const char* format, std::va_list args) {
    std::va_list again;
    va_copy(again, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, args);
    std::string text;
    if (n >= int(sizeof small)) {
        text.resize(std::size_t(n));
        std::vsnprintf(text.data(), std::size_t(n) + 1, format, again);
    } else if (n > 0) {
        text.assign(small, std::size_t(n));
    }
    va_end(again);
    return text;
}
