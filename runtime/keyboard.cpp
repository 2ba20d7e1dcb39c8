// Keyboard input: terminal key sequences become PC key codes, the line
// editor serves standard input, and the interrupt key ends or is counted.
//
// The terminal sends a character as its UTF-8 bytes (converted back to
// code page 866) and a special key as an escape sequence; the sequences
// come from the terminal's terminfo entry, with the common ones of the
// ANSI cursor and editing keys added, and each maps to 256 + the key's PC
// scan code.
#include "runtime/keyboard.h"

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "platform/host_text.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/machine_arguments.h"

LineInputRecord LineInputBuffer{};
BreakControlRecord BreakControl{1, 0, 0};
void (*EndRunOnBreak)(int code) = [](int code) { std::exit(code); };
bool TracerActive = false;

namespace {

constexpr int IGNORED = -2;       // a key that gives no code
constexpr int FOLLOW_MS = 50;     // the longest gap inside one key's bytes
constexpr int TRACE_POLL_MS = 8000;
constexpr unsigned BREAK_GRACE_SECONDS = 1;  // for the run to reach a key read or an output

struct KeyRow {
    const char* capability;  // terminfo name
    int scan;
};
// F1..F12, then with Shift (kf13..) and Ctrl (kf25..), the cursor block,
// the editing keys, keypad Enter, Shift+Tab and the Ctrl+cursor keys.
constexpr KeyRow TerminfoKeys[] = {
    {"kf1", 59},     {"kf2", 60},     {"kf3", 61},     {"kf4", 62},    {"kf5", 63},    {"kf6", 64},
    {"kf7", 65},     {"kf8", 66},     {"kf9", 67},     {"kf10", 68},   {"kf11", 133},  {"kf12", 134},
    {"kf13", 84},    {"kf14", 85},    {"kf15", 86},    {"kf16", 87},   {"kf17", 88},   {"kf18", 89},
    {"kf19", 90},    {"kf20", 91},    {"kf21", 92},    {"kf22", 93},   {"kf23", 135},  {"kf24", 136},
    {"kf25", 94},    {"kf26", 95},    {"kf27", 96},    {"kf28", 97},   {"kf29", 98},   {"kf30", 99},
    {"kf31", 100},   {"kf32", 101},   {"kf33", 102},   {"kf34", 103},  {"kf35", 137},  {"kf36", 138},
    {"khome", 71},   {"kcuu1", 72},   {"kpp", 73},     {"kcub1", 75},  {"kcuf1", 77},  {"kend", 79},
    {"kcud1", 80},   {"knp", 81},     {"kich1", 82},   {"kdch1", 83},  {"kent", 28},   {"kcbt", 15},
    {"kLFT5", 115},  {"kRIT5", 116},  {"kEND5", 117},  {"kNXT5", 118}, {"kHOM5", 119}, {"kPRV5", 132},
    {"kUP5", 141},   {"kDN5", 145},
};

struct FixedKey {
    const char* sequence;
    int scan;
};
// What terminals send for these keys whatever their entry says (cursor keys
// in both keypad modes, the VT220 editing keys).
constexpr FixedKey FixedKeys[] = {
    {"\x1b[A", 72},  {"\x1b[B", 80},  {"\x1b[C", 77},  {"\x1b[D", 75},  {"\x1b[H", 71},  {"\x1b[F", 79},
    {"\x1bOA", 72},  {"\x1bOB", 80},  {"\x1bOC", 77},  {"\x1bOD", 75},  {"\x1bOH", 71},  {"\x1bOF", 79},
    {"\x1b[1~", 71}, {"\x1b[2~", 82}, {"\x1b[3~", 83}, {"\x1b[4~", 79}, {"\x1b[5~", 73}, {"\x1b[6~", 81},
    {"\x1bOP", 59},  {"\x1bOQ", 60},  {"\x1bOR", 61},  {"\x1bOS", 62},  {"\x1bOM", 28},  {"\x1b[Z", 15},
};

struct KeySequence {
    std::string bytes;
    int code;
};

// The sequences of the console's terminal, built at the first key.
const std::vector<KeySequence>& KeySequences() {
    static std::vector<KeySequence> table;
    static bool built = false;
    if (built) return table;
    built = true;
    auto add = [](const char* bytes, int scan) {
        if (!bytes || bytes[0] != '\x1b') return;
        for (const KeySequence& k : table)
            if (k.bytes == bytes) return;
        table.push_back({bytes, 256 + scan});
    };
    for (const KeyRow& row : TerminfoKeys) add(console_capability(row.capability), row.scan);
    for (const FixedKey& row : FixedKeys) add(row.sequence, row.scan);
    return table;
}

// The key an escape byte starts: a known sequence, an unknown control
// sequence (ignored whole), or the Escape key itself.
int EscapeKey() {
    const std::vector<KeySequence>& table = KeySequences();
    std::string got = "\x1b";
    for (;;) {
        bool longer = false;
        for (const KeySequence& k : table) {
            if (k.bytes == got) return k.code;
            if (k.bytes.size() > got.size() && k.bytes.compare(0, got.size(), got) == 0) longer = true;
        }
        if (!longer) break;
        int b = console_read_byte(FOLLOW_MS);
        if (b < 0) break;
        got += char(b);
    }
    if (got.size() == 1) return 27;
    // An unknown sequence of the CSI or SS3 kind is dropped up to its final byte.
    if (got[1] == '[' || got[1] == 'O') {
        auto ends = [&](char c) { return got[1] == 'O' || (c >= 0x40 && c <= 0x7E); };
        bool ended = got.size() > 2 && ends(got.back());
        while (!ended) {
            int b = console_read_byte(FOLLOW_MS);
            if (b < 0) break;
            ended = ends(char(b));
        }
        return IGNORED;
    }
    console_unread(got.substr(1));
    return 27;
}

// The code page 866 byte of a UTF-8 character that starts with `first`.
int Utf8Key(int first) {
    unsigned char bytes[4] = {static_cast<unsigned char>(first)};
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    for (std::size_t i = 1; i < length; ++i) {
        int b = console_read_byte(FOLLOW_MS);
        if (b < 0) return IGNORED;
        bytes[i] = static_cast<unsigned char>(b);
    }
    int byte = -1;
    if (cp866::decode_to_cp866(bytes, length, byte) != length) return IGNORED;
    return byte > 0 ? byte : IGNORED;
}

// The code of the key whose first byte is `b`.
int DecodeKey(int b) {
    if (console_device() == ConsoleDevice::STREAMS) return b;  // a byte of standard input as it is
    if (b == '\n') return KEY_ENTER;     // the terminal turns Enter's carriage return into a line feed
    if (b == 0x1B) return EscapeKey();
    if (b == 0x7F) return KEY_BACKSPACE;  // the Backspace key of most terminals
    if (b == 0) return IGNORED;
    if (b >= 0xC0 && console_utf8()) return Utf8Key(b);
    return b;
}

// A key within `timeout_ms` (for ever when negative), or NO_KEY.
int ReadKeyWithin(int timeout_ms) {
    EnsureConsole();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int left = -1;
        if (timeout_ms >= 0) {
            auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            left = rest.count() > 0 ? int(rest.count()) : 0;
        }
        ServiceBreak();
        int b = console_read_byte(left);
        if (b == CONSOLE_INTERRUPTED) continue;
        if (b < 0) return NO_KEY;
        int code = DecodeKey(b);
        if (code != IGNORED) return code;
    }
}

// Reads one line into LineInputBuffer, echoing it at the cursor.
void EditLine() {
    LineInputRecord& line = LineInputBuffer;
    line.length = 0;
    ScreenBuffer* s = ConsoleState.output;
    const int start = s->cursor_column + 1;
    int column = start;
    auto show = [&](char byte) {
        console_write(s, s->cursor_line, column - 1, &byte, 1, ConsoleState.attribute);
    };
    for (;;) {
        int key = ReadKey(true);
        if (key == NO_KEY) {
            // The terminal is gone: the line ends as an end of file.
            if (line.length < int(sizeof line.text)) line.text[line.length++] = char(KEY_CTRL_Z);
            break;
        }
        if (key == KEY_ENTER || key == '\n' || key == KEY_KEYPAD_ENTER) break;
        if (key == KEY_CTRL_D && line.length == 0) {
            // At the start of a line it ends the input, as Ctrl+Z and Enter do.
            line.text[line.length++] = char(KEY_CTRL_Z);
            break;
        }
        if (key == KEY_BACKSPACE || key == KEY_LEFT) {
            if (column <= start) continue;
            --column;
            show(' ');
            console_set_cursor(s, s->cursor_line, column - 1);
            line.length = column - start;
        } else if (key >= KEY_CTRL_Z && key <= 255) {
            // One screen line: typing stops at the terminal's last column.
            if (column >= s->columns || line.length >= int(sizeof line.text) - 1) continue;
            show(char(key));
            line.text[line.length++] = char(key);
            ++column;
            console_set_cursor(s, s->cursor_line, column - 1);
        }
        console_flush();
    }
    line.next = 0;
    line.pending = true;
}

// The immediate end's last words, on its own thread while the program's
// thread waits in the handler: the terminal back, then every buffer written out.
void LastWords() {
    console_restore_now();
    WriteOutFilesAtOnce();
}

void EndAtOnce() { EndFromSignal(1); }

// The handler of the interrupt signal.
void InterruptKey(int) {
    if (!BreakControl.break_ends_run) {
        __atomic_fetch_add(&BreakControl.interrupt_count, 1, __ATOMIC_SEQ_CST);
        return;
    }
    if (BreakControl.break_pending) EndAtOnce();
    BreakControl.break_pending = 1;
    SetAlarm(BREAK_GRACE_SECONDS);
}

// The grace time after the interrupt key is over.
void BreakGraceOver(int) {
    if (BreakControl.break_pending) EndAtOnce();
}

}  // namespace

int ReadKey(bool wait) { return ReadKeyWithin(wait ? -1 : 0); }

object get_key() {
    EnsureConsole();
    ShowMainScreen();
    int key = ReadKey(false);
    if (key == NO_KEY && TracerActive) key = ReadKeyWithin(TRACE_POLL_MS);
    return key;
}

object rt_get_key() { return get_key(); }

int ReadConsoleChar() {
    EnsureConsole();
    if (!ConsoleState.stdin_is_console) {
        std::fflush(stdout);
        int c;
        do c = read_host_char(stdin);
        while (c == '\r');
        return c == EOF || c == KEY_CTRL_Z ? -1 : c;
    }
    LineInputRecord& line = LineInputBuffer;
    if (!line.pending) EditLine();
    if (line.next < line.length) {
        unsigned char c = static_cast<unsigned char>(line.text[line.next++]);
        return c == KEY_CTRL_Z ? -1 : c;
    }
    line.pending = false;
    line.length = 0;
    ConsoleState.column = 1;
    return '\n';
}

bool StdinIsConsole() {
    EnsureConsole();
    return ConsoleState.stdin_is_console;
}

void WaitForEnter() {
    int c;
    do c = ReadConsoleChar();
    while (c != '\n' && c != -1);
}

void InstallInterruptKey() {
    InstallInterruptHandlers(InterruptKey, BreakGraceOver);
    InstallImmediateEnd(LastWords);
}

void ServiceBreak() {
    if (!BreakControl.break_pending || BreakControl.run_ending || ImmediateEndHeld()) return;
    SetAlarm(0);
    BreakControl.break_pending = 0;
    EndRunOnBreak(1);
}

// ---- machine codes ------------------------------------------------------------------

object machine_wait_key(object) {
    EnsureConsole();
    ShowMainScreen();
    return ReadKey(true);
}

object machine_allow_break(object flag) {
    BreakControl.break_ends_run = MachineInteger(flag) != 0;
    return 1;
}

object machine_check_break(object) {
    return __atomic_exchange_n(&BreakControl.interrupt_count, 0, __ATOMIC_SEQ_CST);
}
