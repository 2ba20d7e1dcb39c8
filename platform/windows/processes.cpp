// Processes, environment and clock on Windows.
#include "platform/processes.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/windows/interrupt_event.h"

std::int64_t MonotonicMilliseconds() { return std::int64_t(GetTickCount64()); }

std::int64_t SleepMilliseconds(std::int64_t milliseconds) {
    if (milliseconds <= 0) return 0;
    const std::int64_t end = MonotonicMilliseconds() + milliseconds;
    ResetEvent(InterruptEvent());  // only an interrupt during the sleep cuts it short
    if (WaitForSingleObject(InterruptEvent(), DWORD(milliseconds)) != WAIT_OBJECT_0) return 0;
    const std::int64_t left = end - MonotonicMilliseconds();
    return left > 0 ? left : 0;
}

const char* EnvironmentValue(const char* name) { return std::getenv(name); }

namespace {

// One word of a command line as the C run time splits it again: quoted when
// it holds a blank or a quote, with quotes and the backslashes before them
// escaped.
void AppendWord(std::string& line, const char* word) {
    if (!line.empty()) line += ' ';
    std::string w = word;
    if (!w.empty() && w.find_first_of(" \t\"") == std::string::npos) {
        line += w;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (char c : w) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

// Starts the command line (its program searched as CreateProcessA does) and
// waits for it; its exit code, or -1 when it cannot be started.
int StartAndWait(std::string line) {
    // The child shares our standard streams: what we wrote must come first.
    std::fflush(nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = DWORD(-1);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
}

}  // namespace

int RunThroughShell(const char* command) {
    const char* shell = EnvironmentValue("ComSpec");
    std::string line;
    AppendWord(line, shell != nullptr && *shell != '\0' ? shell : "CMD.EXE");
    // CMD.EXE takes the rest of its line after /C as the command, as typed.
    line += " /C ";
    line += command;
    return StartAndWait(line);
}

int RunProgram(char* const* words) {
    if (words[0] == nullptr) return -1;
    std::string line;
    for (char* const* w = words; *w; ++w) AppendWord(line, *w);
    return StartAndWait(line);
}
