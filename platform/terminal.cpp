// The console device on the controlling terminal.
//
// The terminal keeps the program's output in its ordinary screen and
// scrollback: nothing here takes over the whole screen. Each change to the
// shown screen buffer is drawn at once into an output buffer (cursor
// address, colours, glyphs) that console_flush sends in one write. From
// the first key read on, the terminal's modes are changed only as far as
// key reading needs (no line discipline, no echo, Ctrl+Z, Ctrl+\ and Ctrl+S/Q
// delivered as keys, the interrupt key kept); they and the terminal's
// colours, cursor and keypad mode are put back at exit, on abort and on
// every fatal signal.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <term.h>
// term.h names capabilities as macros; these collide with ordinary words.
#undef columns
#undef lines
#undef cursor_visible

#include "platform/console_device.h"
#include "platform/cp866.h"
#include "platform/host_text.h"
#include "platform/screen_cells.h"
#include "platform/screens.h"

namespace {

// The glyphs a PC shows for the control bytes 0..31 (byte 0 is a blank).
constexpr char32_t ControlGlyphs[32] = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
};
constexpr char32_t DeleteGlyph = U'⌂';

// PC colour numbers (blue 1, green 2, red 4) as terminal colour numbers (red 1, green 2, blue 4).
constexpr int TerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Capabilities {
    const char* cup = nullptr;    // cursor address
    const char* sgr0 = nullptr;   // default colours
    const char* setaf = nullptr;  // foreground colour
    const char* setab = nullptr;  // background colour
    const char* bold = nullptr;
    const char* civis = nullptr;  // cursor hidden
    const char* cnorm = nullptr;  // cursor normal
    const char* ss = nullptr;     // cursor style (extended)
    const char* se = nullptr;     // cursor style reset (extended)
    const char* smcup = nullptr;  // alternate screen
    const char* rmcup = nullptr;
    const char* smkx = nullptr;   // keypad sends its own sequences
    const char* rmkx = nullptr;
    const char* u7 = nullptr;     // cursor position request
    int colours = 0;
    bool bce = false;             // erasing fills with the current background
};

struct Console {
    int fd = -1;
    termios saved{};
    bool utf8 = false;
    bool terminfo = false;
    Capabilities cap;
    std::string out;       // terminal output not sent yet
    std::string unread;    // input bytes given back
    int term_line = -1;    // where the terminal's cursor is; -1 unknown
    int term_column = -1;
    int term_attribute = -1;  // the colours the terminal draws in; -1 unknown
    bool term_cursor_visible = true;
    bool shape_set = false;  // the program chose a cursor shape
};
Console C;

// What the signal handlers write: kept in plain arrays, filled at open.
char LeaveAlternate[64];
char RestoreTail[192];
volatile std::sig_atomic_t Engaged = 0;   // the terminal's state needs putting back
volatile std::sig_atomic_t KeyModes = 0;  // its modes are the ones for reading keys
volatile std::sig_atomic_t Alternate = 0;
volatile std::sig_atomic_t SizeChanged = 0;
int SignalFd = -1;
termios SignalSaved;

// ---- output ------------------------------------------------------------------------

int AppendByte(int c) {
    C.out += char(c);
    return c;
}

void Put(const char* capability) {
    if (capability) tputs(capability, 1, AppendByte);
}

// How long a terminal that takes no output (non-blocking, its reader gone
// or stopped) is waited for before the rest of the output is dropped: a
// retry at once would spin for ever.
constexpr int OUTPUT_WAIT_MS = 1000;

void WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            pollfd ready{fd, POLLOUT, 0};
            if (errno == EAGAIN && poll(&ready, 1, OUTPUT_WAIT_MS) > 0 && (ready.revents & POLLOUT)) continue;
            return;
        }
        p += w;
        n -= std::size_t(w);
    }
}

void SendOutput() {
    if (!C.out.empty() && C.fd >= 0) WriteAll(C.fd, C.out.data(), C.out.size());
    C.out.clear();
}

void MoveTo(int line, int column) {
    if (line == C.term_line && column == C.term_column) return;
    Put(tiparm(C.cap.cup, line, column));
    C.term_line = line;
    C.term_column = column;
}

void UseAttribute(unsigned char a) {
    if (a == C.term_attribute) return;
    C.term_attribute = a;
    Put(C.cap.sgr0);
    if (a == DEFAULT_ATTRIBUTE || !C.cap.setaf || !C.cap.setab || C.cap.colours < 8) return;
    int fg = a & 0x0F, bg = (a >> 4) & 0x0F;
    if (C.cap.colours >= 16) {
        Put(tiparm(C.cap.setaf, TerminalColour[fg & 7] + (fg & 8)));
        Put(tiparm(C.cap.setab, TerminalColour[bg & 7] + (bg & 8)));
    } else {
        if (fg & 8) Put(C.cap.bold);
        Put(tiparm(C.cap.setaf, TerminalColour[fg & 7]));
        Put(tiparm(C.cap.setab, TerminalColour[bg & 7]));
    }
}

void PutGlyph(unsigned char byte) {
    if (!C.utf8) {
        C.out += byte < 0x20 || byte == 0x7F ? (byte == 0 ? ' ' : '?') : char(byte);
        return;
    }
    if (byte >= 0x20 && byte != 0x7F) {
        const cp866::Utf8Form& form = cp866::kUtf8Forms[byte];
        C.out.append(form.bytes, form.length);
        return;
    }
    char glyph[3];
    C.out.append(glyph, cp866::encode_utf8(byte < 0x20 ? ControlGlyphs[byte] : DeleteGlyph, glyph));
}

bool Drawn(const ScreenBuffer* s) { return Device.device == ConsoleDevice::TERMINAL && s == Screens.shown; }

// Draws n cells of one line of the shown screen from the shadow.
void Draw(ScreenBuffer* s, int line, int column, int n) {
    if (!Drawn(s) || n <= 0) return;
    MoveTo(line, column);
    const Cell* cell = s->row(line) + column;
    for (int i = 0; i < n; ++i) {
        UseAttribute(cell[i].attribute);
        PutGlyph(cell[i].byte);
    }
    // At the right edge the terminal may hold a pending wrap: position afresh.
    C.term_column = column + n >= s->columns ? -1 : column + n;
}

void DrawLines(ScreenBuffer* s, int first, int last) {
    for (int line = first; line <= last; ++line) Draw(s, line, 0, s->columns);
}

void ApplyCursorShape(const ScreenBuffer* s) {
    if (!Drawn(s)) return;
    if (s->cursor_visible != C.term_cursor_visible) {
        Put(s->cursor_visible ? C.cap.cnorm : C.cap.civis);
        C.term_cursor_visible = s->cursor_visible;
    }
    // 2 is a steady block, 4 a steady underline.
    if (C.cap.ss && C.shape_set) Put(tiparm(C.cap.ss, s->cursor_percent >= 50 ? 2 : 4));
}

// ---- the terminal's modes ------------------------------------------------------------

void CopyCapability(char* to, std::size_t size, std::size_t& at, const char* capability) {
    if (!capability) return;
    std::size_t n = std::strlen(capability);
    if (at + n + 1 > size) return;
    std::memcpy(to + at, capability, n);
    at += n;
    to[at] = '\0';
}

void PrepareRestoreTexts() {
    std::size_t at = 0;
    CopyCapability(LeaveAlternate, sizeof LeaveAlternate, at, C.cap.rmcup);
    at = 0;
    char tail[sizeof RestoreTail] = "";
    for (const char* capability : {C.cap.sgr0, C.shape_set ? C.cap.se : nullptr, C.cap.cnorm, C.cap.rmkx})
        CopyCapability(tail, sizeof tail, at, capability);
    std::memcpy(RestoreTail, tail, sizeof tail);
}

// Keys are read byte by byte without echo; Ctrl+Z, Ctrl+\ and Ctrl+S/Q
// arrive as keys, the interrupt key stays a signal. Enter still arrives as a line feed
// so that a plain line read of standard input ends at it.
termios KeyTermios() {
    termios raw = C.saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~tcflag_t(INLCR | IGNCR | IXON);
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// Taken at the first key read, so that line reads before it keep the
// terminal's own editing and echo.
void SetKeyModes() {
    termios raw = KeyTermios();
    tcsetattr(C.fd, TCSADRAIN, &raw);
    Put(C.cap.smkx);
    KeyModes = 1;
}

void FatalSignal(int sig) {
    int saved_errno = errno;
    console_restore_now();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    errno = saved_errno;
}

void WindowChanged(int) { SizeChanged = 1; }

void InstallSignalHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGPIPE}) {
        struct sigaction now{};
        sigaction(sig, nullptr, &now);
        // A handler someone installed before stays; later ones replace this.
        if (now.sa_handler != SIG_DFL || (now.sa_flags & SA_SIGINFO)) continue;
        struct sigaction act{};
        act.sa_handler = FatalSignal;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(sig, &act, nullptr);
    }
    struct sigaction act{};
    act.sa_handler = WindowChanged;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &act, nullptr);
    std::atexit([] {
        if (Device.device == ConsoleDevice::TERMINAL) console_flush();
        console_restore_now();
    });
}

// ---- sizes and the cursor position ----------------------------------------------------

void TerminalSize(int& rows, int& columns) {
    winsize w{};
    if (C.fd >= 0 && ioctl(C.fd, TIOCGWINSZ, &w) == 0 && w.ws_row > 0 && w.ws_col > 0) {
        rows = w.ws_row;
        columns = w.ws_col;
        return;
    }
    rows = C.terminfo && tigetnum("lines") > 0 ? tigetnum("lines") : 25;
    columns = C.terminfo && tigetnum("cols") > 0 ? tigetnum("cols") : 80;
}

// Whether this process is the terminal's foreground job: the terminal
// stops a background job that changes its modes.
bool Foreground() { return tcgetpgrp(C.fd) == getpgrp(); }

// Asks the terminal where its cursor is; bytes typed meanwhile are kept.
// A background job does not ask, so that one that only writes runs on.
bool QueryCursor(int& line, int& column) {
    if (!C.cap.u7 || !Foreground()) return false;
    if (!KeyModes) {
        termios raw = KeyTermios();
        tcsetattr(C.fd, TCSADRAIN, &raw);
    }
    Put(C.cap.u7);
    SendOutput();
    std::string reply, typed;
    for (int tries = 0; tries < 64; ++tries) {
        pollfd p{C.fd, POLLIN, 0};
        if (poll(&p, 1, 300) <= 0) break;
        char b;
        if (::read(C.fd, &b, 1) != 1) break;
        if (reply.empty() && b != '\x1b') {
            typed += b;
            continue;
        }
        reply += b;
        if (b == 'R') break;
    }
    if (!KeyModes) tcsetattr(C.fd, TCSADRAIN, &C.saved);
    C.unread += typed;
    int r = 0, c = 0;
    if (std::sscanf(reply.c_str(), "\x1b[%d;%dR", &r, &c) != 2) {
        C.unread += reply;
        return false;
    }
    line = r - 1;
    column = c - 1;
    return true;
}

bool LoadTerminfo(const char* type, int fd) {
    int error = 0;
    if (setupterm(type, fd, &error) != 0) return false;
    auto str = [](const char* name) -> const char* {
        char* s = tigetstr(name);
        return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
    };
    Capabilities& k = C.cap;
    k.cup = str("cup");
    k.sgr0 = str("sgr0");
    k.setaf = str("setaf");
    k.setab = str("setab");
    k.bold = str("bold");
    k.civis = str("civis");
    k.cnorm = str("cnorm");
    k.ss = str("Ss");
    k.se = str("Se");
    k.smcup = str("smcup");
    k.rmcup = str("rmcup");
    k.smkx = str("smkx");
    k.rmkx = str("rmkx");
    k.u7 = str("u7");
    k.colours = tigetnum("colors");
    k.bce = tigetflag("bce") > 0;
    C.terminfo = true;
    return true;
}


// Opens the terminal when there is one to talk to; false otherwise.
bool OpenTerminal() {
    if (!isatty(STDIN_FILENO) && !isatty(STDOUT_FILENO) && !isatty(STDERR_FILENO)) return false;
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    C.fd = fd;
    if (tcgetattr(fd, &C.saved) != 0 || !LoadTerminfo(nullptr, fd) || !C.cap.cup) {
        ::close(fd);
        C.fd = -1;
        return false;
    }
    SignalFd = fd;
    SignalSaved = C.saved;
    Device.stdout_terminal = isatty(STDOUT_FILENO);
    Device.stdin_terminal = isatty(STDIN_FILENO);
    Device.stderr_terminal = isatty(STDERR_FILENO);
    C.utf8 = host_text_utf8();
    PrepareRestoreTexts();
    InstallSignalHandlers();
    Engaged = 1;
    return true;
}

}  // namespace

// ---- opening and closing ---------------------------------------------------------------

ConsoleDevice console_open() {
    if (Device.device != ConsoleDevice::CLOSED) return Device.device;
    int rows = 25, columns = 80;
    if (OpenTerminal()) {
        Device.device = ConsoleDevice::TERMINAL;
        TerminalSize(rows, columns);
    } else {
        Device.device = ConsoleDevice::STREAMS;
    }
    ScreenBuffer* main = NewScreen(rows, columns);
    Screens.shown = main;
    if (Device.device == ConsoleDevice::TERMINAL) {
        int line, column;
        if (QueryCursor(line, column)) {
            main->cursor_line = std::clamp(line, 0, rows - 1);
            main->cursor_column = std::clamp(column, 0, columns - 1);
        } else {
            // Without an answer the bottom line is the safe guess: line feeds
            // there scroll, as they do wherever the cursor really is.
            main->cursor_line = rows - 1;
        }
        console_flush();
    }
    return Device.device;
}

void console_open_detached(int rows, int columns) {
    console_close();
    Device.device = ConsoleDevice::DETACHED;
    C.utf8 = true;
    if (!C.terminfo) LoadTerminfo("xterm-256color", STDERR_FILENO);
    Screens.shown = NewScreen(rows, columns);
}

void console_close() {
    if (Device.device == ConsoleDevice::TERMINAL) {
        console_suspend();  // the main screen shown, the terminal's modes back
        ::close(C.fd);
        C.fd = SignalFd = -1;
    }
    DropScreens();
    C.out.clear();
    C.unread.clear();
    C.term_line = C.term_column = C.term_attribute = -1;
    C.term_cursor_visible = true;
    Device.device = ConsoleDevice::CLOSED;
}

bool console_terminal_size(int& rows, int& columns) {
    TerminalSize(rows, columns);
    return Device.device == ConsoleDevice::TERMINAL;
}

void console_restore_now() {
    if (!Engaged || SignalFd < 0) return;
    Engaged = 0;
    if (Alternate) WriteAll(SignalFd, LeaveAlternate, std::strlen(LeaveAlternate));
    Alternate = 0;
    WriteAll(SignalFd, RestoreTail, std::strlen(RestoreTail));
    if (KeyModes) tcsetattr(SignalFd, TCSADRAIN, &SignalSaved);
    KeyModes = 0;
}

void console_resume() {
    if (Device.device != ConsoleDevice::TERMINAL || Engaged) return;
    Engaged = 1;
    C.term_line = C.term_column = C.term_attribute = -1;
    C.term_cursor_visible = true;
    // The child's output is on the screen now; the shadow follows the cursor.
    int line, column;
    ScreenBuffer* main = Screens.all.front().get();
    if (QueryCursor(line, column)) {
        main->cursor_line = std::clamp(line, 0, main->rows - 1);
        main->cursor_column = std::clamp(column, 0, main->columns - 1);
    }
    ApplyCursorShape(main);
    console_flush();
}

// ---- screens -------------------------------------------------------------------------

void ShowCells(ScreenBuffer* s, int line, int column, int n) { Draw(s, line, column, n); }

void ShowScreen(ScreenBuffer* screen) {
    C.term_line = C.term_column = C.term_attribute = -1;
    const bool main = screen == Screens.all.front().get();
    if (!main && !Alternate && C.cap.smcup) {
        Put(C.cap.smcup);
        Alternate = 1;
    } else if (main && Alternate) {
        Put(C.cap.rmcup);
        Alternate = 0;
        ApplyCursorShape(screen);
        return;  // the terminal puts its ordinary screen back itself
    }
    DrawLines(screen, 0, screen->rows - 1);
    ApplyCursorShape(screen);
}

void console_scroll(ScreenBuffer* s, int top, int bottom, int amount, unsigned char attribute) {
    if (!ScrollCells(s, top, bottom, amount, attribute) || !Drawn(s)) return;
    const bool whole_screen = top == 0 && bottom == s->rows - 1 && s == Screens.all.front().get();
    if (whole_screen && amount > 0) {
        // The terminal's own scrolling keeps the lines in its scrollback.
        int n = std::min(amount, s->rows);
        MoveTo(s->rows - 1, 0);
        UseAttribute(attribute);
        C.out.append(std::size_t(n), '\n');
        C.term_column = 0;
        if (!C.cap.bce && attribute != DEFAULT_ATTRIBUTE) DrawLines(s, s->rows - n, s->rows - 1);
        return;
    }
    DrawLines(s, top, bottom);
}

void console_set_cursor_shape(ScreenBuffer* s, bool visible, int percent) {
    s->cursor_visible = visible;
    s->cursor_percent = percent;
    if (!C.shape_set && Device.device == ConsoleDevice::TERMINAL) {
        C.shape_set = true;
        PrepareRestoreTexts();  // the terminal's own shape comes back at the end
    }
    ApplyCursorShape(s);
}

bool console_follow_resize() {
    if (!SizeChanged || Device.device != ConsoleDevice::TERMINAL) return false;
    SizeChanged = 0;
    int rows, columns;
    TerminalSize(rows, columns);
    ScreenBuffer* main = Screens.all.front().get();
    if (rows == main->rows && columns == main->columns) return false;
    ResizeScreens(rows, columns);
    C.term_line = C.term_column = -1;
    return true;
}

void console_echo_text(const char* bytes, std::size_t n) {
    if (Device.device == ConsoleDevice::STREAMS || Device.device == ConsoleDevice::DETACHED)
        write_host_text(stderr, bytes, n);
}

void console_flush() {
    if (Device.device != ConsoleDevice::TERMINAL || !Screens.shown) return;
    MoveTo(Screens.shown->cursor_line, Screens.shown->cursor_column);
    SendOutput();
}

// ---- key bytes ------------------------------------------------------------------------

int console_read_byte(int timeout_ms) {
    if (!C.unread.empty()) {
        unsigned char b = static_cast<unsigned char>(C.unread.front());
        C.unread.erase(0, 1);
        return b;
    }
    switch (Device.device) {
    case ConsoleDevice::TERMINAL: {
        if (!KeyModes) SetKeyModes();
        console_flush();
        for (;;) {
            pollfd p{C.fd, POLLIN, 0};
            int ready = poll(&p, 1, timeout_ms);
            if (ready < 0 && errno == EINTR) return CONSOLE_INTERRUPTED;
            if (ready == 0) return CONSOLE_NO_BYTE;
            unsigned char b;
            ssize_t got = ::read(C.fd, &b, 1);
            if (got == 1) return b;
            if (got < 0 && errno == EINTR) continue;
            return CONSOLE_END_OF_INPUT;
        }
    }
    case ConsoleDevice::STREAMS: {
        std::fflush(stdout);
        // Bytes already in the stream's buffer are pending even when the file
        // descriptor has nothing more to read (glibc's buffer pointers).
        bool buffered = stdin->_IO_read_ptr < stdin->_IO_read_end;
        if (!buffered) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            int ready = poll(&p, 1, timeout_ms);
            if (ready < 0 && errno == EINTR) return CONSOLE_INTERRUPTED;
            if (ready == 0) return CONSOLE_NO_BYTE;
            if (ready < 0 || (p.revents & POLLNVAL)) return CONSOLE_END_OF_INPUT;
        }
        int c = std::getc(stdin);
        return c == EOF ? CONSOLE_END_OF_INPUT : c;
    }
    default:
        return CONSOLE_END_OF_INPUT;
    }
}

void console_unread(const std::string& bytes) { C.unread.insert(0, bytes); }

bool console_utf8() { return C.utf8; }

const char* console_capability(const char* name) {
    if (!C.terminfo) return nullptr;
    char* s = tigetstr(name);
    return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
}
