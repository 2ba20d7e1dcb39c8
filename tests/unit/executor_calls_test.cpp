// Calls and returns: frames, saved privates under recursion, call-stack
// growth, calls by routine id and the routine-id lookup rules.
#include <algorithm>
#include <array>
#include <vector>

#include "executor/calls.h"
#include "executor_fixture.h"

using namespace executor_test;

namespace {

TEST(CallStack, GrowthKeepsTheDepthAndTheWords) {
    Machine m;
    Settings.max_frame_size = 7;
    CallStack& stack = ExecutorCallStack;
    stack.allocate(INITIAL_CALL_STACK_WORDS);
    EXPECT_EQ(stack.depth(), 2);
    EXPECT_EQ(stack.base[1], 0);
    EXPECT_EQ(stack.limit, stack.base + 200 - 5 - 7);
    for (std::intptr_t i = 0; i < 150; ++i) *stack.top++ = i;
    stack.grow();
    EXPECT_EQ(stack.capacity, 2u * 200u + 7u);
    EXPECT_EQ(stack.depth(), 152);
    EXPECT_EQ(stack.base[2 + 149], 149);
    EXPECT_EQ(stack.limit, stack.base + stack.capacity - 5 - 7);
    stack.reset();
    EXPECT_EQ(stack.depth(), 2);
}

// sum(n) = n + sum(n - 1): recursion deep enough to grow the stack, with a
// private and a temporary saved in every frame.
TEST(Calls, RecursionSavesAndRestoresPrivates) {
    Machine m;
    int sum = m.routine("sum", TK_FUNC_NAME, {"n"}, {"kept"});
    int n = sum + 1, kept = sum + 2;
    int t = m.routine_temporary(sum), r = m.routine_temporary(sum);
    int zero = m.constant("0"), one = m.constant("1"), result = m.variable("result");
    Settings.max_frame_size = 4;
    ExecutorCallStack.allocate(INITIAL_CALL_STACK_WORDS);
    m.define(sum, {
        ASSIGN, n, kept,                 // 1
        LESSEQ_IFW, n, zero, 13,         // 4
        RETURNF, sum, zero,              // 8
        NOP2, 0,                         // 11
        MINUS, n, one, t,                // 13
        PROC, sum, t, r,                 // 17
        PLUS, r, kept, r,                // 21: kept must still be this activation's n
        RETURNF, sum, r,                 // 25
    });
    int arg = m.constant("300");
    m.run({PROC, sum, arg, result});
    EXPECT_EQ(m.shown(result), "45150");
    EXPECT_GT(ExecutorCallStack.capacity, INITIAL_CALL_STACK_WORDS);
    EXPECT_EQ(ExecutorCallStack.depth(), 2);
    EXPECT_EQ(m.routine_record(sum).active_calls, 0);
    for (int k : {n, kept, t, r}) EXPECT_EQ(m.at(k), NO_VALUE) << m.record(k).name;
}

// A recursive call saves every private and each temporary whose value may be
// read after a call; temporaries every call leaves dead go unsaved, last in
// the frame. Following the code stops at a jump, so what lies beyond counts
// as needed.
// Function f(n) with five temporaries: f, n and the temporaries in order.
// The record owning each word of r's frame.
static std::vector<const SymbolRecord*> FrameOwners(const RoutineRecord& r) {
    const SymbolRecord* const* first = FrameRecords + (r.frame - FrameValues);
    return {first, first + r.frame_size};
}

static std::array<int, 7> FunctionWithFiveTemporaries(Machine& m) {
    const int f = m.routine("f", TK_FUNC_NAME, {"n"});
    std::array<int, 7> numbers{f, f + 1};
    for (std::size_t k = 2; k < numbers.size(); ++k) numbers[k] = m.routine_temporary(f);
    return numbers;
}

TEST(Calls, FramesSaveTheTemporariesACallLeavesLive) {
    Machine m;
    const auto [f, n, kept, got, fresh, sum, far] = FunctionWithFiveTemporaries(m);
    int one = m.constant("1");
    m.define(f, {
        MINUS, n, one, kept,     // 1
        PROC, f, n, got,         // 5: the call; got receives its result
        MINUS, n, one, fresh,    // 9: fresh is written before any read
        PLUS, kept, got, sum,    // 13: kept is read: it must survive the call
        IF, sum, 20,             // 17: the straight line ends here
        ASSIGN, sum, far,        // 20
        RETURNF, f, far,         // 23
    });
    m.run({});
    const RoutineRecord& r = m.routine_record(f);
    ASSERT_EQ(r.frame_size, 6);
    ASSERT_EQ(r.saved_size, 3);
    const auto owners = FrameOwners(r);
    EXPECT_EQ(owners[0], &m.record(n));
    auto saved = [&](int k) { return std::find(owners.begin(), owners.begin() + 3, &m.record(k)) != owners.begin() + 3; };
    for (int k : {kept, far}) EXPECT_TRUE(saved(k)) << k;
    for (int k : {got, fresh, sum}) EXPECT_FALSE(saved(k)) << k;
}

// The straight line goes on past a further call, which reads its arguments
// and writes its result, and ends at a return: after it nothing reads a
// temporary. Here only the first call's result must survive the second call,
// and the recursion still computes 2^n with the others unsaved. The first
// call, after which no temporary is read before it is written (its result
// arrives when it returns), runs as the form that saves only the privates.
TEST(Calls, FramesFollowTheLinePastCallsToTheReturn) {
    Machine m;
    const auto [f, n, arg1, got1, arg2, got2, sum] = FunctionWithFiveTemporaries(m);
    int one = m.constant("1"), five = m.constant("5"), result = m.variable("result");
    m.define(f, {
        LESS_IFW, n, one, 8,      // 1: n < 1 returns 1
        RETURNF, f, one,          // 5
        MINUS, n, one, arg1,      // 8
        PROC, f, arg1, got1,      // 12: got1 is read after the next call
        MINUS, n, one, arg2,      // 16
        PROC, f, arg2, got2,      // 20: reads arg2, writes got2
        PLUS, got1, got2, sum,    // 24
        RETURNF, f, sum,          // 28: the line ends
    });
    m.run({PROC, f, five, result});
    EXPECT_EQ(m.shown(result), "32");
    const RoutineRecord& r = m.routine_record(f);
    ASSERT_EQ(r.frame_size, 6);
    ASSERT_EQ(r.saved_size, 2);
    const auto owners = FrameOwners(r);
    EXPECT_EQ(owners[0], &m.record(n));
    EXPECT_EQ(owners[1], &m.record(got1));
    EXPECT_EQ(r.private_size, 1);
    EXPECT_EQ(r.code[11], PROC_1_SELF);
    EXPECT_EQ(r.code[19], PROC_1);
}

// f(a, s, b): the integer parameters a and b are checked as f starts, and a
// sequence s lies between them. Only the words of parameters checked from
// the first on in order count as integers, which a return restores or lets
// go of without a test; s is given back or released in every frame, so at
// the end only the variable (and a function's result) hold the sequence.
// Arguments that are not all integers (an integral atom for b, s at every
// level) take the checks and the references. As a function, and as a
// procedure, whose return tests every word (one machine a test: the frames
// outlive it).
static void RecursesWithIntegersBeforeAReference(bool function) {
    Machine m;
    int f = m.routine("f", function ? TK_FUNC_NAME : TK_PROC_NAME, {"a", "s", "b"});
    int a = f + 1, s = f + 2, b = f + 3;
    int t = m.routine_temporary(f), r = m.routine_temporary(f);
    int zero = m.constant("0"), one = m.constant("1"), three = m.constant("3"), two = m.constant("2.0");
    int list = m.variable("list"), result = m.variable("result");
    if (function) {
        m.define(f, {
            INTEGER_CHECK, a,           // 1
            INTEGER_CHECK, b,           // 3
            LESSEQ_IFW, a, zero, 12,    // 5
            RETURNF, f, s,              // 9
            MINUS, a, one, t,           // 12
            PROC, f, t, s, b, r,        // 16
            RETURNF, f, r,              // 22
        });
    } else {
        m.define(f, {
            INTEGER_CHECK, a,           // 1
            INTEGER_CHECK, b,           // 3
            LESSEQ_IFW, a, zero, 11,    // 5
            RETURNP, f,                 // 9
            MINUS, a, one, t,           // 11
            PROC, f, t, s, b,           // 15
            RETURNP, f,                 // 20
        });
    }
    m.at(list) = value("{1, 2}");
    if (function) {
        m.run({PROC, f, three, list, two, result});
        EXPECT_EQ(m.shown(result), "{1,2}");
    } else {
        m.run({PROC, f, three, list, two});
    }
    EXPECT_EQ(reference_count(m.at(list)), function ? 2 : 1);
    EXPECT_EQ(m.routine_record(f).active_calls, 0);
    for (int k : {a, s, b, t, r}) EXPECT_EQ(m.at(k), NO_VALUE) << m.record(k).name;
}

TEST(Calls, IntegerParametersBeforeAReference) { RecursesWithIntegersBeforeAReference(true); }
TEST(Calls, IntegerParametersBeforeAReferenceInAProcedure) { RecursesWithIntegersBeforeAReference(false); }

// A function returning its own private hands the value over before the
// private is released.
TEST(Calls, ReturningAPrivateKeepsItsValue) {
    Machine m;
    int f = m.routine("f", TK_FUNC_NAME, {}, {"s"});
    int s = f + 1, seq = m.constant("{1, 2}"), two = m.constant("2"), result = m.variable("result");
    m.define(f, {RIGHT_BRACE_2, two, seq, s, RETURNF, f, s});
    m.run({PROC, f, result});
    EXPECT_EQ(m.shown(result), "{{1,2},2}");
    EXPECT_EQ(m.at(s), NO_VALUE);
}

TEST(Calls, TypeCheckAndMissingReturn) {
    Machine m;
    int small = m.routine("small", TK_TYPE_NAME, {"x"});
    int x = small + 1, ten = m.constant("10"), verdict = m.routine_temporary(small);
    m.define(small, {LESS, x, ten, verdict, RETURNF, small, verdict});
    int v = m.variable("v"), five = m.constant("5"), fifty = m.constant("50"), t = m.temporary();
    m.run({ASSIGN, five, v, PROC, small, v, t, TYPE_CHECK});
    EXPECT_RUN_FAILS(m.run({ASSIGN, fifty, v, PROC, small, v, t, TYPE_CHECK}), "\ntype_check failure, v is 50");
    int seq = m.routine("seq", TK_TYPE_NAME, {"y"});
    int empty = m.constant("{}");
    m.define(seq, {RETURNF, seq, empty});
    EXPECT_RUN_FAILS(m.run({PROC, seq, v, t, TYPE_CHECK}), "\ntype_check failure (type returned a sequence!), v is 5");
    int f = m.routine("f", TK_FUNC_NAME, {});
    m.define(f, {BADRETURNF});
    EXPECT_RUN_FAILS(m.run({PROC, f, t}), "attempt to exit a function without returning a value");
}

struct CallByIdFixture {
    Machine m;
    int p = m.routine("p", TK_PROC_NAME, {"a"});
    int f = m.routine("f", TK_FUNC_NAME, {"b"});
    int got = m.variable("got"), result = m.variable("result"), id = m.variable("id"), args = m.variable("args");

    CallByIdFixture() {
        m.define(p, {ASSIGN, p + 1, got, RETURNP, p});
        m.define(f, {PLUS, f + 1, f + 1, result, RETURNF, f, result});
        RoutineIds.id_of(&m.routine_record(p));
        RoutineIds.id_of(&m.routine_record(f));
    }
    void call(bool function, const char* id_text, const char* args_text) {
        m.at(id) = value(id_text);
        m.at(args) = value(args_text);
        if (function) m.run({CALL_FUNC, id, args, result});
        else m.run({CALL_PROC, id, args});
    }
};

TEST(Calls, CallsByRoutineId) {
    CallByIdFixture c;
    c.call(false, "0", "{{7}}");
    EXPECT_EQ(c.m.shown(c.got), "{7}");
    c.call(true, "1.9", "{21}");  // an atom id is truncated
    EXPECT_EQ(c.m.shown(c.result), "42");
    EXPECT_EQ(ExecutorCallStack.depth(), 2);
}

TEST(Calls, CallsByRoutineIdAreChecked) {
    CallByIdFixture c;
    EXPECT_RUN_FAILS(c.call(true, "-1", "{}"), "invalid routine id");
    EXPECT_RUN_FAILS(c.call(false, "2", "{}"), "invalid routine id");
    EXPECT_RUN_FAILS(c.call(false, "{}", "{}"), "call_proc/call_func: an integer was expected, not a sequence");
    EXPECT_RUN_FAILS(c.call(true, "0", "{1}"), "p() does not return a value");
    EXPECT_RUN_FAILS(c.call(false, "1", "{1}"), "the value returned by f() must be assigned or used");
    EXPECT_RUN_FAILS(c.call(false, "0", "5"), "argument list must be a sequence");
    EXPECT_RUN_FAILS(c.call(false, "0", "{1, 2}"), "call to p() via routine-id should pass 1 argument, not 2");
    c.m.routine_record(c.p).parameter_count = 2;
    EXPECT_RUN_FAILS(c.call(false, "0", "{1}"), "call to p() via routine-id should pass 2 arguments, not 1");
}

// A call-back runs a stub on top of the interrupted call's frames and comes
// back at CALL_BACK_RETURN with the caller's instruction restored.
TEST(Calls, CallBackStubReturnsToItsCaller) {
    CallByIdFixture c;
    execute(nullptr);
    ILWord interrupted[] = {NOP2, 0};
    CurrentInstruction = interrupted;
    *ExecutorCallStack.top++ = 77;  // a frame word of the interrupted call
    std::intptr_t depth = ExecutorCallStack.depth();
    c.call(true, "1", "{4}");
    EXPECT_EQ(c.m.shown(c.result), "8");
    EXPECT_EQ(CurrentInstruction, interrupted);
    EXPECT_EQ(ExecutorCallStack.depth(), depth);
    EXPECT_EQ(ExecutorCallStack.top[-1], 77);
}

TEST(RoutineIds, TableGrowsByTwentyAndKeepsIds) {
    Machine m;
    std::vector<int> routines;
    for (int i = 0; i < 45; ++i) routines.push_back(m.routine("r", TK_PROC_NAME, {}));
    for (int i = 0; i < 45; ++i) EXPECT_EQ(RoutineIds.id_of(&m.routine_record(routines[std::size_t(i)])), i);
    EXPECT_EQ(RoutineIds.capacity, 60);
    EXPECT_EQ(RoutineIds.id_of(&m.routine_record(routines[3])), 3);
    EXPECT_EQ(RoutineIds.routine(45), nullptr);
    EXPECT_EQ(RoutineIds.routine(-1), nullptr);
}

// routine_id looks names up as at the point of the call.
TEST(RoutineIds, LookupRules) {
    Machine m;
    int top = m.routine("_toplevel_", TK_PROC_NAME, {});
    TopLevelRecord = &m.routine_record(top);
    int g = m.routine("g", TK_PROC_NAME, {});              // global of file 1
    int h = m.routine("h", TK_FUNC_NAME, {"inner"});       // its private is not a routine
    int local = m.routine("loc", TK_PROC_NAME, {});
    m.record(local).scope = SCOPE_LOCAL;
    int other = m.routine("other", TK_PROC_NAME, {});      // global of file 2
    m.record(other).file_number = 2;
    int twin1 = m.routine("twin", TK_PROC_NAME, {});
    int twin2 = m.routine("twin", TK_PROC_NAME, {});
    m.record(twin1).file_number = 2;
    m.record(twin2).file_number = 3;
    int ns = m.variable("lib", SCOPE_LOCAL, 2);            // namespace of file 2, declared in file 1
    m.record(ns).token = TK_NAMESPACE;
    m.record(ns).mode = MODE_CONSTANT;
    m.variable("v");
    int later = m.routine("later", TK_PROC_NAME, {});
    int limit = later - 1;
    for (int r : {g, h, local, other, twin1, twin2, later}) m.define(r, {RETURNP, r});
    int builtin = m.routine("length", TK_FUNC_NAME, {"s"});  // a built-in has no code
    m.record(builtin).scope = SCOPE_PREDEFINED;
    auto id = [&](const SymbolRecord* current, const char* name, int file = 1, int upto = 0) {
        return routine_id(current, upto ? upto : limit, new_string(name), file);
    };
    const SymbolRecord* at_top = TopLevelRecord;
    EXPECT_EQ(id(at_top, "g"), RoutineIds.id_of(&m.routine_record(g)));
    EXPECT_EQ(id(at_top, "loc"), RoutineIds.id_of(&m.routine_record(local)));
    EXPECT_EQ(id(at_top, "loc", 2), -1);  // file-local to file 1
    EXPECT_EQ(id(at_top, "other"), RoutineIds.id_of(&m.routine_record(other)));
    EXPECT_EQ(id(at_top, "twin"), -1);    // two other files' globals
    EXPECT_EQ(id(at_top, "twin", 3), RoutineIds.id_of(&m.routine_record(twin2)));
    EXPECT_EQ(id(at_top, " lib : other "), RoutineIds.id_of(&m.routine_record(other)));
    EXPECT_EQ(id(at_top, "lib:g"), -1);   // g is not in file 2
    EXPECT_EQ(id(at_top, "lib:other", 2), -1);  // the namespace is declared in file 1
    EXPECT_EQ(id(at_top, "v"), -1);       // not a routine
    EXPECT_EQ(id(at_top, "later"), -1);   // declared after the call
    EXPECT_EQ(id(at_top, "later", 1, later), RoutineIds.id_of(&m.routine_record(later)));
    EXPECT_EQ(id(&m.record(h), "inner"), -1);
    EXPECT_EQ(id(at_top, "length", 1, builtin), -1);
    EXPECT_EQ(routine_id(at_top, limit, 5, 1), -1);
    EXPECT_EQ(routine_id(at_top, limit, new_string(std::string(1040, 'g').c_str()), 1), -1);
    EXPECT_RUN_FAILS(routine_id(at_top, limit, value("{103, {1}}"), 1), "sequence found inside character string");
}

}  // namespace
