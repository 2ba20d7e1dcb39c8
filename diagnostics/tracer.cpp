// The trace screen: the modes trace() switches, the turn the tracer takes at
// each traced line, the source window with its syntax colours and the keys
// read there. The variable panel is in trace_panel.cpp, the trace file in
// trace_file.cpp.
//
// Everything is drawn straight into the tracer's screen buffer, so the main
// screen's tracked column and wrap setting are never touched and need no
// saving while the trace screen shows.

#include "diagnostics/tracer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "executor/api.h"
#include "executor/services.h"
#include "frontend/name_tables.h"
#include "frontend/symbol_table.h"
#include "objects/failure.h"
#include "platform/cp866.h"
#include "runtime/console.h"
#include "runtime/format.h"
#include "runtime/keyboard.h"

TraceStateRecord TraceState;
TraceGeometry Geometry;

namespace {

namespace msg {
constexpr MessagePair TraceAtom{"argument to trace() must be an atom", "аргумент trace() должен быть атомом"_cp866};
constexpr MessagePair TraceValue{"argument to trace() must be 0, 1 or 2",
                                 "аргумент trace() должен быть 0, 1 или 2"_cp866};
constexpr MessagePair ProgramAborted{"program aborted", "программа прервана"_cp866};
constexpr MessagePair Header{" %.20s  F1=main  F2=trace  Enter  down-arrow  ?  q  Q  !",
                             " %.20s  F1=главный  F2=трасса  Enter  стрелка-вниз  ?  q  Q  !"_cp866};
}  // namespace msg

// Keys of the trace screen.
constexpr int KEY_LINE_FEED = 10;
constexpr int KEY_F1 = 256 + 59;
constexpr int KEY_DOWN = 256 + 80;

// Colours: the source area, the header, the line-number prefixes and the
// syntax classes (foreground colours on the line's background).
constexpr unsigned char SOURCE_AREA = 0x7F;     // white on grey
constexpr unsigned char HEADER = 0x6F;          // white on brown
constexpr unsigned char CURRENT_PREFIX = 0x3A;  // bright green on cyan
constexpr unsigned char OTHER_PREFIX = 0x7F;    // white on grey
constexpr unsigned char KEYWORD = 1, BUILTIN = 5, PLAIN = 0, COMMENT = 4;
constexpr unsigned char BRACKET_COLOURS[] = {0, 14, 15, 9, 12, 11, 10};
constexpr std::size_t LINE_CUT = 199;
constexpr char END_OF_FILE_MARK = 26, END_OF_FILE_SHOWN = 17;

int WindowFirst = 0;  // the first line-table index in the window, 0 before any
int HeaderFile = 0;   // the file named in the header last drawn

// ---- syntax classes -------------------------------------------------------------

enum ByteClass : unsigned char { WHITE, DIGIT, IDENTIFIER, BRACKET, QUOTE, MINUS, PUNCTUATION };
ByteClass ByteClasses[256];
std::unordered_set<std::string> Keywords, Builtins;

// Bytes of each class; letters and bytes 128..255 are identifier bytes too,
// everything else is punctuation.
constexpr struct {
    std::string_view bytes;
    ByteClass byte_class;
} ByteClassRows[] = {
    {" \t\n", WHITE}, {"0123456789", DIGIT}, {"_", IDENTIFIER}, {"()[]{}", BRACKET}, {"'\"", QUOTE}, {"-", MINUS},
};

void SetUpSyntaxClasses() {
    for (int b = 0; b < 256; ++b)
        ByteClasses[b] = b >= 128 || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') ? IDENTIFIER : PUNCTUATION;
    for (const auto& row : ByteClassRows)
        for (char c : row.bytes) ByteClasses[static_cast<unsigned char>(c)] = row.byte_class;
    for (int row = 1; row <= KEYWORD_COUNT; ++row) Keywords.insert(PredefinedNameTable[row].name);
    for (int row = FIRST_BUILTIN_ROW; row < FIRST_BUILTIN_ROW + BUILTIN_COUNT; ++row)
        Builtins.insert(PredefinedNameTable[row].name);
}

ByteClass ClassOf(char c) { return ByteClasses[static_cast<unsigned char>(c)]; }

// The foreground colour of every byte of a line's text.
std::vector<unsigned char> SyntaxColours(const std::string& text, unsigned char quote_colour) {
    std::vector<unsigned char> colours(text.size(), PLAIN);
    int depth = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        unsigned char colour = PLAIN;
        switch (ClassOf(text[i])) {
        case IDENTIFIER: {
            while (i < text.size() && (ClassOf(text[i]) == IDENTIFIER || ClassOf(text[i]) == DIGIT)) ++i;
            const std::string word = text.substr(start, i - start);
            colour = Keywords.count(word) ? KEYWORD : Builtins.count(word) ? BUILTIN : PLAIN;
            break;
        }
        case QUOTE: {
            const char quote = text[i++];
            while (i < text.size() && text[i] != quote) i += text[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, text.size());
            colour = quote_colour;
            break;
        }
        case MINUS:
            if (i + 1 < text.size() && text[i + 1] == '-') {
                i = text.size();
                colour = COMMENT;
            } else {
                ++i;
            }
            break;
        case BRACKET: {
            // An opening bracket is coloured at its new depth, a closing one
            // at the depth it closes.
            const bool opening = std::string_view("([{").find(text[i]) != std::string_view::npos;
            if (opening) ++depth;
            if (depth >= 0 && depth < int(sizeof BRACKET_COLOURS)) colour = BRACKET_COLOURS[depth];
            if (!opening && depth > 0) --depth;
            ++i;
            break;
        }
        default:
            ++i;
        }
        std::fill(colours.begin() + std::ptrdiff_t(start), colours.begin() + std::ptrdiff_t(i), colour);
    }
    return colours;
}

// ---- the source window ------------------------------------------------------------

ScreenBuffer* TraceScreen() { return ConsoleState.trace_screen; }

void FillSourceArea() {
    console_fill(TraceScreen(), 1, 0, std::size_t(Geometry.source_rows) * std::size_t(Geometry.columns),
                 Cell{' ', TraceAttribute(SOURCE_AREA)});
}

void DrawHeader(int file_number) {
    const unsigned char attribute = TraceAttribute(HEADER);
    char header[160];
    std::snprintf(header, sizeof header, msg::Header.chosen(), TracedFileName(file_number).c_str());
    console_fill(TraceScreen(), 0, 0, std::size_t(Geometry.columns), Cell{' ', attribute});
    console_write(TraceScreen(), 0, 0, header, std::strlen(header), attribute);
    HeaderFile = file_number;
}

// Line-table entry k in window row `row` (0-based screen line): the prefix
// with the line number, then the text coloured token by token.
void DrawSourceLine(int row, std::int32_t k, bool current) {
    const LineEntry line = Lines.line(k);
    ScreenBuffer* s = TraceScreen();
    console_fill(s, row, 0, std::size_t(Geometry.columns), Cell{' ', TraceAttribute(SOURCE_AREA)});
    if (!(line.options & LINE_TRACE)) return;
    char prefix[24];
    const int prefix_width =
        std::snprintf(prefix, sizeof prefix, current ? "%5u==>" : "%5u:  ", unsigned(line.line_number));
    const unsigned char prefix_attribute = TraceAttribute(current ? CURRENT_PREFIX : OTHER_PREFIX);
    console_write(s, row, 0, prefix, std::size_t(prefix_width), prefix_attribute);

    std::string text = line_text(line);
    if (text.size() == 1 && text[0] == END_OF_FILE_MARK) text[0] = END_OF_FILE_SHOWN;
    text.resize(std::min(text.size(), LINE_CUT));
    const unsigned char background = prefix_attribute & 0xF0;
    const std::vector<unsigned char> colours = SyntaxColours(text, prefix_attribute & 0x0F);
    const std::size_t room = std::size_t(std::max(0, Geometry.columns - prefix_width));
    std::vector<Cell> cells;
    for (std::size_t i = 0; i < text.size() && cells.size() < room; ++i) {
        const unsigned char attribute = TraceAttribute(background | colours[i]);
        if (text[i] == '\t') {
            do cells.push_back(Cell{' ', attribute});
            while ((std::size_t(prefix_width) + cells.size()) % 8);
        } else if (text[i] != '\n') {
            cells.push_back(Cell{static_cast<unsigned char>(text[i]), attribute});
        }
    }
    console_write_cells(s, row, prefix_width, cells.data(), std::min(cells.size(), room));
}

// The first entry of a window showing line k: the start of the table near
// its start, else k centred, but never past the table's end.
int FirstShown(std::int32_t k) {
    const int rows = Geometry.source_rows;
    if (k < rows) return 1;
    return std::max(1, std::min(int(k) - rows / 2, int(Lines.count) - rows + 1));
}

bool InWindow(std::int32_t k) { return WindowFirst > 0 && k >= WindowFirst && k < WindowFirst + Geometry.source_rows; }

// Draws the window for line k; `full` redraws everything, else only the
// highlight moves when k is already in the window.
void ShowLine(std::int32_t k, bool full) {
    const int file = Lines.line(k).file_number;
    if (full || file != HeaderFile) DrawHeader(file);
    if (!full && InWindow(k)) {
        if (InWindow(TraceState.current_line))
            DrawSourceLine(1 + TraceState.current_line - WindowFirst, TraceState.current_line, false);
    } else {
        FillSourceArea();
        WindowFirst = FirstShown(k);
        for (int row = 0; row < Geometry.source_rows && WindowFirst + row <= Lines.count; ++row)
            DrawSourceLine(1 + row, WindowFirst + row, WindowFirst + row == k);
    }
    DrawSourceLine(1 + k - WindowFirst, k, true);
    TraceState.current_line = k;
}

void ComputeGeometry() {
    TraceGeometry& g = Geometry;
    g.rows = TraceScreen()->rows;
    g.columns = TraceScreen()->columns;
    g.panel_rows = std::max(0, std::min((g.rows - 1) / 6, 7));
    g.panel_columns = std::max(0, std::min(g.columns / 20, 6));
    g.slots = g.panel_rows * g.panel_columns;
    g.source_rows = std::max(1, g.rows - g.panel_rows - 2);
}

// Shows the trace screen and draws all of it for line k.
void EnterTraceScreen(std::int32_t k) {
    EnsureConsole();
    ShowTraceScreen(TraceScreen());
    ComputeGeometry();
    if (TraceState.first_entry) {
        TraceState.first_entry = false;
        ClearPanel();
        SetUpSyntaxClasses();
    }
    DrawPanelBackground();
    WindowFirst = 0;
    ShowLine(k, true);
}

void SetScreenTracing(bool on) {
    TraceState.screen_tracing = on;
    TracerActive = on;
}

// Stops showing traced lines; the program goes on on the main screen.
void QuitTracing() {
    SetScreenTracing(false);
    ShowMainScreen();
}

// Keys at line k until one lets the program go on.
void ReadTraceKeys(std::int32_t k) {
    for (;;) {
        console_flush();
        int key = ReadKey(true);
        switch (key) {
        case KEY_ENTER:
        case KEY_LINE_FEED:
        case KEY_KEYPAD_ENTER:
            return;
        case KEY_DOWN:
            TraceState.step_target = k;
            TraceState.step_depth = call_depth();
            SetScreenTracing(false);
            return;
        case KEY_F1:
            ShowMainScreen();
            do key = ReadKey(true);
            while (key == KEY_F1);
            if (key == NO_KEY) return QuitTracing();
            ShowTraceScreen(TraceScreen());
            break;
        case '?':
            VariablePrompt();
            break;
        case 'Q':
            TraceState.trace_allowed = false;
            return QuitTracing();
        case 'q':
        case NO_KEY:  // the input has ended: nobody is left to press a key
            return QuitTracing();
        case '!':
            ShowMainScreen();
            ReportFailure(msg::ProgramAborted);
        default:
            break;
        }
    }
}

}  // namespace

std::string TracedFileName(int file_number) {
    return ShortFileName(file_number >= 1 && file_number <= Settings.file_count ? Settings.file_names[file_number]
                                                                                : "");
}

bool TraceScreenShowing() {
    return ConsoleState.created && ConsoleState.screen_state == 2 && console_shown() == ConsoleState.trace_screen;
}

unsigned char TraceAttribute(unsigned char colour) {
    const bool colours =
        TraceState.colour_display && VideoConfig.colour && VideoConfig.mode != 7 && VideoConfig.colours >= 16;
    return colours ? colour : DEFAULT_ATTRIBUTE;
}

void trace(object mode) {
    if (is_sequence(mode)) ReportFailure(msg::TraceAtom);
    const double n = is_integer(mode) ? double(mode) : std::trunc(atom_value(mode));
    if (n != 3) EnsureConsole();
    if (n == 0) {
        SetScreenTracing(false);
        TraceState.file_tracing = false;
        if (TraceScreenShowing()) ShowMainScreen();
    } else if (n == 1 || n == 2) {
        TraceState.colour_display = n == 1;
        TraceColourDisplay = TraceState.colour_display;
        SetScreenTracing(TraceState.trace_allowed);
    } else if (n == 3) {
        TraceState.file_tracing = true;
    } else {
        ReportFailure(msg::TraceValue);
    }
}

void TraceLine(std::int32_t k) {
    TraceStateRecord& t = TraceState;
    if (t.file_tracing) WriteTraceFileLine(k);
    const std::intptr_t depth = call_depth();
    const bool step =
        t.step_target != NO_STEP_TARGET && ((k > t.step_target && depth == t.step_depth) || depth < t.step_depth);
    if (!t.screen_tracing && !step) return;
    SetScreenTracing(true);
    t.step_target = NO_STEP_TARGET;
    if (TraceScreenShowing())
        ShowLine(k, false);
    else
        EnterTraceScreen(k);
    RefreshPanel();
    ReadTraceKeys(k);
}

// ---- the executor's entry points --------------------------------------------------

void rt_trace(object mode) { trace(mode); }
void rt_trace_line(std::int32_t k) { TraceLine(k); }
void rt_display_var(SymbolRecord* variable) { DisplayVar(variable, false); }
void rt_erase_symbol(SymbolRecord* symbol) {
    if (TraceScreenShowing()) EraseSymbol(symbol);
}
void rt_erase_private_names(SymbolRecord* routine) {
    if (!TraceScreenShowing()) return;
    for (SymbolRecord* p = routine->next; p && p->scope <= SCOPE_PRIVATE; p = p->next) EraseSymbol(p);
}
void rt_update_globals() { RefreshPanel(); }
