// The early form of the end of a run: the report of a type-check failure
// and ExitProgram. The run-time report replaces this file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "diagnostics/failure.h"
#include "executor/executor.h"
#include "executor/messages.h"
#include "executor/services.h"
#include "platform/cp866.h"
#include "runtime/format.h"

// ---- type-check failures and the end of the run ---------------------------------

void rt_type_check_failure(const SymbolRecord* variable, bool returned_sequence) {
    const MessagePair prefix = returned_sequence
                                   ? MessagePair{"\ntype_check failure (type returned a sequence!), ",
                                                 "\nотказ по проверке типа (тип выдал ряд!), "_cp866}
                                   : MessagePair{"\ntype_check failure, ", "\nотказ по проверке типа, "_cp866};
    const MessagePair is{"%s is ", "%s - "_cp866};
    std::string text = prefix.chosen();
    char name[200];
    // The result is cut to 199 bytes and a terminator, so an overlong variable name is shortened,
    // not written past the array.
    std::snprintf(name, sizeof name, is.chosen(), variable->name);
    text += name;
    std::string shown;
    ValueDisplay display{{OutputTarget::BUFFER, nullptr, &shown}, 1, 0, 0, 0, 50, false, false};
    DisplayValue(display, variable->value);
    text += shown;
    // The text goes in as an argument, since a percent sign in the name or value would be read as
    // a conversion in a format.
    ReportFailure(MessagePair{"%s", "%s"}, text.c_str());
}

static bool QuietExit = false;

void ExitProgram(int code) {
    ExecutingFlag = false;
    // Flushed first so that the program's own output comes before the warnings when both streams
    // share a terminal.
    std::fflush(stdout);
    if (Settings.warning_count > 0) {
        std::fputc('\n', stderr);
        for (std::int32_t i = 0; i < Settings.warning_count; ++i) std::fputs(Settings.warnings[i], stderr);
    }
    // Warnings force the wait even with code 0 or after ExitQuietly; without them, code 1 waits
    // only while QuietExit is false.
    if (Settings.warning_count > 0 || (code != 0 && !QuietExit)) {
        std::fputs(MessagePair{"\n\nPress Enter...\n", "\n\nНажмите Enter...\n"_cp866}.chosen(), stderr);
        int c;
        // End of input also ends the wait, so a run with exhausted standard input does not loop
        // forever.
        while ((c = std::getchar()) != EOF && c != '\n') {
        }
    }
    std::fflush(stderr);
    std::exit(code);
}

void ExitQuietly(int code) {
    // Must be set before the call, which ends the process and does not return.
    QuietExit = true;
    ExitProgram(code);
}
