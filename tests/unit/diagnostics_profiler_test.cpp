// The profile file from a line table made by hand (lines without a counter,
// counts that need more than the margin, counters past the signed range) and
// the machine-exception handler on every fault signal it takes, also when
// the fault is the exhausted main stack.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/crash_handling.h"
#include "diagnostics/profiler.h"
#include "executor/executor.h"
#include "frontend/language.h"
#include "platform/cp866.h"

namespace {

// The stored form of one line: a counter in front of the text when the line
// was read with profiling on.
struct StoredLine {
    std::string bytes;  // the NUL of the text included
    std::uint8_t options;

    StoredLine(const std::string& text, std::uint8_t options, std::uint32_t count = 0) : options(options) {
        if (options & (LINE_TIME_PROFILE | LINE_COUNT)) bytes.assign(reinterpret_cast<const char*>(&count), 4);
        bytes += text;
        bytes += '\0';
    }
};

class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = ::testing::TempDir() + "diagnostics_profiler_XXXXXX";
        ASSERT_NE(mkdtemp(folder_.data()), nullptr);
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        previous_ = here;
        ASSERT_EQ(chdir(folder_.c_str()), 0);
        UiLanguage = 1;
    }
    void TearDown() override {
        std::remove("vn.pro");
        EXPECT_EQ(chdir(previous_.c_str()), 0);
        rmdir(folder_.c_str());
        UiLanguage = 1;
        Lines = LineTable{};
    }

    // Writes the profile of these lines and returns the file's bytes.
    std::string profile_of(std::vector<StoredLine>& stored) {
        runs_.clear();
        for (StoredLine& s : stored) {
            const std::int32_t k = std::int32_t(runs_.size()) + 1;
            runs_.push_back({{s.bytes.data(), std::uint32_t(k), 1, s.options}, k, 1});
        }
        Lines = {std::int32_t(stored.size()), std::int32_t(runs_.size()), runs_.data()};
        WriteProfile();
        std::ifstream in("vn.pro", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::string folder_, previous_;
    std::vector<LineRun> runs_;
};

const std::string EnglishHeader =
    "-- Execution-count profile.\n"
    "-- Left margin shows the exact number of times that\n"
    "-- the statement(s) on that line were executed.\n\n";

TEST_F(Profile, ListsOnlyCountedLinesWithSignedMargins) {
    std::vector<StoredLine> lines{
        {"not profiled", 0},
        {"traced only", LINE_TRACE},
        {"x = 1", LINE_COUNT, 1250},
        {"never reached", LINE_COUNT},
        {"wide", LINE_COUNT, 12345678},
        {"wrapped", LINE_COUNT, 0x80000000u},
        {"both", LINE_TRACE | LINE_COUNT, 7},
        {"\x1a", LINE_COUNT, 3},
        {"after the end mark", LINE_TIME_PROFILE},
    };
    EXPECT_EQ(profile_of(lines), EnglishHeader +
                                     "  1250 |x = 1\n"
                                     "       |never reached\n"
                                     "12345678 |wide\n"
                                     "-2147483648 |wrapped\n"
                                     "     7 |both\n"
                                     "       |\x11\n"
                                     "       |after the end mark\n"
                                     "\n");
}

TEST_F(Profile, RussianHeaderAndAnEmptyListing) {
    UiLanguage = 2;
    std::vector<StoredLine> lines{{"x = 1", 0}};
    EXPECT_EQ(profile_of(lines), std::string("-- Профиль команд (операций).\n"
                                             "-- В левом поле показано точное число обращений\n"
                                             "-- к оператору(ам) из данной строки кода.\n\n"
                                             "\n"_cp866));
}

// ---- machine exceptions ----------------------------------------------------------

const char MachineText[] = "A machine-level exception occurred during execution of this statement";

volatile int NeverReached = -1;
volatile std::uintptr_t UnmappedAddress = 8;

[[gnu::noinline]] int runaway(int depth) {
    if (depth == NeverReached) return 0;
    volatile char frame[256];
    frame[0] = char(depth);
    return runaway(depth + 1) + frame[0];
}

// Each fault ends the process with exit code 1 and the fatal report, since
// no program is executing.
void fault_and_report(void (*fault)()) {
    static std::string report = ::testing::TempDir() + "diagnostics_profiler_fault.err";
    CrashFileName = report.c_str();
    ExecutingFlag = false;
    InstallMachineExceptionHandlers();
    fault();
}

TEST(MachineException, EveryFaultSignalBecomesTheFatalReport) {
    void (*faults[])() = {
        [] { *reinterpret_cast<volatile int*>(UnmappedAddress) = 1; },  // access violation
        [] { __builtin_trap(); },                                        // illegal instruction
        [] { std::raise(SIGBUS); },
        [] { std::raise(SIGSEGV); },
        [] { (void)runaway(0); },  // the main stack exhausted: the handler has its own
    };
    for (auto fault : faults)
        EXPECT_EXIT(fault_and_report(fault), ::testing::ExitedWithCode(1),
                    ::testing::HasSubstr(std::string("Fatal run-time error:\n") + MachineText + "\n"));
}

}  // namespace
