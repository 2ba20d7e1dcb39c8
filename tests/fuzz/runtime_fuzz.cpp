// Run-time fuzz target: the input becomes a valid program (program_writer.h),
// which is compiled and run to its end exactly as vnw runs a main file, with
// vnw's services, failure report and end of the run.
//
// Every run must end by its normal end, abort, a run-time report or the
// step budget: never a signal, a sanitizer report or an internal error, and
// exit code 1 only with a report file (or after abort or the budget). A
// program the writer made that does not compile is a finding too (of the
// writer or of the compiler).
//
// The program runs in a work directory of its own, which is the current
// directory while it runs (vn.err, vn.pro and the crash routines' reports
// go there), with a scratch folder for the files it opens; standard input is
// empty and standard output goes to out.txt. The object region is kept to
// REGION_BYTES, so a program that grows its data without end soon runs out
// of memory, which is one of the ends it may have.
//
// Two builds:
//  - VORLAN_FUZZ (tests/fuzz/run runtime): the libFuzzer target. The end of
//    the process throws RunEnd instead of exiting (FailureHandlers.end_process,
//    objects/failure.h), and every state a run leaves behind is put back
//    before the next one, so that one process runs program after program.
//    The executor's step budget (executor/api.h) ends a run that goes on
//    too long as an interrupt does.
//  - any other build: `runtime_fuzz_replay FILE|DIR...` runs each input in a
//    child process of its own and fails when one of them crashes or hangs;
//    without a step budget, a thread raises the interrupt flag after
//    REPLAY_MILLISECONDS (the CTest test fuzz/runtime_corpus replays
//    tests/fuzz/runtime_corpus this way). `runtime_fuzz_replay --program
//    FILE` prints the program written for FILE instead, the start of a
//    program test for a finding.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "compiler/handover_build.h"
#include "diagnostics/failure.h"
#include "diagnostics/report.h"
#include "driver/services.h"
#include "driver/startup.h"
#include "executor/services.h"
#include "executor/api.h"
#include "frontend/compile_errors.h"
#include "frontend/language.h"
#include "objects/allocator.h"
#include "objects/failure.h"
#include "platform/host.h"
#include "runtime/crash_controls.h"
#include "runtime/exit.h"
#include "runtime/files.h"
#include "runtime/keyboard.h"
#include "tests/fuzz/program_writer.h"
#include "tests/fuzz/replay_inputs.h"

namespace {

constexpr std::uint64_t REGION_BYTES = std::uint64_t(64) << 20;

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "runtime_fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

std::filesystem::path WorkDir;

// What start-up sets before compiling, and the work directory. The written
// programs never touch machine memory, so a processor fault is the run
// time's own: the machine-exception handlers, which would turn it into a
// report, are left out, and the fault reaches the sanitizer (or kills the
// replay's child). So are the interrupt key's handlers, which would take
// the alarm and the end signals from the fuzzer (its time limit, its stop).
void SetUp() {
    InstallFailureReport();
    InstallServices();
    Services.install_interrupt_handlers = [] {};
    limit_object_region(REGION_BYTES);
    init_allocator();
    InitFileTable();
    PlatformSettings.platform_name = MessageText(MsgPlatformName);
    char dir[] = "/tmp/vorlan_runtime_fuzz_XXXXXX";
    if (!mkdtemp(dir)) Finding("cannot make a work directory");
    WorkDir = dir;
    static const pid_t owner = getpid();
    std::atexit([] {
        if (getpid() == owner) std::filesystem::remove_all(WorkDir);
    });
    unsetenv("VLINC");
    if (!std::freopen("/dev/null", "r", stdin)) Finding("cannot read /dev/null");
}

// The state one run leaves behind, put back as it was before the first.
void ResetRunState() {
    ResetCompilerTables();  // releases the constants' values before their blocks go
    reset_allocator();
    ReleaseHandOver();
    reset_executor();
    ResetReport();
    InitFileTable();
    QuietExit = RunEnding = false;
    CrashMessage.clear();
    CrashRoutines.clear();
    BreakControl.break_ends_run = 1;
    BreakControl.interrupt_count = 0;
    BreakControl.break_pending = 0;
    BreakControl.run_ending = false;
    LineInputBuffer = {};
    for (const char* name : {"vn.err", "vn.pro", "vn_crash.err"}) std::filesystem::remove(WorkDir / name);
    // The scratch folder as every program finds it: a.txt to read, the folder sub.
    std::filesystem::remove_all(WorkDir / "scratch");
    std::filesystem::create_directories(WorkDir / "scratch" / "sub");
    std::ofstream(WorkDir / "scratch" / "a.txt", std::ios::binary) << "first line\r\nsecond\n\x1a after the end\n";
    // Standard output starts empty, so that out.txt stays small.
    if (!std::freopen((WorkDir / "out.txt").c_str(), "w", stdout)) Finding("cannot write out.txt");
}

// Compiles and runs the program of `data`; returns only through the end of
// the process (which the fuzzing build turns into RunEnd).
[[noreturn]] void Run(const std::uint8_t* data, std::size_t size) {
    const std::string program = WriteProgram(data, size, (WorkDir / "scratch").string());
    std::ofstream(WorkDir / "fuzz.vnw", std::ios::binary) << program;
    UiLanguage = size > 0 && data[0] & 0x80 ? 2 : 1;
    ResetCompilerTables();
    CompileProgram((WorkDir / "fuzz.vnw").string());
    if (ErrorCount != 0) Finding("compiled after a compile error");
    HandOverProgram();
}

}  // namespace

#ifdef VORLAN_FUZZ

namespace {

// The end of the process in the fuzzing build.
struct RunEnd {
    int code;
};

void ThrowRunEnd(int code) {
    std::fflush(nullptr);
    throw RunEnd{code};
}

constexpr std::int64_t STEP_BUDGET = 2000;

bool ReportWritten() {
    for (const char* name : {"vn.err", "vn_crash.err", "scratch/crash.err"})
        if (std::filesystem::exists(WorkDir / name)) return true;
    return false;
}

// The current directory of the fuzzer, which its own paths are relative to.
std::filesystem::path FuzzerDir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetUp();
    FuzzerDir = std::filesystem::current_path();
    FailureHandlers.end_process = ThrowRunEnd;
    EndRunOnBreak = ExitProgram;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::filesystem::current_path(WorkDir);
    ResetRunState();
    StepBudget = STEP_BUDGET;
    try {
        Run(data, size);
    } catch (const RunEnd& end) {
        std::filesystem::current_path(FuzzerDir);
        // A compile error of a written program ends here with vn.err.
        if (ErrorCount != 0) {
            std::ifstream error_file(WorkDir / "vn.err", std::ios::binary);
            Finding("the written program does not compile:\n" +
                    std::string{std::istreambuf_iterator<char>(error_file), {}});
        }
        if (end.code == 1 && !QuietExit && StepBudget > 0 && !ReportWritten())
            Finding("the run failed without a report");
        return 0;
    }
    Finding("the run came back without ending");
}

#else

namespace {

constexpr int REPLAY_MILLISECONDS = 100;
constexpr int REPLAY_LIMIT_SECONDS = 20;

// The child's end of the process: a compile error of the written program
// leaves the marker file "uncompiled" for the parent.
void EndReplay(int code) {
    if (ErrorCount != 0) std::ofstream(WorkDir / "uncompiled");
    std::fflush(nullptr);
    _exit(code);
}

// Runs one input in a child process; true when it ended by itself.
bool Replay(const std::filesystem::path& file) {
    std::filesystem::remove(WorkDir / "uncompiled");
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const std::string screen = (WorkDir / "screen.txt").string();
        if (!std::freopen(screen.c_str(), "w", stderr)) _exit(3);
        std::filesystem::current_path(WorkDir);
        ResetRunState();
        FailureHandlers.end_process = EndReplay;
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(REPLAY_MILLISECONDS));
            BreakControl.break_pending = 1;
        }).detach();
        Run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(REPLAY_LIMIT_SECONDS);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The program's own end: 0, abort's code, or 1 after a report or the interrupt.
    const bool uncompiled = std::filesystem::exists(WorkDir / "uncompiled");
    if (WIFEXITED(status) && !uncompiled) return true;
    std::cerr << file.string() << ": "
              << (uncompiled              ? std::string("the written program does not compile")
                  : WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                        : "exit code " + std::to_string(WEXITSTATUS(status)))
              << "\n"
              << std::ifstream(WorkDir / "screen.txt").rdbuf() << "\n";
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--program") {
        std::ifstream in(argv[2], std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        std::cout << WriteProgram(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), "scratch");
        return 0;
    }
    const std::vector<std::filesystem::path> files = InputFiles(argc, argv);
    SetUp();
    return ReplayEach(files, Replay);
}

#endif
