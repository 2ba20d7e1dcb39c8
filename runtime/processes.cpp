// Processes, environment and time: the clock and the calendar, sleeping,
// environment variables, running commands and programs, and the program's
// own command line.
#include "runtime/processes.h"

#include <string>
#include <vector>

#include "executor/executor.h"
#include "objects/failure.h"
#include "platform/command_line.h"
#include "platform/c_library.h"
#include "platform/cp866.h"
#include "platform/host_text.h"
#include "platform/processes.h"
#include "platform/terminal.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/keyboard.h"
#include "runtime/machine.h"

namespace {

namespace msg {
constexpr MessagePair GetenvName{"argument to getenv must be a sequence",
                                 "аргумент функции getenv() должен быть типа ряд"_cp866};
constexpr MessagePair SystemCommand{"first argument of system() must be a sequence",
                                    "первый аргумент system() должен быть типа ряд"_cp866};
constexpr MessagePair SystemMode{"second argument of system() must be an atom",
                                 "второй аргумент system() должен быть атомом"_cp866};
constexpr MessagePair SystemTooLong{"system() command is too long", "команда system() слишком длинная"_cp866};
constexpr MessagePair SystemExecCommand{"first argument of system_exec() must be a sequence",
                                        "первый аргумент system_exec() должен быть типа ряд"_cp866};
constexpr MessagePair SystemExecMode{"second argument of system_exec() must be an atom",
                                     "второй аргумент system_exec() должен быть атомом"_cp866};
}  // namespace msg

// The clock's start value, taken when the process is loaded.
const std::int64_t ClockStart = MonotonicMilliseconds() / 10;

// The start shared by system and system_exec: the main screen is shown,
// the command must be a sequence and the mode an atom (truncated toward
// zero). Returns the mode.
std::int32_t CheckCommand(object command, object mode, const MessagePair& not_sequence,
                          const MessagePair& mode_not_atom) {
    ShowMainScreen();
    if (!is_sequence(command)) ReportFailure(not_sequence);
    if (!is_atom(mode)) ReportFailure(mode_not_atom);
    return MachineInteger(mode);
}

// Runs a child process with the terminal in its own modes, then takes the
// terminal back; returns what `run` returns.
template <typename Run>
int WithTerminalGivenUp(Run run) {
    console_suspend();
    const int code = run();
    console_resume();
    return code;
}

// Mode 1 of system and system_exec: one key press after the command.
void WaitAfterCommand(std::int32_t mode) {
    if (mode == 1) ReadKey(true);
}

object StringSequence(const std::string& s) { return BytesToSequence(s.data(), s.size()); }

}  // namespace

std::int64_t ClockTicks() { return MonotonicMilliseconds() / 10 - ClockStart; }

object rt_time() { return new_double(double(ClockTicks()) / TICKS_PER_SECOND); }

object DateOf(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    const int fields[] = {local.tm_year,    local.tm_mon + 1, local.tm_mday,     local.tm_hour,
                          local.tm_min,     local.tm_sec,     local.tm_wday + 1, local.tm_yday + 1};
    SequenceBlock* date = new_sequence(8);
    for (int i = 0; i < 8; ++i) elements(date)[i + 1] = fields[i];
    return make_sequence(date);
}

object rt_date() { return DateOf(std::time(nullptr)); }

object machine_sleep(object seconds) {
    // A signal wakes the sleep: the interrupt key may have asked to end the
    // run, which happens here rather than after the whole wait.
    for (std::int64_t left = std::int64_t(MachineInteger(seconds)) * 1000; left > 0;) {
        left = SleepMilliseconds(left);
        if (left > 0) ServiceBreak();
    }
    return 1;
}

object rt_getenv(object name) {
    if (!is_sequence(name)) ReportFailure(msg::GetenvName);
    std::string bytes = CharacterString(name);
    // No variable has a NUL in its name; looking up the part before it
    // would answer for another variable.
    if (bytes.find('\0') != std::string::npos) return -1;
    // Names and values are the host's text.
    const char* value = EnvironmentValue(to_host_text(bytes).c_str());
    if (value == nullptr) return -1;
    const std::string text = from_host_text(value);
    return BytesToSequence(text.data(), text.size());
}

void rt_system(object command, object mode) {
    std::int32_t wait = CheckCommand(command, mode, msg::SystemCommand, msg::SystemMode);
    if (sequence_block(command)->length >= COMMAND_BUFFER_SIZE) ReportFailure(msg::SystemTooLong);
    const std::string text = CharacterString(command);
    WithTerminalGivenUp([&] { return RunThroughShell(text.c_str()); });
    WaitAfterCommand(wait);
}

object rt_system_exec(object command, object mode) {
    std::int32_t wait = CheckCommand(command, mode, msg::SystemExecCommand, msg::SystemExecMode);
    if (sequence_block(command)->length >= COMMAND_BUFFER_SIZE) return -1;
    std::string text = CharacterString(command);
    int count;
    // The command's own first word is word 0: the split's leading entry is dropped.
    std::vector<char*> words = SplitCommandLine(text.data(), nullptr, count);
    const int code = WithTerminalGivenUp([&] { return RunProgram(words.data() + 1); });
    WaitAfterCommand(wait);
    return code;
}

object rt_command_line() {
    // Running: entries 1.. of CommandWords, then the name typed at the
    // prompt; before the executor runs: every entry.
    const bool running = ExecutingFlag;
    const std::size_t first = running && !CommandWords.empty() ? 1 : 0;
    const char* typed = running && Settings.typed_main_file != nullptr ? Settings.typed_main_file : "";
    const std::size_t count = CommandWords.size() - first + (*typed != '\0');
    SequenceBlock* line = new_sequence(std::int32_t(count));
    object* slot = elements(line) + 1;
    for (std::size_t i = first; i < CommandWords.size(); ++i) *slot++ = StringSequence(CommandWords[i]);
    if (*typed != '\0') *slot = new_string(typed);
    return make_sequence(line);
}
