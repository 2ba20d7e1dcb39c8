// The executor's API: a call of a routine from outside the IL and the walk
// over the activations on the call stack.
#include "executor/api.h"

#include <string>
#include <vector>

#include "executor_fixture.h"

using namespace executor_test;

namespace {

// The values of the routine's privates at the cursor, shown.
std::vector<std::string> shown_privates(const FrameCursor& frame) {
    std::vector<std::string> values;
    for (const SymbolRecord& p : frame.privates()) values.push_back(show(symbol_value(p)));
    return values;
}

// The code of the routines the walks below step out of: n is kept in k, and
// at n = 0 the activation stops in the middle of its code (at 8) with every
// activation still on the stack; otherwise t = n - 1 at 11 and `rest` goes on
// from 15.
std::vector<ILWord> stopping_at_zero(int n, int k, int t, int zero, int one, const std::vector<ILWord>& rest) {
    std::vector<ILWord> code = {
        ASSIGN, n, k,                    // 1
        LESSEQ_IFW, n, zero, 11,         // 4
        CALL_BACK_RETURN,                // 8: the innermost activation stops here
        NOP2, 0,                         // 9
        MINUS, n, one, t,                // 11
    };
    code.insert(code.end(), rest.begin(), rest.end());
    return code;
}

TEST(RoutineCall, CallsAFunctionAndRestoresTheRunningInstruction) {
    Machine m;
    int add = m.routine("add", TK_FUNC_NAME, {"a", "b"});
    int a = add + 1, b = add + 2;
    int t = m.routine_temporary(add);
    m.define(add, {PLUS, a, b, t, RETURNF, add, t});
    m.run({});
    RoutineCall call(&m.routine_record(add));
    ILWord running[] = {NOP2, 0};
    CurrentInstruction = running;
    const std::intptr_t depth = call_depth();
    for (object x : {2, 40}) {
        call.set_argument(0, x);
        call.set_argument(1, 40);
        EXPECT_EQ(call.call(), x + 40);
        EXPECT_EQ(CurrentInstruction, running);
        EXPECT_EQ(call_depth(), depth);
    }
    EXPECT_EQ(m.routine_record(add).active_calls, 0);
}

// down(n) keeps n in k and calls down(n - 1) until n is 0, where it stops in
// the middle of its code with every activation still on the stack.
TEST(FrameCursor, StepsOutThroughRecursionWithEachActivationsPrivates) {
    Machine m;
    int down = m.routine("down", TK_PROC_NAME, {"n"}, {"k"});
    int n = down + 1, k = down + 2;
    int t = m.routine_temporary(down);
    int zero = m.constant("0"), one = m.constant("1"), three = m.constant("3");
    m.define(down, stopping_at_zero(n, k, t, zero, one, {
        PROC, down, t,                   // 15
        RETURNP, down,                   // 18
    }));
    // The word after the call is not the run's closing CALL_BACK_RETURN,
    // which would make the call look like one from outside.
    m.run({PROC, down, three, NOP2, 0});
    const ILWord* stop = m.routine_record(down).code + 7;
    CurrentInstruction = const_cast<ILWord*>(stop);

    FrameCursor frame;
    EXPECT_EQ(frame.routine(), &m.routine_record(down));
    EXPECT_EQ(frame.instruction(), stop);
    EXPECT_EQ(frame.line(), 1);
    EXPECT_EQ(shown_privates(frame), (std::vector<std::string>{"0", "0"}));
    for (const char* level : {"1", "2", "3"}) {
        ASSERT_TRUE(frame.step_out());
        EXPECT_FALSE(frame.called_from_outside());
        EXPECT_EQ(frame.routine(), &m.routine_record(down));
        EXPECT_EQ(frame.instruction(), m.routine_record(down).code + 16);  // the last word of the PROC at 15
        EXPECT_EQ(shown_privates(frame), (std::vector<std::string>{level, level}));
    }
    ASSERT_TRUE(frame.step_out());
    EXPECT_EQ(frame.routine(), TopLevelRecord);
    EXPECT_EQ(frame.line(), 1);
    EXPECT_FALSE(frame.step_out());
    EXPECT_EQ(m.routine_record(down).active_calls, 0);
}

// f(n) keeps n in k, calls itself with n - 1 and then g(n), and stops in the
// middle of its code at n = 0. Its call of itself needs no temporary after
// it and saves only n and k; entered again from outside while it stops, f
// saves v too, which its call of g needs. The walk steps over each frame by
// the count of words that frame saved.
TEST(FrameCursor, StepsOutOverFramesThatSavedDifferentCounts) {
    Machine m;
    int g = m.routine("g", TK_FUNC_NAME, {"x"});
    int f = m.routine("f", TK_FUNC_NAME, {"n"}, {"k"});
    int n = f + 1, k = f + 2;
    int t = m.routine_temporary(f), u = m.routine_temporary(f), v = m.routine_temporary(f);
    int zero = m.constant("0"), one = m.constant("1"), two = m.constant("2"), result = m.variable("result");
    m.define(g, {RETURNF, g, g + 1});
    m.define(f, stopping_at_zero(n, k, t, zero, one, {
        PROC, f, t, v,                   // 15: only the privates are saved
        PROC, g, n, u,                   // 19: v is read after it
        PLUS, u, v, v,                   // 23
        RETURNF, f, v,                   // 27
    }));
    m.run({PROC, f, two, result, NOP2, 0});
    const RoutineRecord& r = m.routine_record(f);
    ASSERT_EQ(r.private_size, 2);
    ASSERT_EQ(r.saved_size, 3);
    ASSERT_EQ(r.code[14], PROC_1_SELF);
    // A call from outside, as RoutineCall makes it, stops in the same place.
    const ILWord* stop = r.code + 7;
    CurrentInstruction = const_cast<ILWord*>(stop);
    *ExecutorCallStack.top++ = reinterpret_cast<std::intptr_t>(CurrentInstruction);
    ILWord stub[] = {PROC, reinterpret_cast<ILWord>(&m.record(f)), reinterpret_cast<ILWord>(&m.at(zero)),
                     reinterpret_cast<ILWord>(&m.at(result)), CALL_BACK_RETURN};
    execute(stub);
    CurrentInstruction = const_cast<ILWord*>(stop);

    FrameCursor frame;
    EXPECT_EQ(shown_privates(frame), (std::vector<std::string>{"0", "0"}));
    ASSERT_TRUE(frame.step_out());
    EXPECT_TRUE(frame.called_from_outside());
    EXPECT_EQ(frame.instruction(), stop);
    EXPECT_EQ(shown_privates(frame), (std::vector<std::string>{"0", "0"}));
    for (const char* level : {"1", "2"}) {
        ASSERT_TRUE(frame.step_out());
        EXPECT_FALSE(frame.called_from_outside());
        EXPECT_EQ(frame.instruction(), r.code + 17);  // the last word of the PROC at 15
        EXPECT_EQ(shown_privates(frame), (std::vector<std::string>{level, level}));
    }
    ASSERT_TRUE(frame.step_out());
    EXPECT_EQ(frame.routine(), TopLevelRecord);
    EXPECT_FALSE(frame.step_out());
}

TEST(FrameCursor, NoInstructionMeansNoRoutine) {
    Machine m;
    CurrentInstruction = nullptr;
    FrameCursor frame;
    EXPECT_EQ(frame.routine(), nullptr);
    EXPECT_EQ(frame.line(), 0);
}

}  // namespace
