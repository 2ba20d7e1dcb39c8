// The failure primitive: a handler of the test's own catches failures in the
// same process, where the report would end it.
#include <stdexcept>
#include <string>

#include "objects/arithmetic.h"
#include "objects/failure.h"
#include "objects_ops_support.h"
#include "platform/cp866.h"

using namespace objects_ops_test;

namespace {

// A failure's text, thrown by the handler below.
struct Failed {
    std::string text;
};
// The exit code given to the compiler's end of the process.
struct Ended {
    int code;
};

void ThrowFailed(const char* text) { throw Failed{text}; }
void ThrowEnded(int code) { throw Ended{code}; }

class FailureTest : public ObjectsTest {
protected:
    void SetUp() override {
        saved_ = FailureHandlers;
        FailureHandlers = {ThrowFailed, ThrowEnded};
    }
    void TearDown() override {
        FailureHandlers = saved_;
        ObjectsTest::TearDown();
    }

    // The text `run` fails with, or "no failure".
    template <class Run>
    static std::string failure_of(Run run) {
        try {
            run();
        } catch (const Failed& failed) {
            return failed.text;
        }
        return "no failure";
    }

private:
    FailureHandlerTable saved_{};
};

TEST_F(FailureTest, TheHandlerGetsTheFormattedTextOfTheChosenLanguage) {
    const MessagePair message{"%s has %d", "%s - %d"};
    UiLanguage = 1;
    EXPECT_EQ(failure_of([&] { ReportFailure(message, "x", 3); }), "x has 3");
    UiLanguage = 2;
    EXPECT_EQ(failure_of([&] { ReportFailure(message, "x", 3); }), "x - 3");
}

TEST_F(FailureTest, LongTextsAreFormattedWhole) {
    const std::string long_name(2000, 'n');
    EXPECT_EQ(failure_of([&] { ReportFailure(MessagePair{"[%s]", "[%s]"}, long_name.c_str()); }),
              "[" + long_name + "]");
}

TEST_F(FailureTest, FailuresOfTheObjectCoreReachTheHandler) {
    EXPECT_EQ(failure_of([] { integer_floor_div(1, 0); }), "attempt to divide by 0");
    EXPECT_EQ(failure_of([] { MathErrorHook(MATH_OVERFLOW); }), "math function overflow error");
    UiLanguage = 2;
    EXPECT_EQ(failure_of([] { apply_binary(DIVIDE, value("1.5"), 0); }), "деление на ноль не допускается"_cp866);
}

TEST_F(FailureTest, TheEndOfTheProcessGoesThroughItsHandler) {
    try {
        EndProcess(3);
        FAIL() << "EndProcess returned";
    } catch (const Ended& ended) {
        EXPECT_EQ(ended.code, 3);
    }
}

}  // namespace
