// The console device on the Windows console.
//
// The main screen is the console's own screen buffer, its visible window
// from the line the window showed at the start; every other buffer is a
// console screen buffer of its own, made active while it is shown. Each
// change to the shown buffer is written at once with WriteConsoleOutputA;
// moves of lines are the console's own scrolling. The console runs in code
// page 866 for input and output, so cells hold the bytes as they are. Keys
// come from ReadConsoleInputA: a character as its byte, a special key (by
// its scan code, modifiers and the enhanced-key flag) as one of the key
// sequences that console_capability gives under its terminfo name. The code
// pages, modes, cursor and active buffer are put back at the end.
#include "platform/terminal.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console_device.h"
#include "platform/screen_cells.h"
#include "platform/screens.h"
#include "platform/windows/interrupt_event.h"

namespace {

// The special keys: scan code, modifiers (0 none, 1 Shift, 2 Ctrl) and
// whether the key is the enhanced one of its scan code, under the terminfo
// name the keyboard knows the key by.
struct SpecialKey {
    const char* capability;
    WORD scan;
    int modifiers;
    bool enhanced;
};
constexpr SpecialKey SpecialKeys[] = {
    {"kf1", 0x3B, 0, false},  {"kf2", 0x3C, 0, false},  {"kf3", 0x3D, 0, false},  {"kf4", 0x3E, 0, false},
    {"kf5", 0x3F, 0, false},  {"kf6", 0x40, 0, false},  {"kf7", 0x41, 0, false},  {"kf8", 0x42, 0, false},
    {"kf9", 0x43, 0, false},  {"kf10", 0x44, 0, false}, {"kf11", 0x57, 0, false}, {"kf12", 0x58, 0, false},
    {"kf13", 0x3B, 1, false}, {"kf14", 0x3C, 1, false}, {"kf15", 0x3D, 1, false}, {"kf16", 0x3E, 1, false},
    {"kf17", 0x3F, 1, false}, {"kf18", 0x40, 1, false}, {"kf19", 0x41, 1, false}, {"kf20", 0x42, 1, false},
    {"kf21", 0x43, 1, false}, {"kf22", 0x44, 1, false}, {"kf23", 0x57, 1, false}, {"kf24", 0x58, 1, false},
    {"kf25", 0x3B, 2, false}, {"kf26", 0x3C, 2, false}, {"kf27", 0x3D, 2, false}, {"kf28", 0x3E, 2, false},
    {"kf29", 0x3F, 2, false}, {"kf30", 0x40, 2, false}, {"kf31", 0x41, 2, false}, {"kf32", 0x42, 2, false},
    {"kf33", 0x43, 2, false}, {"kf34", 0x44, 2, false}, {"kf35", 0x57, 2, false}, {"kf36", 0x58, 2, false},
    {"khome", 0x47, 0, false}, {"kcuu1", 0x48, 0, false}, {"kpp", 0x49, 0, false},  {"kcub1", 0x4B, 0, false},
    {"kcuf1", 0x4D, 0, false}, {"kend", 0x4F, 0, false},  {"kcud1", 0x50, 0, false}, {"knp", 0x51, 0, false},
    {"kich1", 0x52, 0, false}, {"kdch1", 0x53, 0, false}, {"kent", 0x1C, 0, true},   {"kcbt", 0x0F, 1, false},
    {"kLFT5", 0x4B, 2, false}, {"kRIT5", 0x4D, 2, false}, {"kEND5", 0x4F, 2, false}, {"kNXT5", 0x51, 2, false},
    {"kHOM5", 0x47, 2, false}, {"kPRV5", 0x49, 2, false}, {"kUP5", 0x48, 2, false},  {"kDN5", 0x50, 2, false},
};
constexpr std::size_t SPECIAL_KEY_COUNT = sizeof SpecialKeys / sizeof SpecialKeys[0];

// The sequence of special key i: ESC [ i V, a control sequence no keyboard sends.
std::string KeySequence(std::size_t i) { return "\x1b[" + std::to_string(i) + "V"; }

struct Console {
    HANDLE output = INVALID_HANDLE_VALUE;  // the console's own screen buffer
    HANDLE input = INVALID_HANDLE_VALUE;
    DWORD output_mode = 0, input_mode = 0;
    UINT output_page = 0, input_page = 0;
    CONSOLE_CURSOR_INFO cursor{};
    int origin = 0;  // the buffer line of the main screen's line 0
    bool engaged = false;    // modes and code pages need putting back
    bool key_modes = false;  // input is in the mode for reading keys
    bool shape_set = false;
    std::vector<HANDLE> handles;  // the console buffer of each screen, grown as they are shown
    std::string unread;
    std::vector<std::string> sequences;  // of each special key
};
Console C;

bool IsConsole(HANDLE h) {
    DWORD mode;
    return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

std::size_t IndexOf(const ScreenBuffer* s) {
    for (std::size_t i = 0; i < Screens.all.size(); ++i)
        if (Screens.all[i].get() == s) return i;
    return 0;
}

bool IsMain(const ScreenBuffer* s) { return !Screens.all.empty() && s == Screens.all.front().get(); }

// The console buffer behind a screen, made when it is first shown.
HANDLE HandleOf(const ScreenBuffer* s) {
    std::size_t i = IndexOf(s);
    if (i >= C.handles.size()) C.handles.resize(i + 1, INVALID_HANDLE_VALUE);
    if (C.handles[i] == INVALID_HANDLE_VALUE) {
        HANDLE h = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
        if (h == INVALID_HANDLE_VALUE) return C.output;
        SetConsoleScreenBufferSize(h, COORD{SHORT(s->columns), SHORT(s->rows)});
        C.handles[i] = h;
    }
    return C.handles[i];
}

int Origin(const ScreenBuffer* s) { return IsMain(s) ? C.origin : 0; }

bool Drawn(const ScreenBuffer* s) { return Device.device == ConsoleDevice::TERMINAL && s == Screens.shown; }

// Writes lines first..last, columns column..column+n-1 of the shadow to the console.
void DrawBlock(ScreenBuffer* s, int first, int last, int column, int n) {
    if (!Drawn(s) || n <= 0 || first > last) return;
    std::vector<CHAR_INFO> cells(std::size_t(last - first + 1) * std::size_t(n));
    for (int line = first; line <= last; ++line) {
        const Cell* from = s->row(line) + column;
        CHAR_INFO* to = cells.data() + std::size_t(line - first) * std::size_t(n);
        for (int i = 0; i < n; ++i) {
            to[i].Char.AsciiChar = char(from[i].byte);
            to[i].Attributes = from[i].attribute;
        }
    }
    const int origin = Origin(s);
    SMALL_RECT area{SHORT(column), SHORT(origin + first), SHORT(column + n - 1), SHORT(origin + last)};
    WriteConsoleOutputA(HandleOf(s), cells.data(), COORD{SHORT(n), SHORT(last - first + 1)}, COORD{0, 0}, &area);
}

void Draw(ScreenBuffer* s, int line, int column, int n) { DrawBlock(s, line, line, column, n); }

void ApplyCursorShape(const ScreenBuffer* s) {
    if (!Drawn(s) || !C.shape_set) return;
    CONSOLE_CURSOR_INFO info{DWORD(std::clamp(s->cursor_percent, 1, 100)), s->cursor_visible};
    SetConsoleCursorInfo(HandleOf(s), &info);
}

// The visible window of the console's buffer.
bool WindowOf(HANDLE h, int& top, int& rows, int& columns, COORD& cursor) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(h, &info)) return false;
    top = info.srWindow.Top;
    rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    columns = info.dwSize.X;
    cursor = info.dwCursorPosition;
    return rows > 0 && columns > 0;
}

// The console's cells under the main screen, read into its shadow.
void ReadMainScreen(ScreenBuffer* s) {
    std::vector<CHAR_INFO> cells(s->cells.size());
    SMALL_RECT area{0, SHORT(C.origin), SHORT(s->columns - 1), SHORT(C.origin + s->rows - 1)};
    if (!ReadConsoleOutputA(C.output, cells.data(), COORD{SHORT(s->columns), SHORT(s->rows)}, COORD{0, 0}, &area))
        return;
    for (std::size_t i = 0; i < cells.size(); ++i)
        s->cells[i] = Cell{static_cast<unsigned char>(cells[i].Char.AsciiChar),
                           static_cast<unsigned char>(cells[i].Attributes & 0xFF)};
}

void SetKeyModes() {
    // Ctrl+C stays the interrupt key (processed input); no line editing, no echo.
    SetConsoleMode(C.input, ENABLE_PROCESSED_INPUT);
    C.key_modes = true;
}

void Engage() {
    C.output_page = GetConsoleOutputCP();
    C.input_page = GetConsoleCP();
    SetConsoleOutputCP(866);
    SetConsoleCP(866);
    C.engaged = true;
}

bool OpenConsole() {
    Device.stdout_terminal = IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
    Device.stdin_terminal = IsConsole(GetStdHandle(STD_INPUT_HANDLE));
    Device.stderr_terminal = IsConsole(GetStdHandle(STD_ERROR_HANDLE));
    if (!Device.stdout_terminal && !Device.stdin_terminal && !Device.stderr_terminal) return false;
    constexpr DWORD access = GENERIC_READ | GENERIC_WRITE, share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    C.output = CreateFileA("CONOUT$", access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    C.input = CreateFileA("CONIN$", access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (!IsConsole(C.output) || !IsConsole(C.input)) {
        if (C.output != INVALID_HANDLE_VALUE) CloseHandle(C.output);
        if (C.input != INVALID_HANDLE_VALUE) CloseHandle(C.input);
        C.output = C.input = INVALID_HANDLE_VALUE;
        return false;
    }
    GetConsoleMode(C.output, &C.output_mode);
    GetConsoleMode(C.input, &C.input_mode);
    GetConsoleCursorInfo(C.output, &C.cursor);
    Engage();
    static bool registered = false;
    if (!registered) std::atexit(console_restore_now);
    registered = true;
    return true;
}

// The key sequence or character byte of a key-down event, put in front of
// the unread bytes; false for a key that gives neither (a modifier alone).
bool QueueKey(const KEY_EVENT_RECORD& key) {
    const DWORD state = key.dwControlKeyState;
    const int modifiers = state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED) ? 2 : state & SHIFT_PRESSED ? 1 : 0;
    const bool enhanced = (state & ENHANCED_KEY) != 0;
    const unsigned char byte = static_cast<unsigned char>(key.uChar.AsciiChar);
    const bool plain_character = byte != 0 && !enhanced && !(key.wVirtualScanCode == 0x0F && modifiers == 1);
    if (!plain_character) {
        for (std::size_t i = 0; i < SPECIAL_KEY_COUNT; ++i) {
            const SpecialKey& k = SpecialKeys[i];
            if (k.scan == key.wVirtualScanCode && k.modifiers == modifiers && (!k.enhanced || enhanced)) {
                C.unread += C.sequences[i];
                return true;
            }
        }
    }
    if (byte == 0) return false;
    C.unread += char(byte);
    return true;
}

int TakeUnread() {
    unsigned char b = static_cast<unsigned char>(C.unread.front());
    C.unread.erase(0, 1);
    return b;
}

// Milliseconds left until `deadline`, INFINITE for a wait for ever.
DWORD Left(bool forever, ULONGLONG deadline) {
    if (forever) return INFINITE;
    ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : DWORD(deadline - now);
}

int ReadConsoleByte(int timeout_ms) {
    if (!C.key_modes) SetKeyModes();
    console_flush();
    const bool forever = timeout_ms < 0;
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(forever ? 0 : timeout_ms);
    ResetEvent(InterruptEvent());
    HANDLE waits[] = {C.input, InterruptEvent()};
    for (;;) {
        DWORD got = WaitForMultipleObjects(2, waits, FALSE, Left(forever, deadline));
        if (got == WAIT_OBJECT_0 + 1) return CONSOLE_INTERRUPTED;
        if (got != WAIT_OBJECT_0) return got == WAIT_TIMEOUT ? CONSOLE_NO_BYTE : CONSOLE_END_OF_INPUT;
        INPUT_RECORD record;
        DWORD read = 0;
        if (!ReadConsoleInputA(C.input, &record, 1, &read) || read != 1) return CONSOLE_END_OF_INPUT;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown && QueueKey(record.Event.KeyEvent))
            return TakeUnread();
    }
}

// Standard input that is not the console: a pipe is asked how much it
// holds, anything else is always ready.
int ReadStreamByte(int timeout_ms) {
    std::fflush(stdout);
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const bool buffered = stdin->_cnt > 0;
    if (!buffered && timeout_ms >= 0 && GetFileType(in) == FILE_TYPE_PIPE) {
        const ULONGLONG deadline = GetTickCount64() + ULONGLONG(timeout_ms);
        for (;;) {
            DWORD available = 0;
            if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr) || available > 0) break;
            DWORD left = Left(false, deadline);
            if (left == 0) return CONSOLE_NO_BYTE;
            if (WaitForSingleObject(InterruptEvent(), std::min<DWORD>(left, 10)) == WAIT_OBJECT_0)
                return CONSOLE_INTERRUPTED;
        }
    }
    int c = std::getc(stdin);
    return c == EOF ? CONSOLE_END_OF_INPUT : c;
}

}  // namespace

// ---- opening and closing ---------------------------------------------------------------

ConsoleDevice console_open() {
    if (Device.device != ConsoleDevice::CLOSED) return Device.device;
    for (std::size_t i = 0; i < SPECIAL_KEY_COUNT; ++i) C.sequences.push_back(KeySequence(i));
    int rows = 25, columns = 80, top = 0;
    COORD cursor{0, 0};
    Device.device = OpenConsole() && WindowOf(C.output, top, rows, columns, cursor) ? ConsoleDevice::TERMINAL
                                                                                   : ConsoleDevice::STREAMS;
    ScreenBuffer* main = NewScreen(rows, columns);
    C.handles.assign(1, C.output);
    Screens.shown = main;
    if (Device.device == ConsoleDevice::TERMINAL) {
        C.origin = top;
        ReadMainScreen(main);
        main->cursor_line = std::clamp(cursor.Y - top, 0, rows - 1);
        main->cursor_column = std::clamp<int>(cursor.X, 0, columns - 1);
    }
    return Device.device;
}

void console_open_detached(int rows, int columns) {
    console_close();
    Device.device = ConsoleDevice::DETACHED;
    Screens.shown = NewScreen(rows, columns);
}

void console_close() {
    if (Device.device == ConsoleDevice::TERMINAL) {
        console_suspend();  // the main screen shown, the console's modes back
        for (std::size_t i = 1; i < C.handles.size(); ++i)
            if (C.handles[i] != INVALID_HANDLE_VALUE) CloseHandle(C.handles[i]);
        CloseHandle(C.output);
        CloseHandle(C.input);
        C.output = C.input = INVALID_HANDLE_VALUE;
    }
    DropScreens();
    C.handles.clear();
    C.sequences.clear();
    C.unread.clear();
    Device.device = ConsoleDevice::CLOSED;
}

bool console_terminal_size(int& rows, int& columns) {
    int top;
    COORD cursor;
    rows = 25;
    columns = 80;
    return Device.device == ConsoleDevice::TERMINAL && WindowOf(C.output, top, rows, columns, cursor);
}

void console_restore_now() {
    if (!C.engaged) return;
    C.engaged = false;
    SetConsoleActiveScreenBuffer(C.output);
    if (C.shape_set) SetConsoleCursorInfo(C.output, &C.cursor);
    SetConsoleMode(C.input, C.input_mode);
    SetConsoleMode(C.output, C.output_mode);
    C.key_modes = false;
    SetConsoleOutputCP(C.output_page);
    SetConsoleCP(C.input_page);
}

void console_resume() {
    if (Device.device != ConsoleDevice::TERMINAL || C.engaged) return;
    Engage();
    // The child's output is on the screen now; the shadow follows it.
    ScreenBuffer* main = Screens.all.front().get();
    int top, rows, columns;
    COORD cursor;
    if (WindowOf(C.output, top, rows, columns, cursor)) {
        C.origin = top;
        ReadMainScreen(main);
        main->cursor_line = std::clamp(cursor.Y - top, 0, main->rows - 1);
        main->cursor_column = std::clamp<int>(cursor.X, 0, main->columns - 1);
    }
    ApplyCursorShape(main);
    console_flush();
}

// ---- screens -------------------------------------------------------------------------

void ShowCells(ScreenBuffer* s, int line, int column, int n) { Draw(s, line, column, n); }

void ShowScreen(ScreenBuffer* screen) {
    SetConsoleActiveScreenBuffer(HandleOf(screen));
    if (!IsMain(screen)) DrawBlock(screen, 0, screen->rows - 1, 0, screen->columns);
    ApplyCursorShape(screen);
}

void console_scroll(ScreenBuffer* s, int top, int bottom, int amount, unsigned char attribute) {
    if (!ScrollCells(s, top, bottom, amount, attribute) || !Drawn(s)) return;
    const int origin = Origin(s);
    SMALL_RECT lines{0, SHORT(origin + top), SHORT(s->columns - 1), SHORT(origin + bottom)};
    CHAR_INFO blank;
    blank.Char.AsciiChar = ' ';
    blank.Attributes = attribute;
    ScrollConsoleScreenBufferA(HandleOf(s), &lines, &lines, COORD{0, SHORT(origin + top - amount)}, &blank);
}

void console_set_cursor_shape(ScreenBuffer* s, bool visible, int percent) {
    s->cursor_visible = visible;
    s->cursor_percent = percent;
    C.shape_set = true;  // the console's own shape comes back at the end
    ApplyCursorShape(s);
}

// The screens keep the size the window had at the start.
bool console_follow_resize() { return false; }

void console_echo_text(const char* bytes, std::size_t n) {
    if (Device.device == ConsoleDevice::STREAMS || Device.device == ConsoleDevice::DETACHED)
        std::fwrite(bytes, 1, n, stderr);
}

void console_flush() {
    if (Device.device != ConsoleDevice::TERMINAL || !Screens.shown) return;
    SetConsoleCursorPosition(HandleOf(Screens.shown),
                             COORD{SHORT(Screens.shown->cursor_column), SHORT(Origin(Screens.shown) + Screens.shown->cursor_line)});
}

// ---- key bytes ------------------------------------------------------------------------

int console_read_byte(int timeout_ms) {
    if (!C.unread.empty()) return TakeUnread();
    switch (Device.device) {
    case ConsoleDevice::TERMINAL: return ReadConsoleByte(timeout_ms);
    case ConsoleDevice::STREAMS: return ReadStreamByte(timeout_ms);
    default: return CONSOLE_END_OF_INPUT;
    }
}

void console_unread(const std::string& bytes) { C.unread.insert(0, bytes); }

// Console input arrives in code page 866, never as UTF-8.
bool console_utf8() { return false; }

const char* console_capability(const char* name) {
    for (std::size_t i = 0; i < SPECIAL_KEY_COUNT && i < C.sequences.size(); ++i)
        if (std::strcmp(SpecialKeys[i].capability, name) == 0) return C.sequences[i].c_str();
    return nullptr;
}
