// The trace screen's variable panel and its "?" prompt.
//
// The panel is `slots` cells of 20 columns in `panel_rows` rows below the
// prompt line. A variable takes 1 or 2 slots, or a whole row (a sequence, or
// a long value); the least recently shown place is reused. Each slot keeps a
// reference to the value it shows, so an unchanged value is recognised by
// its word: a sequence changed in place would have been copied first.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/tracer.h"
#include "executor/api.h"
#include "executor/calls.h"
#include "frontend/language.h"
#include "platform/cp866.h"
#include "runtime/console.h"
#include "runtime/format.h"
#include "runtime/keyboard.h"

namespace {

namespace msg {
constexpr MessagePair NoValue{"<no value>", "<нет величины>"_cp866};
constexpr MessagePair Prompt{"variable name? _", "имя переменной? _"_cp866};
constexpr MessagePair NotDefined{"- not defined at this point", "- в этой точке еще не определено"_cp866};
constexpr MessagePair PressEnter{"\n\n* Press Enter to resume trace\n",
                                 "\n\n* Нажмите Enter для продолжения трассировки\n"_cp866};
}  // namespace msg

constexpr int SLOT_WIDTH = 20;
constexpr unsigned char PANEL = 0x1F;       // white on blue
constexpr unsigned char CHARACTER = 0x1D;   // the character of an integer: colour 13
constexpr unsigned char PROMPT = 0xE0;      // black on yellow
constexpr unsigned char SHOWN_BLANK = 254;  // how a blank character is shown
constexpr int PROMPT_ANSWER_COLUMN = 15;    // 0-based column of the typed name
constexpr int NOT_DEFINED_GAP = 17;         // the message's column: name length + 18, 1-based

struct VariableSlot {
    SymbolRecord* symbol = nullptr;
    std::uint64_t age = 0;    // 0 when empty: always the least recently used
    object shown = NO_VALUE;  // a reference to the value last drawn
    bool stale = true;        // draw again even when the value is unchanged
};
std::vector<VariableSlot> VariableSlots;
std::uint64_t AgeCounter = 1;

int PromptLine() { return Geometry.source_rows + 1; }
int SlotLine(int slot) { return Geometry.source_rows + 2 + slot / Geometry.panel_columns; }
int SlotColumn(int slot) { return slot % Geometry.panel_columns * SLOT_WIDTH; }

void SetShown(VariableSlot& slot, object value) {
    add_reference(value);
    release_object(slot.shown);
    slot.shown = value;
}

void EraseSlot(int i) {
    VariableSlot& slot = VariableSlots[std::size_t(i)];
    SetShown(slot, NO_VALUE);
    slot = VariableSlot{};
    console_fill(ConsoleState.trace_screen, SlotLine(i), SlotColumn(i), SLOT_WIDTH, Cell{' ', TraceAttribute(PANEL)});
}

bool IsCharacterInteger(object v) { return is_integer(v) && v >= 32 && v <= 255; }

// The text of a value that is not a sequence.
std::string AtomText(object v) {
    if (v == NO_VALUE) return msg::NoValue.chosen();
    char text[40];
    if (is_integer(v))
        std::snprintf(text, sizeof text, "%ld", long(v));
    else
        std::snprintf(text, sizeof text, "%.10g", atom_value(v));
    return text;
}

// Slots the variable needs: a sequence a whole row, another value 1 or 2
// slots when name, "=" and value fit in 20 or 40 columns.
int SlotsWanted(const SymbolRecord* v) {
    const int row = Geometry.panel_columns;
    if (is_sequence(symbol_value(*v))) return row;
    const std::size_t n = std::strlen(v->name) + 1 + AtomText(symbol_value(*v)).size() + IsCharacterInteger(symbol_value(*v));
    const int wanted = n <= SLOT_WIDTH ? 1 : n <= 2 * SLOT_WIDTH ? 2 : row;
    return std::min(wanted, row);
}

// Places of a variable `width` slots wide: multiples of the width that stay
// within one panel row.
template <typename Visit>
void ForEachPlace(int width, Visit visit) {
    for (int p = 0; p + width <= Geometry.slots; p += width)
        if (p % Geometry.panel_columns + width <= Geometry.panel_columns) visit(p);
}

int PlaceHeld(const SymbolRecord* v, int width) {
    int held = -1;
    ForEachPlace(width, [&](int p) {
        if (held < 0 && VariableSlots[std::size_t(p)].symbol == v) held = p;
    });
    return held;
}

int LeastRecentlyUsedPlace(int width) {
    int best = -1;
    ForEachPlace(width, [&](int p) {
        if (best < 0 || VariableSlots[std::size_t(p)].age < VariableSlots[std::size_t(best)].age) best = p;
    });
    return best;
}

bool IsPrivateOf(const SymbolRecord* s, const SymbolRecord* routine) {
    for (const SymbolRecord* p = routine->next; is_private(p); p = p->next)
        if (p == s) return true;
    return false;
}

// Whether `s` can be seen from `routine`: its own privates, and top-level
// variables not hidden by a private of the same name.
bool Visible(const SymbolRecord* s, const SymbolRecord* routine) {
    if (s->scope <= SCOPE_PRIVATE) return IsPrivateOf(s, routine);
    for (const SymbolRecord* p = routine->next; is_private(p); p = p->next)
        if (std::strcmp(p->name, s->name) == 0) return false;
    return true;
}

SymbolRecord* TracedRoutine() {
    SymbolRecord* r = FrameCursor().routine();
    return r ? r : TopLevelRecord;
}

bool Shown(const SymbolRecord* s) {
    return std::any_of(VariableSlots.begin(), VariableSlots.end(),
                       [s](const VariableSlot& slot) { return slot.symbol == s; });
}

bool AnySlotEmpty() {
    return std::any_of(VariableSlots.begin(), VariableSlots.end(),
                       [](const VariableSlot& slot) { return !slot.symbol; });
}

// The name and "=" and a sequence's pretty display on the tracer's second
// screen, then a wait for a key unless the display was quit. It goes
// through the console writer, whose column, wrap setting and colours (the
// coloured characters change them) are the main screen's and come back.
void ShowFullScreen(const SymbolRecord* v) {
    ConsoleStateRecord& console = ConsoleState;
    const int column = console.column;
    const bool wrap = console.wrap;
    const unsigned char attribute = console.attribute;
    ShowTraceScreen(console.variable_screen);
    clear_screen();
    const std::string head = std::string(v->name) + "=";
    WriteText(head.data(), head.size());
    const OutputTarget target{OutputTarget::CONSOLE, nullptr, nullptr};
    const std::int64_t end = DisplayVariable(target, symbol_value(*v), Geometry.rows - 5,
                                             Geometry.panel_columns * SLOT_WIDTH - 3, std::int64_t(head.size()), true);
    if (end >= 0) {
        WriteText(msg::PressEnter.chosen(), std::strlen(msg::PressEnter.chosen()));
        FlushLines();
        ReadKey(true);
    }
    FlushLines();
    console.column = column;
    console.wrap = wrap;
    console.attribute = attribute;
    ShowTraceScreen(console.trace_screen);
}

// Reads the answer to the prompt at (line, PROMPT_ANSWER_COLUMN), echoing it.
std::string ReadAnswer(int line, unsigned char attribute) {
    ScreenBuffer* s = ConsoleState.trace_screen;
    const std::size_t room = std::size_t(std::max(0, Geometry.columns - PROMPT_ANSWER_COLUMN - 1));
    std::string answer;
    console_set_cursor_shape(s, true, s->cursor_percent);
    for (;;) {
        console_set_cursor(s, line, PROMPT_ANSWER_COLUMN + int(answer.size()));
        console_flush();
        const int key = ReadKey(true);
        if (key == NO_KEY || key == KEY_ENTER || key == '\n' || key == KEY_KEYPAD_ENTER) break;
        if (key == KEY_BACKSPACE || key == KEY_LEFT) {
            if (answer.empty()) continue;
            answer.pop_back();
            console_write(s, line, PROMPT_ANSWER_COLUMN + int(answer.size()), " ", 1, attribute);
        } else if (key >= ' ' && key <= 255 && key != 127 && answer.size() < room) {
            const char c = char(key);
            console_write(s, line, PROMPT_ANSWER_COLUMN + int(answer.size()), &c, 1, attribute);
            answer += c;
        }
    }
    console_set_cursor_shape(s, false, s->cursor_percent);
    return answer;
}

std::string Trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\n") - first + 1);
}

}  // namespace

void ClearPanel() {
    for (VariableSlot& slot : VariableSlots) release_object(slot.shown);
    VariableSlots.assign(std::size_t(Geometry.slots), VariableSlot{});
}

void DrawPanelBackground() {
    // A console resized since the last entry has another panel.
    if (VariableSlots.size() != std::size_t(Geometry.slots)) ClearPanel();
    for (VariableSlot& slot : VariableSlots) slot.stale = true;
    console_fill(ConsoleState.trace_screen, PromptLine(), 0,
                 std::size_t(Geometry.panel_rows + 1) * std::size_t(Geometry.columns),
                 Cell{' ', TraceAttribute(PANEL)});
}

void DisplayVar(SymbolRecord* v, bool full_screen) {
    if (!TraceScreenShowing() || Geometry.slots == 0) return;
    const object value = symbol_value(*v);
    const int width = SlotsWanted(v);
    int place = PlaceHeld(v, width);
    const bool unchanged =
        place >= 0 && !VariableSlots[std::size_t(place)].stale && VariableSlots[std::size_t(place)].shown == value;
    if (unchanged && !full_screen) return;
    if (place < 0) place = LeastRecentlyUsedPlace(width);
    for (int i = place; i < place + width; ++i)
        if (SymbolRecord* other = VariableSlots[std::size_t(i)].symbol; other && other != v) EraseSymbol(other);
    for (int i = 0; i < Geometry.slots; ++i)
        if ((i < place || i >= place + width) && VariableSlots[std::size_t(i)].symbol == v) EraseSlot(i);
    for (int i = place; i < place + width; ++i) {
        VariableSlot& slot = VariableSlots[std::size_t(i)];
        slot.symbol = v;
        slot.age = AgeCounter;
        slot.stale = false;
        SetShown(slot, value);
    }
    ++AgeCounter;

    std::string text = std::string(v->name) + "=";
    bool fits = true;
    if (is_sequence(value)) {
        std::string shown;
        const OutputTarget target{OutputTarget::BUFFER, nullptr, &shown};
        fits = DisplayVariable(target, value, 1, Geometry.panel_columns * SLOT_WIDTH - 3, std::int64_t(text.size()),
                               false) >= 0;
        text += shown;
    } else {
        text += AtomText(value);
    }
    ScreenBuffer* s = ConsoleState.trace_screen;
    const int line = SlotLine(place), column = SlotColumn(place);
    const std::size_t room = std::size_t(width) * SLOT_WIDTH;
    text.resize(std::min(text.size(), room));
    console_fill(s, line, column, room, Cell{' ', TraceAttribute(PANEL)});
    console_write(s, line, column, text.data(), text.size(), TraceAttribute(PANEL));
    if (IsCharacterInteger(value) && text.size() < room) {
        const char c = value == ' ' ? char(SHOWN_BLANK) : char(value);
        console_write(s, line, column + int(text.size()), &c, 1, TraceAttribute(CHARACTER));
    }
    if (full_screen && !fits) ShowFullScreen(v);
}

void EraseSymbol(const SymbolRecord* symbol) {
    for (int i = 0; i < int(VariableSlots.size()); ++i)
        if (VariableSlots[std::size_t(i)].symbol == symbol) EraseSlot(i);
}

void RefreshPanel() {
    if (!TraceScreenShowing()) return;
    const SymbolRecord* routine = TracedRoutine();
    for (int i = 0; i < int(VariableSlots.size()); ++i) {
        SymbolRecord* s = VariableSlots[std::size_t(i)].symbol;
        if (!s || (i > 0 && VariableSlots[std::size_t(i - 1)].symbol == s)) continue;
        if (Visible(s, routine))
            DisplayVar(s, false);
        else
            EraseSymbol(s);
    }
    for (SymbolRecord* p = routine->next; is_private(p) && AnySlotEmpty(); p = p->next)
        if (symbol_value(*p) != NO_VALUE && !Shown(p)) DisplayVar(p, false);
}

void VariablePrompt() {
    ScreenBuffer* s = ConsoleState.trace_screen;
    const int line = PromptLine();
    const unsigned char attribute = TraceAttribute(PROMPT);
    std::string prompt = msg::Prompt.chosen();
    prompt.resize(std::max(prompt.size(), std::size_t(std::max(0, Geometry.columns - 14))), ' ');
    console_write(s, line, 0, prompt.data(), prompt.size(), attribute);
    const std::string typed = ReadAnswer(line, attribute);
    const std::string name = Trimmed(typed);
    if (name.empty()) {
        console_fill(s, line, 0, std::size_t(Geometry.columns), Cell{' ', TraceAttribute(PANEL)});
        return;
    }
    const int file = Lines.line(TraceState.current_line).file_number;
    SymbolRecord* found = look_up_name(TracedRoutine(), Symbols.count, name, file);
    if (found && found->token == TK_VARIABLE) return DisplayVar(found, true);
    const char* text = msg::NotDefined.chosen();
    console_write(s, line, int(typed.size()) + NOT_DEFINED_GAP, text, std::strlen(text), attribute);
}
