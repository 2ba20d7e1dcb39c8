// The end of every run.
#include "runtime/exit.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "executor/executor.h"
#include "frontend/language.h"
#include "objects/failure.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/keyboard.h"

bool QuietExit = false;
bool RunEnding = false;
ExitHookTable ExitHooks{};

namespace {

constexpr MessagePair PressEnter{"\n\nPress Enter...\n", "\n\nНажмите Enter...\n"_cp866};

void to_stderr(const char* text) { WriteStream(stderr, text, std::char_traits<char>::length(text)); }

// Ends the process with `code` through the failure primitive's end of the
// process (which a fuzzer replaces to stay in the process); standard output
// that cannot be written out fails a run that would otherwise succeed.
[[noreturn]] void end_process(int code) {
    close_report_streams();
    EndProcess(FlushStandardOutput() || code != 0 ? code : 1);
}

}  // namespace

void ExitProgram(int code) {
    // A failure during the end of the run (a profile that cannot be written,
    // say) comes back here through the failure path: it only ends the process.
    if (RunEnding) end_process(code);
    // A report cut short by a second failure is closed as it stands.
    close_report_streams();
    // An interrupt not yet served ends the run as it asked, with code 1 and
    // every report file written (it comes back here).
    ServiceBreak();
    // What the program wrote reaches its files first: a write error there is
    // still the program's run-time error (it comes back here with code 1).
    FlushFiles();
    RunEnding = true;
    BreakControl.run_ending = true;
    ExecutingFlag = false;
    ShowMainScreen();
    bool warnings = Settings.warning_count > 0;
    if (warnings) {
        to_stderr("\n");
        for (std::int32_t i = 0; i < Settings.warning_count; ++i) to_stderr(Settings.warnings[i]);
    }
    bool profiled = Settings.time_profiling != 0 || Settings.count_profiling != 0;
    if (profiled && ExitHooks.write_profile) ExitHooks.write_profile();
    if (warnings || (code != 0 && !QuietExit)) {
        to_stderr(PressEnter.chosen());
        WaitForEnter();
    }
    // The terminal layer gives the terminal back its own modes as the process ends.
    if (ExitHooks.free_libraries) ExitHooks.free_libraries();
    end_process(code);
}

void ExitQuietly(int code) {
    QuietExit = true;
    ExitProgram(HostExitStatus(code));
}
