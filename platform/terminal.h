// The console device of this host: the controlling terminal (/dev/tty)
// driven through terminfo, with a shadow screen of PC text cells.
//
// Every screen buffer is a grid of {byte, attribute} cells and a cursor; the
// one shown on the terminal is mirrored there as it changes. The main screen
// is the terminal's ordinary screen, so a program's output stays in the
// terminal's scrollback; any other buffer is shown on the terminal's
// alternate screen. Bytes are code page 866, shown as their Unicode
// characters when the host's text is UTF-8 (platform/host_text.h);
// attributes are PC colours (foreground in the low 4 bits, background in the
// next 4; 0x07 is the terminal's own default colours).
//
// Without a terminal (no /dev/tty, or none of the standard streams is one)
// the screens are kept but not shown: console text goes to standard error as
// written and key bytes come from standard input. A detached console (unit
// tests) keeps screens of a given size, shows them nowhere, also copies
// console text to standard error, and reads keys only from console_unread.
//
// The terminal's modes change at the first key read (no echo, no line
// editing), so line reads of standard input before it keep the terminal's
// own editing; Enter arrives as a line feed either way.
//
// Lines and columns are 0-based here. The terminal is restored at exit, on
// abort and on the fatal signals.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct Cell {
    unsigned char byte;
    unsigned char attribute;
};

inline constexpr unsigned char DEFAULT_ATTRIBUTE = 0x07;  // white on black

struct ScreenBuffer {
    int rows = 0;
    int columns = 0;
    std::vector<Cell> cells;  // rows * columns, line by line
    int cursor_line = 0;
    int cursor_column = 0;
    bool cursor_visible = true;
    int cursor_percent = 25;  // height of the cursor in the cell

    Cell* row(int line) { return cells.data() + std::size_t(line) * std::size_t(columns); }
};

enum class ConsoleDevice {
    CLOSED,    // not open
    TERMINAL,  // the controlling terminal
    STREAMS,   // no terminal: standard error and standard input
    DETACHED,  // screens only (tests)
};

// Opens the console device once: the terminal, else the standard streams.
// The main screen takes the terminal's size (80 by 25 without one) and its
// cursor the terminal's cursor position.
ConsoleDevice console_open();
// Opens a console whose screens are rows by columns and shown nowhere.
void console_open_detached(int rows, int columns);
// Restores the terminal and drops every screen buffer (a later open starts afresh).
void console_close();
ConsoleDevice console_device();
// Whether standard output / standard input is the terminal (false without
// one; true on a detached console, whose input is what console_unread gave).
bool console_stdout_is_terminal();
bool console_stdin_is_terminal();
// Whether text for standard error is the console's: always, except when a
// terminal is open and standard error is not it (redirected, the text goes
// there; the screen stays on the terminal).
bool console_takes_stderr();
// The terminal's current size, or 80 by 25 without one; false when no terminal.
bool console_terminal_size(int& rows, int& columns);

ScreenBuffer* console_main_screen();
// A new blank buffer of the main screen's size, owned by the console.
ScreenBuffer* console_new_screen();
// Makes `screen` the one the terminal shows (the alternate screen for any
// buffer but the main one) and draws it.
void console_show(ScreenBuffer* screen);
ScreenBuffer* console_shown();

// Writes bytes into one line from `column`, all in `attribute`; bytes past
// the right edge are not shown. The cursor does not move.
void console_write(ScreenBuffer* screen, int line, int column, const char* bytes, std::size_t n,
                   unsigned char attribute);
// Writes cells from (line, column) on, continuing on the next lines; cells
// past the last line are dropped. The cursor does not move.
void console_write_cells(ScreenBuffer* screen, int line, int column, const Cell* cells, std::size_t n);
// Fills `count` cells from (line, column) on, continuing on the next lines.
void console_fill(ScreenBuffer* screen, int line, int column, std::size_t count, Cell with);
// Moves lines top..bottom (the whole width) up by `amount` lines (down when
// negative) within those lines; uncovered cells become blanks in
// `attribute`. A whole-screen move up on the terminal is done by the
// terminal's own scrolling, so the lines it pushes out go to the scrollback.
void console_scroll(ScreenBuffer* screen, int top, int bottom, int amount, unsigned char attribute);
void console_set_cursor(ScreenBuffer* screen, int line, int column);
// Cursor visibility and height in percent of the cell (underline below 50,
// block from 50 on, where the terminal can change the shape).
void console_set_cursor_shape(ScreenBuffer* screen, bool visible, int percent);
// Resizes the main screen; a terminal cannot be resized from here (false).
bool console_resize(int rows, int columns);
// Checks for a change of the terminal's size (SIGWINCH) and resizes the
// screens to it; true when the size changed.
bool console_follow_resize();
// Console text for the standard error stream when there is no terminal (and on a detached console).
void console_echo_text(const char* bytes, std::size_t n);
// Sends what is pending to the terminal and puts its cursor where the shown
// screen's cursor is.
void console_flush();

// ---- key bytes --------------------------------------------------------------------

inline constexpr int CONSOLE_NO_BYTE = -1;      // none arrived in time
inline constexpr int CONSOLE_END_OF_INPUT = -2;  // the input is closed
inline constexpr int CONSOLE_INTERRUPTED = -3;   // a signal arrived while waiting
// The next byte typed (the terminal's or standard input's): waits up to
// `timeout_ms` milliseconds, for ever when negative; a signal ends the wait.
int console_read_byte(int timeout_ms);
// Puts bytes back in front of the input (a key sequence that matched nothing).
void console_unread(const std::string& bytes);
// Whether the terminal encodes characters in UTF-8.
bool console_utf8();
// A terminfo string capability of the terminal (key sequences), or nullptr.
const char* console_capability(const char* name);

// Gives the terminal back in its own modes while a child process runs, and
// takes it again afterwards (redrawing the shown screen).
void console_suspend();
void console_resume();
// Restores the terminal's modes at once; safe inside a signal handler.
void console_restore_now();
