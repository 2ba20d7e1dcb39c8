// The console text screen on the console device.
//
// WriteText gathers the bytes of the current line in `line_buffer` and
// writes them as one run of cells at the screen's cursor; the screen's cursor
// and the tracked `column` are separate, as on a PC screen written through
// its cursor: a carriage return or line feed writes the pending run and
// moves the cursor, tabs become blanks, and a line reaching the right edge
// continues on the next line or is cut.
#include "runtime/console.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "objects/failure.h"
#include "platform/c_library.h"
#include "platform/cp866.h"
#include "platform/host_text.h"
#include "runtime/files.h"
#include "runtime/keyboard.h"
#include "runtime/machine_arguments.h"

namespace {
// Nothing set up, column 1, wrapping, a write at the end of each call, the
// main screen, white on black.
constexpr ConsoleStateRecord InitialConsoleState = {
    false, nullptr, nullptr, nullptr, nullptr, false, false, false, 1, true, {}, 0, true, 1, DEFAULT_ATTRIBUTE,
};
}  // namespace

ConsoleStateRecord ConsoleState = InitialConsoleState;
VideoConfigRecord VideoConfig = {80, 25, true, 3, 0, 0, 32, 1};

namespace {

namespace msg {
constexpr MessagePair CursorOffScreen{"attempt to move cursor off the screen to line %d, column %d",
                                      "попытка вывода курсора за пределы экрана, строка %d, колонка %d"_cp866};
constexpr MessagePair OddScreenPairs{"third argument to put_screen_char() must be a sequence of even length",
                                     "третий аргумент put_screen_char() должен иметь четную длину"_cp866};
}  // namespace msg

constexpr int MAX_ROWS = 32766;  // the largest screen code 12 makes

ConsoleStateRecord& S = ConsoleState;

// Writes the pending run of the line at the screen's cursor and moves the
// cursor right past it.
void WriteLineBuffer() {
    if (S.line_length == 0) return;
    ScreenBuffer* s = S.output;
    console_write(s, s->cursor_line, s->cursor_column, S.line_buffer, std::size_t(S.line_length), S.attribute);
    console_set_cursor(s, s->cursor_line, s->cursor_column + S.line_length);
    S.line_length = 0;
}

// The cursor to the start of the next line; the bottom line scrolls the screen up.
void LineFeed() {
    ScreenBuffer* s = S.output;
    if (s->cursor_line == s->rows - 1)
        console_scroll(s, 0, s->rows - 1, 1, S.attribute);
    else
        ++s->cursor_line;
    console_set_cursor(s, s->cursor_line, 0);
}

void AddToLine(char byte) {
    if (S.line_length == LINE_BUFFER_SIZE) WriteLineBuffer();
    S.line_buffer[S.line_length++] = byte;
}

// The console set up and the pending line written: the start of every
// operation that touches the screen other than through WriteText.
void Prepare() {
    EnsureConsole();
    WriteLineBuffer();
}

// A 1-based screen position argument truncated toward zero, kept in int range.
int WholeArgument(object x) {
    if (is_integer(x)) return int(x);
    double d = std::trunc(atom_value(x));
    if (!(d >= INT_MIN)) return INT_MIN;  // NaN too: off the screen either way
    return d > INT_MAX ? INT_MAX : int(d);
}

// A 1-based line or column argument as a 0-based index; every value
// before the first is -1.
int ScreenIndex(object x) {
    const std::int32_t n = MachineInteger(x);
    return n < 1 ? -1 : n - 1;
}

object Pair(object a, object b) {
    SequenceBlock* s = new_sequence(2);
    elements(s)[1] = a;
    elements(s)[2] = b;
    return make_sequence(s);
}

}  // namespace

void RefreshVideoConfig() {
    const ScreenBuffer* main = console_main_screen();
    VideoConfig.columns = main ? main->columns : 80;
    VideoConfig.rows = main ? main->rows : 25;
}

void EnsureConsole() {
    if (S.created) {
        if (console_follow_resize()) RefreshVideoConfig();
        return;
    }
    S.created = true;
    console_open();
    S.output = S.main_output = console_main_screen();
    S.trace_screen = console_new_screen();
    S.trace_screen->cursor_visible = false;
    S.trace_screen->cursor_percent = 12;
    S.variable_screen = console_new_screen();
    S.stdout_is_console = console_stdout_is_terminal();
    S.stdin_is_console = console_stdin_is_terminal();
    S.stderr_is_console = console_takes_stderr();
    S.screen_state = 1;
    RefreshVideoConfig();
}

void WriteText(const char* bytes, std::size_t n) {
    EnsureConsole();
    console_echo_text(bytes, n);
    const int columns = VideoConfig.columns;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        const bool line_end = c == '\n' || c == '\r';
        if (S.column > columns) {
            if (S.wrap) {
                WriteLineBuffer();
                LineFeed();
                S.column = 1;
            } else if (!line_end) {
                continue;
            }
        }
        if (c == '\t') {
            int blanks = std::min(8 - (S.column - 1) % 8, columns - S.column + 1);
            for (int k = 0; k < blanks; ++k) AddToLine(' ');
            S.column += blanks;
        } else if (line_end) {
            WriteLineBuffer();
            if (c == '\n')
                LineFeed();
            else
                console_set_cursor(S.output, S.output->cursor_line, 0);
            S.column = 1;
        } else if (S.column <= columns) {
            AddToLine(c);
            ++S.column;
        }
    }
    if (S.flush_each_write) WriteLineBuffer();
    console_flush();
}

void GatherLines() { S.flush_each_write = false; }

void FlushLines() {
    S.flush_each_write = true;
    if (!S.created) return;
    WriteLineBuffer();
    console_flush();
}

void SetCursor(int line, int column) {
    Prepare();
    console_set_cursor(S.output, line - 1, column - 1);
    S.column = column;
    console_flush();
}

void ShowMainScreen() {
    if (S.screen_state != 2) return;
    Prepare();
    console_show(S.main_output);
    S.output = S.main_output;
    S.screen_state = 1;
    console_flush();
}

void ShowTraceScreen(ScreenBuffer* screen) {
    Prepare();
    console_show(screen);
    S.output = screen;
    S.screen_state = 2;
    console_flush();
}

bool IsConsoleStream(std::FILE* stream) {
    if (stream != stdout && stream != stderr) return false;
    EnsureConsole();
    return stream == stdout ? S.stdout_is_console : S.stderr_is_console;
}

void ResetConsole() {
    console_close();
    S = InitialConsoleState;
    RefreshVideoConfig();
}

// ---- built-ins ----------------------------------------------------------------------

void clear_screen() {
    Prepare();
    ScreenBuffer* s = S.output;
    console_fill(s, 0, 0, s->cells.size(), Cell{' ', S.attribute});
    SetCursor(1, 1);
}

void position(object line, object column) {
    EnsureConsole();
    const int l = WholeArgument(line), c = WholeArgument(column);
    if (l < 1 || l > VideoConfig.rows || c < 1 || c > VideoConfig.columns) ReportFailure(msg::CursorOffScreen, l, c);
    ShowMainScreen();
    SetCursor(l, c);
}

void rt_clear_screen() { clear_screen(); }
void rt_position(object line, object column) { position(line, column); }

// ---- the standard streams' share of the console (runtime/files.h) ----------------------

bool WriteStream(std::FILE* stream, const char* bytes, std::size_t n) {
    ServiceBreak();  // output is a safe place to end the run for the interrupt key
    if (IsConsoleStream(stream)) {
        ShowMainScreen();  // the program's own output never lands on the tracer's screen
        WriteText(bytes, n);
        return true;
    }
    if (stream == stdout || stream == stderr) return write_host_text(stream, bytes, n);
    return fwrite_unlocked(bytes, 1, n, stream) == n;
}

void ConsoleWrite(const char* bytes, std::size_t n) { WriteText(bytes, n); }

int ConsoleColumns() {
    EnsureConsole();
    return VideoConfig.columns;
}

int ConsoleRows() {
    EnsureConsole();
    return VideoConfig.rows;
}

int ConsoleWaitKey() { return ReadKey(true); }

void ConsoleClear() { clear_screen(); }

// ---- machine codes ----------------------------------------------------------------------

object machine_video_mode(object) {
    EnsureConsole();
    return 0;
}

object machine_cursor_shape(object shape) {
    // The PC cursor start/end lines as a share of the cell; 0x2000 hides it.
    struct Shape {
        int code, percent;
    };
    constexpr Shape Shapes[] = {{0x0607, 12}, {0x0507, 25}, {0x0407, 50}};
    const int code = MachineInteger(shape);
    int percent = 100;
    for (const Shape& s : Shapes)
        if (s.code == code) percent = s.percent;
    Prepare();
    console_set_cursor_shape(S.output, code != 0x2000, percent);
    console_flush();
    return 1;
}

object machine_wrap(object flag) {
    S.wrap = MachineInteger(flag) != 0;
    return 1;
}

object machine_scroll(object argument) {
    const int amount = MachineInteger(MachineArgumentPart(8, argument, 3, 1));
    const int top = ScreenIndex(MachineArgumentPart(8, argument, 3, 2));
    const int bottom = ScreenIndex(MachineArgumentPart(8, argument, 3, 3));
    Prepare();
    if (top <= bottom) console_scroll(S.output, top, bottom, amount, S.attribute);
    console_flush();
    return 1;
}

object machine_text_color(object colour) {
    S.attribute = static_cast<unsigned char>((S.attribute & 0xF0) | (MachineInteger(colour) & 0x0F));
    return 1;
}

object machine_bk_color(object colour) {
    S.attribute = static_cast<unsigned char>(((MachineInteger(colour) & 0x0F) << 4) | (S.attribute & 0x0F));
    return 1;
}

object machine_text_rows(object rows) {
    const int wanted = MachineInteger(rows);
    Prepare();
    if (wanted >= 1 && wanted <= MAX_ROWS && console_resize(wanted, 80)) RefreshVideoConfig();
    return VideoConfig.rows;
}

object machine_video_config(object) {
    EnsureConsole();
    const object values[] = {1, 3, VideoConfig.rows, VideoConfig.columns, 0, 0, 32, 1};
    SequenceBlock* s = new_sequence(8);
    std::copy(std::begin(values), std::end(values), elements(s) + 1);
    return make_sequence(s);
}

object machine_get_position(object) {
    Prepare();
    return Pair(S.output->cursor_line + 1, S.output->cursor_column + 1);
}

object machine_free_console(object) {
    if (S.created) {
        WriteLineBuffer();
        console_close();
        S.created = false;
        S.output = S.main_output = S.trace_screen = S.variable_screen = nullptr;
        S.screen_state = 1;
    }
    return 1;
}

object machine_get_screen_char(object argument) {
    const int line = ScreenIndex(MachineArgumentPart(58, argument, 2, 1));
    const int column = ScreenIndex(MachineArgumentPart(58, argument, 2, 2));
    Prepare();
    ScreenBuffer* s = S.output;
    if (line < 0 || line >= s->rows || column < 0 || column >= s->columns) return Pair(0, 0);
    const Cell cell = s->row(line)[column];
    return Pair(cell.byte, cell.attribute);
}

object machine_put_screen_char(object argument) {
    constexpr const char* routine = "put_screen_char()";
    const int line = ScreenIndex(MachineArgumentPart(59, argument, 3, 1));
    const int column = ScreenIndex(MachineArgumentPart(59, argument, 3, 2));
    const object pairs = MachineArgumentPart(59, argument, 3, 3);
    if (!is_sequence(pairs) || sequence_block(pairs)->length % 2 != 0) ReportFailure(msg::OddScreenPairs);
    const SequenceBlock* p = sequence_block(pairs);
    Prepare();
    // Every value is converted; only cells that can land on the screen are kept.
    std::vector<Cell> cells;
    cells.reserve(std::min(std::size_t(p->length / 2), S.output->cells.size()));
    for (std::int32_t i = 1; i < p->length; i += 2) {
        Cell cell{static_cast<unsigned char>(get_machine_integer(routine, elements(p)[i])),
                  static_cast<unsigned char>(get_machine_integer(routine, elements(p)[i + 1]))};
        if (cells.size() < S.output->cells.size()) cells.push_back(cell);
    }
    console_write_cells(S.output, line, column, cells.data(), cells.size());
    console_flush();
    return 1;
}
