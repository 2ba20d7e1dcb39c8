// Turning values into text: printf and sprintf with their format strings,
// and the value display behind print, `?` and the variable listings of the
// run-time report and the tracer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "objects/object.h"

// Where formatted text goes.
struct OutputTarget {
    enum Kind { STREAM, CONSOLE, BUFFER };
    Kind kind;
    std::FILE* stream;    // STREAM: written through WriteFile (runtime/files.h)
    std::string* buffer;  // BUFFER: text is appended
};

// Lines or columns without a limit.
inline constexpr std::int64_t UNLIMITED = INT64_MAX;

// The state of one display, set up afresh for each.
struct ValueDisplay {
    OutputTarget target;
    std::int64_t lines_left;  // reaching 0 stops or pauses the display
    std::int64_t column;      // characters on the current line; -1 once stopped
    std::int64_t indent_base; // blanks before the depth indentation of a broken line
    std::int64_t depth;
    std::int64_t width;       // the column limit that breaks a line
    bool pretty;              // a sequence holding a non-empty sequence shows one element per line
    bool show_chars;          // integers 32..127 are followed by their character
};

// Set by the tracer while its colour display is on: integers shown with
// their character on the console then show the character alone in colour.
extern bool TraceColourDisplay;

// Writes the display of x under the state `d` (which it updates).
void DisplayValue(ValueDisplay& d, object x);

// The variable-listing display: show_chars unless the target is standard
// error, indent_base = start_column + 1. Returns the column after it, or -1
// when the display stopped (line budget spent or the user quit the page).
std::int64_t DisplayVariable(const OutputTarget& target, object x, std::int64_t lines, std::int64_t width,
                             std::int64_t start_column, bool pretty);

// `print`: the display of x on one line.
void PrintValue(object file, object x);
// `?`: the pretty display of x, lines broken at the console width less 8, then a line feed.
void QuickPrint(object file, object x);

// `printf` to a file, and `sprintf`, whose result is the text as a new sequence.
void PrintFormatted(object file, object format, object values);
object SprintFormatted(object format, object values);

// ---- the executor's entry points ----------------------------------------------
void rt_print(object file, object value);             // PRINT: the display of the value
void rt_qprint(object file, object value);            // QPRINT (`?`): the pretty display and a line feed
void rt_printf(object file, object format, object values);  // PRINTF
object rt_sprintf(object format, object values);            // SPRINTF
