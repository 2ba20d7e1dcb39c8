// The early form of the run-time library's output and of the end of a run:
// `puts` to standard output and standard error, the `?` display, the report
// of a type-check failure and ExitProgram. The full run-time library (file
// table, console, formatted output, run-time report) replaces this file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "diagnostics/failure.h"
#include "executor/executor.h"
#include "executor/messages.h"
#include "executor/services.h"
#include "platform/cp866.h"
#include "runtime/pending.h"

// ---- files 1 and 2 ----------------------------------------------------------

// The stream of a file number; only standard output and error exist so far.
static std::FILE* output_stream(object file, const char* service) {
    if (!is_sequence(file)) {
        std::int32_t n = get_machine_integer(service, file);
        if (n == 1) return stdout;
        if (n == 2) return stderr;
    }
    service_not_available(service);
}

void rt_puts(object file, object text) {
    std::FILE* out = output_stream(file, "puts()");
    if (!is_sequence(text)) {
        std::fputc(get_machine_integer("puts", text) & 0xFF, out);
        return;
    }
    const SequenceBlock* s = sequence_block(text);
    const object* e = elements(s);
    for (std::int32_t i = 1; i <= s->length; ++i) {
        if (is_sequence(e[i])) ReportFailure(executor_messages::SequenceInString);
        std::fputc(get_machine_integer("puts", e[i]) & 0xFF, out);
    }
}

// ---- value display -------------------------------------------------------------

// The display of values as `?` and the failure report show them: integers
// with %ld, other atoms with %.10g, sequences in braces; a sequence holding a
// non-empty sequence shows each element on its own indented line when pretty.
struct ValueDisplay {
    std::string text;
    int lines_left;  // -1: unlimited
    int column = 0;  // -1: the display has stopped
    int depth = 0;
    int width;
    bool pretty;

    bool stopped() const { return column < 0; }

    void write(const std::string& s) {
        text += s;
        column += int(s.size());
    }
    // The line ends early when n more columns would pass the width.
    void make_room(int n) {
        if (lines_left == 0 || column + n <= width) return;
        column = 0;
        if (lines_left > 0 && --lines_left == 0) {
            text += "...";
            column = -1;
        } else {
            text += '\n';
        }
    }
    void break_and_indent() {
        if (column > 0) text += '\n';
        column = 0;
        write(std::string(std::size_t(2 * depth), ' '));
        if (lines_left > 0 && --lines_left == 0) {
            text += "...";
            column = -1;
        }
    }
    void show(object x) {
        char number[40];
        if (is_integer(x)) {
            std::snprintf(number, sizeof number, "%ld", long(x));
            return write(number);
        }
        if (is_atom(x)) {
            std::snprintf(number, sizeof number, "%.10g", atom_value(x));
            return write(number);
        }
        make_room(1);
        if (stopped()) return;
        const SequenceBlock* s = sequence_block(x);
        const object* e = elements(s);
        bool broken = false;
        for (std::int32_t i = 1; pretty && i <= s->length; ++i)
            broken |= is_sequence(e[i]) && sequence_block(e[i])->length > 0;
        write("{");
        ++depth;
        for (std::int32_t i = 1; i <= s->length; ++i) {
            if (broken) break_and_indent();
            if (stopped()) return;
            show(e[i]);
            if (stopped()) return;
            if (i < s->length) {
                write(",");
                make_room(6);
                if (stopped()) return;
            }
        }
        --depth;
        if (broken) break_and_indent();
        if (stopped()) return;
        write("}");
    }
};

void rt_qprint(object file, object value) {
    std::FILE* out = output_stream(file, "?");
    // 72 columns: an 80-column console less 8.
    ValueDisplay display{.text = {}, .lines_left = -1, .width = 72, .pretty = true};
    display.show(value);
    std::fputs(display.text.c_str(), out);
    std::fputc('\n', out);
}

// ---- type-check failures and the end of the run ---------------------------------

void rt_type_check_failure(const SymbolRecord* variable, bool returned_sequence) {
    const MessagePair prefix = returned_sequence
                                   ? MessagePair{"\ntype_check failure (type returned a sequence!), ",
                                                 "\nотказ по проверке типа (тип выдал ряд!), "_cp866}
                                   : MessagePair{"\ntype_check failure, ", "\nотказ по проверке типа, "_cp866};
    const MessagePair is{"%s is ", "%s - "_cp866};
    std::string text = prefix.chosen();
    char name[200];
    std::snprintf(name, sizeof name, is.chosen(), variable->name);
    text += name;
    ValueDisplay display{.text = {}, .lines_left = 1, .width = 50, .pretty = false};
    display.column = 0;
    display.show(variable->value);
    text += display.text;
    ReportFailure(MessagePair{"%s", "%s"}, text.c_str());
}

static bool QuietExit = false;

void ExitProgram(int code) {
    ExecutingFlag = false;
    std::fflush(stdout);
    if (Settings.warning_count > 0) {
        std::fputc('\n', stderr);
        for (std::int32_t i = 0; i < Settings.warning_count; ++i) std::fputs(Settings.warnings[i], stderr);
    }
    if (Settings.warning_count > 0 || (code != 0 && !QuietExit)) {
        std::fputs(MessagePair{"\n\nPress Enter...\n", "\n\nНажмите Enter...\n"_cp866}.chosen(), stderr);
        int c;
        while ((c = std::getchar()) != EOF && c != '\n') {
        }
    }
    std::fflush(stderr);
    std::exit(code);
}

void ExitQuietly(int code) {
    QuietExit = true;
    ExitProgram(code);
}
