// The failure path outside what a compiled program can reach: the fatal
// report, the math-error hook, a report without a traceback, and the
// call-back marker in the call chain.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "diagnostics/crash_handling.h"
#include "diagnostics/report.h"
#include "executor_fixture.h"
#include "objects/arithmetic.h"
#include "objects/failure.h"
#include "platform/cp866.h"
#include "runtime/exit.h"

using namespace executor_test;

namespace {

const std::string PressEnter = "\n\nPress Enter...\n";

// A report file of the test's own, removed before and after it runs.
class Report : public ::testing::Test {
protected:
    void SetUp() override {
        // One file per test and process, since tests (also of other builds)
        // may run side by side.
        path_ = ::testing::TempDir() + "diagnostics_report_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                std::to_string(::getpid()) + ".err";
        std::remove(path_.c_str());
        UiLanguage = 1;
    }
    void TearDown() override {
        std::remove(path_.c_str());
        UiLanguage = 1;
    }

    // Points the report at the test's file (inside the dying child).
    void use_report_file() const { CrashFileName = path_.c_str(); }
    std::string report_file() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::string path_;
};

TEST_F(Report, FatalErrorWritesTheShortReport) {
    EXPECT_EXIT((use_report_file(), FatalError("cannot go on")), ::testing::ExitedWithCode(1),
                ::testing::Eq("\nFatal run-time error:\ncannot go on\n\n" + PressEnter));
    EXPECT_EQ(report_file(), "Fatal run-time error:\ncannot go on\n");

    UiLanguage = 2;
    EXPECT_EXIT((use_report_file(), FatalError("x")), ::testing::ExitedWithCode(1),
                ::testing::Eq(std::string("\nГрубая ошибка при прогоне:\n"_cp866) + "x\n\n" +
                              "\n\nНажмите Enter...\n"_cp866));
    EXPECT_EQ(report_file(), std::string("Грубая ошибка при прогоне:\n"_cp866) + "x\n");
}

TEST_F(Report, FatalErrorWhoseFileCannotBeCreatedIsStillShown) {
    static const std::string missing_folder = ::testing::TempDir() + "no_such_folder_for_report/vn.err";
    EXPECT_EXIT((CrashFileName = missing_folder.c_str(), FatalError("cannot go on")), ::testing::ExitedWithCode(1),
                ::testing::Eq("\nFatal run-time error:\ncannot go on\n\nCan't create error message file: " +
                              missing_folder + "\n" + PressEnter));
}

TEST_F(Report, FatalErrorAddsTheLastTraceFileLine) {
    auto fail = [this] {
        use_report_file();
        LastTraceFileLine = "main.vnw:3\tx = 1";
        FatalError("stopped");
    };
    EXPECT_EXIT(fail(), ::testing::ExitedWithCode(1),
                ::testing::Eq("\nFatal run-time error:\nstopped\n\nmain.vnw:3\tx = 1\n" + PressEnter));
    EXPECT_EQ(report_file(), "Fatal run-time error:\nstopped\nmain.vnw:3\tx = 1\n");
}

TEST_F(Report, CrashMessageStandsInForTheFatalConsoleText) {
    auto fail = [this] {
        use_report_file();
        CrashMessage = "custom\n";
        LastTraceFileLine = "kept for the file";
        FatalError("stopped");
    };
    EXPECT_EXIT(fail(), ::testing::ExitedWithCode(1), ::testing::Eq("custom\n" + PressEnter));
    EXPECT_EQ(report_file(), "Fatal run-time error:\nstopped\nkept for the file\n");
}

// Outside a run the failure entry gives the fatal report.
TEST_F(Report, MathErrorKindsAreNamed) {
    const struct {
        int kind;
        const char* english;
        const char* russian;
    } cases[] = {
        {MATH_DOMAIN, "math function domain error", "ошибка в математической функции - domain"_cp866},
        {MATH_SINGULARITY, "math function singularity error", "ошибка в математической функции - singularity"_cp866},
        {MATH_OVERFLOW, "math function overflow error", "ошибка в математической функции - overflow"_cp866},
        {MATH_UNDERFLOW, "math function underflow error", "ошибка в математической функции - underflow"_cp866},
        {MATH_TOTAL_LOSS, "math function loss of significance error",
         "ошибка в математической функции - loss of significance"_cp866},
        {MATH_PARTIAL_LOSS, "math function loss of significance error",
         "ошибка в математической функции - loss of significance"_cp866},
        {0, "math function internal error", "ошибка в математической функции - internal"_cp866},
        {7, "math function internal error", "ошибка в математической функции - internal"_cp866},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EXIT((use_report_file(), MathErrorHook(c.kind)), ::testing::ExitedWithCode(1),
                    ::testing::HasSubstr(std::string(c.english) + "\n"));
        EXPECT_EQ(report_file(), std::string("Fatal run-time error:\n") + c.english + "\n");
        UiLanguage = 2;
        EXPECT_EXIT((use_report_file(), MathErrorHook(c.kind)), ::testing::ExitedWithCode(1),
                    ::testing::HasSubstr(std::string(c.russian) + "\n"));
        UiLanguage = 1;
    }
}

TEST_F(Report, NoRoutineForTheInstructionMeansNoTraceback) {
    auto fail = [this] {
        use_report_file();
        ExecutingFlag = true;
        CurrentInstruction = nullptr;
        ReportFailure(MessagePair{"lost %d", "lost %d"}, 1);
    };
    EXPECT_EXIT(fail(), ::testing::ExitedWithCode(1),
                ::testing::Eq("\nRuntime error (Traceback unavailable)" + PressEnter));
    EXPECT_EQ(report_file(), "");
}

// A routine entered from C code through a call-back stub fails: the chain
// shows the call-back marker, then the instruction that was running when
// the call-back came.
TEST_F(Report, CallBackFrameShowsTheMarker) {
    auto fail = [this] {
        Machine m;
        use_report_file();
        int f = m.routine("handler", TK_PROC_NAME, {});
        int zero = m.constant("0"), t = m.variable("t");
        m.define(f, {RAND, zero, t, RETURNP, f});
        m.run({ASSIGN, zero, t});
        CurrentInstruction = TopLevelRecord->code;
        *ExecutorCallStack.top++ = reinterpret_cast<std::intptr_t>(CurrentInstruction);
        ILWord stub[] = {PROC, reinterpret_cast<ILWord>(&m.record(f)), CALL_BACK_RETURN};
        execute(stub);
    };
    EXPECT_EXIT(fail(), ::testing::ExitedWithCode(1),
                ::testing::Eq("\ntest.vnw:1 in procedure handler() \nargument to rand() must be >= 1 \n"
                              "\n^^^ call-back from Windows\n... called from test.vnw:1 \n--> see " +
                              path_ + " \n" + PressEnter));
    EXPECT_EQ(report_file(),
              "test.vnw:1 in procedure handler() \nargument to rand() must be >= 1 \n"
              "\n^^^ call-back from Windows\n\n... called from test.vnw:1 \n"
              "\n\nGlobal & Local Variables\n\n\n");
}

// A fault while the report is being written (here, listing a variable whose
// value lies in unmapped memory) ends the process at once with exit code 1:
// the report is not started over and the end of the run does not follow.
TEST_F(Report, AFaultWhileTheReportIsWrittenEndsTheProcess) {
    auto fail = [this] {
        Machine m;
        use_report_file();
        InstallMachineExceptionHandlers();
        const int top = m.routine("_toplevel_", TK_PROC_NAME, {}, {"broken"});
        TopLevelRecord = &m.routine_record(top);
        auto* unmapped = reinterpret_cast<const SequenceBlock*>(object_region_base + object_region_size() - 4096);
        m.at(top + 1) = make_sequence(unmapped);
        int zero = m.constant("0"), t = m.variable("t");
        m.run({RAND, zero, t});
    };
    EXPECT_EXIT(fail(), ::testing::ExitedWithCode(1),
                ::testing::Eq("\ntest.vnw:1\nargument to rand() must be >= 1 \n"));
}

}  // namespace
