// The console text screen: a PC text screen on the console device
// (platform/terminal.h). It tracks the cursor column itself, writes text a
// line at a time in the current colours, scrolls, wraps or cuts long lines,
// expands tabs, and serves clear_screen, position and the screen's machine
// codes. It also keeps the two extra screen buffers the tracer shows.
#pragma once

#include <cstddef>
#include <cstdio>

#include "objects/object.h"
#include "platform/terminal.h"

inline constexpr int LINE_BUFFER_SIZE = 200;

struct ConsoleStateRecord {
    bool created;                   // set up (cleared again by machine code 54)
    ScreenBuffer* output;           // where writing goes: the main screen, or the tracer's
    ScreenBuffer* main_output;      // the main screen
    ScreenBuffer* trace_screen;     // the tracer's two screens
    ScreenBuffer* variable_screen;
    bool stdout_is_console;         // standard output is the console's terminal
    bool stdin_is_console;          // standard input is the console's terminal
    bool stderr_is_console;         // standard error's text is the console's (console_takes_stderr)
    int column;                     // the cursor column as this layer counts it, 1-based
    bool wrap;                      // long lines continue on the next line (else are cut)
    char line_buffer[LINE_BUFFER_SIZE];  // the current line not yet written
    int line_length;
    bool flush_each_write;          // write the pending line at the end of each WriteText
    int screen_state;               // 1 main screen shown, 2 the tracer's screen shown
    unsigned char attribute;        // the current colours
};
extern ConsoleStateRecord ConsoleState;

struct VideoConfigRecord {
    int columns;        // the screen's width (80 without a console)
    int rows;           // its height (25 without a console)
    bool colour;        // always colour
    int mode;           // text mode 3
    int pixel_width;    // 0
    int pixel_height;   // 0
    int colours;        // 32
    int pages;          // 1
};
extern VideoConfigRecord VideoConfig;

// Takes VideoConfig from the main screen (80 by 25 when there is no console yet).
void RefreshVideoConfig();
// Sets the console up once; every operation below calls it first.
void EnsureConsole();
// The console writer: tabs, line feed, carriage return, wrapping or cutting
// at the right edge, scrolling at the bottom.
void WriteText(const char* bytes, std::size_t n);
// Clear and set flush_each_write; FlushLines also writes the pending line.
void GatherLines();
void FlushLines();
// Moves the cursor (1-based) and sets the tracked column.
void SetCursor(int line, int column);
// Shows the main screen again if the tracer's screen is showing.
void ShowMainScreen();
// Shows one of the tracer's screens (screen_state becomes 2).
void ShowTraceScreen(ScreenBuffer* screen);

// Where text for a standard stream goes: true for standard error unless a
// terminal is open and standard error is not it, and for standard output
// while it is the console; such text is written by WriteText.
bool IsConsoleStream(std::FILE* stream);

// ---- built-ins ------------------------------------------------------------------

// Blanks in the current colours over the whole screen; cursor to 1, 1.
void clear_screen();
// Atoms truncated toward zero; off the screen stops with a run-time error.
void position(object line, object column);

// ---- machine codes --------------------------------------------------------------
// Each takes the argument as the dispatcher passes it (borrowed; ignored by
// the codes without one) and returns a new reference.

object machine_video_mode(object mode);          // 5: sets up the console; 0
object machine_cursor_shape(object shape);       // 6: 1
object machine_wrap(object flag);                // 7: 1
object machine_scroll(object argument);          // 8: {amount, top, bottom}; 1
object machine_text_color(object colour);        // 9: 1
object machine_bk_color(object colour);          // 10: 1
object machine_text_rows(object rows);           // 12: the rows after the change
object machine_video_config(object);            // 13: {1, 3, rows, columns, 0, 0, 32, 1}
object machine_get_position(object);            // 25: {line, column}
object machine_free_console(object);            // 54: 1
object machine_get_screen_char(object argument); // 58: {line, column} -> {character, attribute}
object machine_put_screen_char(object argument); // 59: {line, column, pairs}; 1

// Forgets the console and its screens (tests start from a detached console).
void ResetConsole();

// ---- the executor's entry points ----------------------------------------------
void rt_clear_screen();                                // CLEAR_SCREEN
void rt_position(object line, object column);          // POSITION (arguments already checked as atoms)
