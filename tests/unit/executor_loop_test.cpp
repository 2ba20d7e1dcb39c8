// The executor loop: handlers of the opcode families, the loop variants and
// the IL rewrites, run on hand-assembled IL.
#include <cstring>

#include "executor_fixture.h"

using namespace executor_test;

namespace {

// Operands and the expected result are held as source text, so one table can mix integers, doubles
// and sequences. The text also shows the representation: "2" is an integer and "2.0" a double, so
// a row fails when the value is right but held in the wrong form.
struct BinaryCase {
    int opcode;
    const char* a;
    const char* b;
    const char* expected;
};

// t <- a op b through the loop: integer fast paths, their overflow, and the
// general paths for atoms and sequences.
TEST(ExecutorLoop, BinaryOperations) {
    // Integers run from -1073741824 to 1073741823, and one step past either end becomes a double,
    // shown with ".0". A product can be a double while still in range: 30000 * 30000 gives
    // 900000000.0, but 16383 * 32767 stays the integer 536821761. COMPARE puts an atom before a
    // sequence, and a sequence before a longer one that begins with it.
    const BinaryCase cases[] = {
        {PLUS, "1073741823", "1", "1073741824.0"},
        {MINUS, "-1073741824", "1", "-1073741825.0"},
        {PLUS, "2", "3", "5"},
        {PLUS, "1", "2.5", "3.5"},
        {PLUS, "{1, {2}}", "1", "{2,{3}}"},
        {MULTIPLY, "30000", "30000", "900000000.0"},
        {MULTIPLY, "16383", "32767", "536821761"},
        {DIVIDE, "7", "2", "3.5"},
        {DIVIDE, "6", "3", "2"},
        {REMAINDER, "-7", "2", "-1"},
        {POWER, "2", "29", "536870912"},
        {FLOOR_DIV, "-7", "2", "-4"},
        {AND_BITS, "12", "10", "8"},
        {OR_BITS, "12", "10", "14"},
        {XOR_BITS, "-1", "4294967295.0", "0"},
        {LESS, "1", "2", "1"},
        {GREATEREQ, "{1, 5}", "3", "{0,1}"},
        {EQUALS, "2.0", "2", "1"},
        {NOTEQ, "2", "2", "0"},
        {LESSEQ, "3", "2", "0"},
        {GREATER, "3", "2", "1"},
        {AND, "5", "0", "0"},
        {OR, "0", "0.5", "1"},
        {XOR, "1", "1", "0"},
        {COMPARE, "{1, 2}", "{1, 2, 0}", "-1"},
        {COMPARE, "5", "{}", "-1"},
        {EQUAL, "{1, 2.0}", "{1, 2}", "1"},
        {CONCAT, "{1}", "2", "{1,2}"},
        {CONCAT, "1", "{2}", "{1,2}"},
        {CONCAT, "1", "2", "{1,2}"},
        {APPEND, "{}", "{1}", "{{1}}"},
        {PREPEND, "{2}", "1", "{1,2}"},
        {REPEAT, "7", "3", "{7,7,7}"},
        {FIND, "1", "{2, 1.0}", "2"},
        {MATCH, "{2, 3}", "{1, 2, 3}", "2"},
    };
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(std::string(OpcodeNames[c.opcode]) + " " + c.a + " " + c.b);
        // Each row gets a new machine, so the symbols and the result of one row cannot affect the
        // next.
        Machine m;
        int a = m.constant(c.a), b = m.constant(c.b), t = m.variable("t");
        // A binary instruction is four words: the opcode, the two operand symbols and the target
        // symbol.
        m.run({c.opcode, a, b, t});
        EXPECT_EQ(m.shown(t), c.expected);
    }
}

// Like the binary rows, but with a single operand. The expected text again tells an integer from a
// double.
struct UnaryCase {
    int opcode;
    const char* a;
    const char* expected;
};

// t <- op a. PLUS1, DIV2 and FLOOR_DIV2 carry a constant second operand,
// which the compiler writes as 0 and the executor does not read.
TEST(ExecutorLoop, UnaryOperations) {
    // Negating -1073741824 leaves the integer range, because the largest integer is 1073741823.
    // SQRT keeps a double even for a whole root. FLOOR_DIV2 rounds down, so -3 gives -2 and 7.5
    // gives 3. RAND of 1 has one possible result, which makes it testable.
    const UnaryCase cases[] = {
        {NOT, "0", "1"},
        {NOT, "{0, 2.5}", "{1,0}"},
        {UMINUS, "-1073741824", "1073741824.0"},
        {UMINUS, "{1, -2.5}", "{-1,2.5}"},
        {NOT_BITS, "0", "-1"},
        {SQRT, "4", "2.0"},
        {FLOOR, "-1.5", "-2"},
        {FLOOR, "7", "7"},
        {LENGTH, "{1, 2, 3}", "3"},
        {IS_AN_INTEGER, "5.0", "1"},
        {IS_AN_INTEGER, "5.5", "0"},
        {IS_AN_ATOM, "{}", "0"},
        {IS_A_SEQUENCE, "{}", "1"},
        {IS_AN_OBJECT, "{}", "1"},
        {RAND, "1", "1"},
        {PLUS1, "1073741823", "1073741824.0"},
        {PLUS1, "{1, 2.5}", "{2,3.5}"},
        {DIV2, "-3", "-1.5"},
        {DIV2, "6", "3"},
        {FLOOR_DIV2, "-3", "-2"},
        {FLOOR_DIV2, "7.5", "3"},
    };
    for (const UnaryCase& c : cases) {
        SCOPED_TRACE(std::string(OpcodeNames[c.opcode]) + " " + c.a);
        Machine m;
        int a = m.constant(c.a), t = m.variable("t");
        // The opcode's length decides the shape: a four-word instruction needs the unused 0 in
        // front of the target. Without it the executor would take the wrong word as the target.
        if (FixedInstructionLength(c.opcode) == 4) m.run({c.opcode, a, 0, t});
        else m.run({c.opcode, a, t});
        EXPECT_EQ(m.shown(t), c.expected);
    }
}

// The _I forms store into a target declared integer. They accept a result that fits an integer and
// end the run with a type_check message when it does not.
TEST(ExecutorLoop, IntegerTargetsReportResultsOutOfRange) {
    Machine m;
    int a = m.constant("1073741822"), max = m.constant("1073741823"), one = m.constant("1"), t = m.variable("t");
    // The three instructions run in one pass over t: 1073741822 + 1 is 1073741823, less 1 is
    // 1073741822, plus 1 is 1073741823 again. The largest integer is thus reached twice without an
    // error.
    m.run({PLUS_I, a, one, t, MINUS_I, t, one, t, PLUS1_I, t, 0, t});
    EXPECT_EQ(m.shown(t), "1073741823");
    EXPECT_RUN_FAILS(m.run({PLUS_I, max, one, t}), "type_check failure, t is 1073741824");
    EXPECT_RUN_FAILS(m.run({PLUS1_I, max, 0, t}), "type_check failure, t is 1073741824");
    // Element 2 is the double 2.0, which is whole and is stored as the integer 2. Element 3 is
    // 2.5, which no integer can hold, so fetching it fails.
    int s = m.constant("{1, 2.0, 2.5}"), two = m.constant("2"), three = m.constant("3");
    m.run({RHS_SUBS_I, s, two, t});
    EXPECT_EQ(m.shown(t), "2");
    EXPECT_RUN_FAILS(m.run({RHS_SUBS_I, s, three, t}), "type_check failure, t is 2.5");
}

TEST(ExecutorLoop, RandOfIntegerBelowOneFails) {
    Machine m;
    int zero = m.constant("0"), t = m.variable("t");
    EXPECT_RUN_FAILS(m.run({RAND, zero, t}), "argument to rand() must be >= 1");
}

// The sequence builders: elements are held last first in the IL.
TEST(ExecutorLoop, SequenceBuilders) {
    Machine m;
    int a = m.constant("1"), b = m.constant("{2}"), c = m.constant("3.5"), t = m.variable("t");
    // The word after RIGHT_BRACE is the element count. The words c, b, a build {a, b, c}, so {2}
    // stays nested as the second element.
    m.run({RIGHT_BRACE, 3, c, b, a, t});
    EXPECT_EQ(m.shown(t), "{1,{2},3.5}");
    // RIGHT_BRACE_2 has a fixed size and carries no count word, but still names its last element
    // first.
    m.run({RIGHT_BRACE_2, c, a, t});
    EXPECT_EQ(m.shown(t), "{1,3.5}");
    // CONCAT_N takes the same words as RIGHT_BRACE but joins its operands, so {2} adds its element
    // 2 instead of a nested sequence.
    m.run({CONCAT_N, 3, c, b, a, t});
    EXPECT_EQ(m.shown(t), "{1,2,3.5}");
    // With a count of 0 the target follows directly, and the result is the empty sequence.
    m.run({RIGHT_BRACE, 0, t});
    EXPECT_EQ(m.shown(t), "{}");
}

TEST(ExecutorLoop, SubscriptsAndSlices) {
    Machine m;
    int x = m.variable("x"), seq = m.constant("{10, 20, 30}"), two = m.constant("2"), three = m.constant("3"),
        t = m.variable("t"), v = m.constant("{7}");
    // Several instructions in one list run in order, so x has its value before the subscript reads
    // it. Subscripts count from 1, and x[2] is 20.
    m.run({ASSIGN, seq, x, RHS_SUBS_CHECK, x, two, t});
    EXPECT_EQ(m.shown(t), "20");
    // x[2] = {7} stores the sequence as one element, and the slice x[2..3] is read after that
    // store, so it already holds {7}.
    m.run({ASSIGN_SUBS_CHECK, x, two, v, RHS_SLICE, x, two, three, t});
    EXPECT_EQ(m.shown(x), "{10,{7},30}");
    EXPECT_EQ(m.shown(t), "{{7},30}");
    EXPECT_EQ(m.shown(seq), "{10,20,30}");  // the literal was shared and is copied on write
    // An atom assigned to a slice fills each position of it: positions 2 and 3 both become 2 and
    // the length stays 3.
    m.run({ASSIGN_SLICE, x, two, three, two});
    EXPECT_EQ(m.shown(x), "{10,2,2}");
}

// The second line of the message tells a read from a store, so both directions are checked with
// the same atom.
TEST(ExecutorLoop, SubscriptOfAnAtomFails) {
    Machine m;
    int one = m.constant("1"), t = m.variable("t");
    EXPECT_RUN_FAILS(m.run({RHS_SUBS_CHECK, one, one, t}), "attempt to subscript an atom\n(reading from it)");
    EXPECT_RUN_FAILS(m.run({ASSIGN_SUBS_CHECK, one, one, one}), "attempt to subscript an atom\n(assigning to it)");
    EXPECT_RUN_FAILS(m.run({APPEND, one, one, t}), "first argument of append must be a sequence");
}

// x[2][1] = v on a shared x: the write chain copies, the other holder of x
// keeps its value.
TEST(ExecutorLoop, NestedTargetCopiesSharedLevels) {
    Machine m;
    // The temporary p carries the reference to the level reached so far, from one instruction of
    // the chain to the next. The temporary c is the extra word that LHS_SUBS1 needs, and
    // LHS_SUBS1_COPY leaves its copy there.
    int x = m.variable("x"), y = m.variable("y"), seq = m.constant("{{1, 2}, {3, {4, 5}}}"), one = m.constant("1"),
        two = m.constant("2"), nine = m.constant("9"), p = m.temporary(), c = m.temporary();
    int t = m.variable("t");
    // After x is assigned to y, both hold the same sequence. LHS_SUBS1 points p at x[2], which is
    // {3,{4,5}}, PLENGTH reads its length 2 through p, and PASSIGN_SUBS writes 9 to its first
    // element.
    m.run({ASSIGN, seq, x, ASSIGN, x, y, LHS_SUBS1, x, two, p, c, PLENGTH, p, t, PASSIGN_SUBS, p, one, nine});
    EXPECT_EQ(m.shown(t), "2");
    EXPECT_EQ(m.shown(x), "{{1,2},{9,{4,5}}}");
    EXPECT_EQ(m.shown(y), "{{1,2},{3,{4,5}}}");
    // The store ends the chain and leaves p at 0, so no reference into x stays behind in the
    // temporary.
    EXPECT_EQ(m.at(p), 0);
    // Three levels: x[2][2][1] = 9 through LHS_SUBS.
    m.run({LHS_SUBS1, x, two, p, c, LHS_SUBS, p, two, p, 0, PASSIGN_SUBS, p, one, nine});
    // The first step reaches x[2], the second x[2][2], which is {4,5}, and the store turns it into
    // {9,5}.
    EXPECT_EQ(m.shown(x), "{{1,2},{9,{9,5}}}");
    // LHS_SUBS1_COPY writes into a copy, which the program then assigns.
    m.run({LHS_SUBS1_COPY, y, one, p, c, PASSIGN_SLICE, p, one, two, nine});
    // The slice store fills both elements of the first level with 9, but only in the copy in c. y
    // keeps its value until the program assigns c to it.
    EXPECT_EQ(m.shown(c), "{{9,9},{3,{4,5}}}");
    EXPECT_EQ(m.shown(y), "{{1,2},{3,{4,5}}}");
    // A level that is not a sequence cannot be assigned into.
    EXPECT_RUN_FAILS(m.run({LHS_SUBS1, y, one, p, c, LHS_SUBS, p, one, p, 0}),
                     "attempt to subscript an atom\n(assigning to it)");
}

// x[i] op= e: the fetch patches the first operand of the store 9 words on
// (10 for a slice), after one four-word operation.
TEST(ExecutorLoop, OperatorAssignmentPatchesTheStore) {
    Machine m;
    int x = m.variable("x"), other = m.variable("other"), seq = m.constant("{1, 2, 3}"), two = m.constant("2"),
        three = m.constant("3"), ten = m.constant("10"), t = m.temporary(), t2 = m.temporary();
    // The fetch is at word 7, so the patched operand is word 16, where the store names other. It
    // is replaced by x before the store runs: x[2] becomes 2 + 10 = 12. The named variable other
    // is there to show a missing patch, since it would then change.
    m.run({ASSIGN, seq, x, ASSIGN, seq, other, ASSIGN_OP_SUBS, x, two, t, PLUS, t, ten, t2, ASSIGN_SUBS, other, two, t2});
    EXPECT_EQ(m.shown(x), "{1,12,3}");
    EXPECT_EQ(m.shown(other), "{1,2,3}");
    // Here the fetch is at word 1 and is one word longer, so the patched operand is word 11. The
    // slice {12,3} plus 10 gives {22,13}.
    m.run({ASSIGN_OP_SLICE, x, two, three, t, PLUS, t, ten, t2, ASSIGN_SLICE, other, two, three, t2});
    EXPECT_EQ(m.shown(x), "{1,22,13}");
    EXPECT_EQ(m.shown(other), "{1,2,3}");
}

TEST(ExecutorLoop, ConditionsAndJumps) {
    Machine m;
    int zero_atom = m.constant("0.0"), minus_zero = m.constant("-0.0"), half = m.constant("0.5"),
        one = m.constant("1"), two = m.constant("2"), seq = m.constant("{1}"), t = m.variable("t");
    // 1: IF c 9   4: ASSIGN one t   7: ELSE 12   9: ASSIGN two t   12: end
    auto branch = [&](int c) {
        m.run({IF, c, 9, ASSIGN, one, t, ELSE, 12, ASSIGN, two, t});
        return m.shown(t);
    };
    // Doubles are tested by value, so both 0.0 and -0.0 count as false, while 0.5 is true although
    // it would truncate to 0.
    EXPECT_EQ(branch(zero_atom), "2");
    EXPECT_EQ(branch(minus_zero), "2");
    EXPECT_EQ(branch(half), "1");
    EXPECT_EQ(branch(one), "1");
    EXPECT_RUN_FAILS(branch(seq), "true/false condition must be an ATOM");
    // Fused tests continue when the comparison holds.
    m.run({LESS_IFW, one, half, 8, ASSIGN, one, t, ASSIGN, two, t});
    EXPECT_EQ(m.shown(t), "2");
    // The comparison holds, so the assignment at word 5 runs. Word 8 is just past the code, where
    // a failed test would have ended the run.
    m.run({GREATER_IFW_I, two, one, 8, ASSIGN, one, t});
    EXPECT_EQ(m.shown(t), "1");
    m.run({NOT_IFW, zero_atom, 7, ASSIGN, two, t});
    EXPECT_EQ(m.shown(t), "2");
    // Comparing two sequences gives a sequence of results, which has no single truth value, so the
    // fused form fails in the same way as a plain IF.
    EXPECT_RUN_FAILS(m.run({EQUALS_IFW, seq, seq, 5}), "true/false condition must be an ATOM");
}

TEST(ExecutorLoop, ShortCircuitForms) {
    Machine m;
    int zero = m.constant("0"), one = m.constant("1"), half = m.constant("0.5"), t = m.variable("t"),
        r = m.variable("r");
    // a and b: SC1_AND a t J, SC2_AND b t, J: ...
    m.run({SC1_AND, zero, t, 8, SC2_AND, one, t});
    EXPECT_EQ(m.shown(t), "0");
    m.run({SC1_AND, half, t, 8, SC2_AND, one, t});
    EXPECT_EQ(m.shown(t), "1");
    // A true first operand stores 1, not its own value 0.5: the result is always a truth value.
    m.run({SC1_OR, half, t, 8, SC2_OR, zero, t});
    EXPECT_EQ(m.shown(t), "1");
    m.run({SC1_OR, zero, t, 8, SC2_OR, zero, t});
    EXPECT_EQ(m.shown(t), "0");
    // The _IF forms are followed by the body of the condition instead of a second operand. r
    // starts as 1 and the body sets it to 0, so r tells whether the jump to word 11 was taken.
    m.run({ASSIGN, one, r, SC1_AND_IF, zero, t, 11, ASSIGN, zero, r});
    EXPECT_EQ(m.shown(r), "1");
    // For OR, a false first operand decides nothing yet, so control goes on to word 8 and r
    // becomes 0.
    m.run({ASSIGN, one, r, SC1_OR_IF, zero, t, 11, ASSIGN, zero, r});
    EXPECT_EQ(m.shown(r), "0");
}

// A for-loop: sum = 0 at 1, FOR at 4, one four-word statement at 11, the
// ENDFOR at 15, the exit at 20; sum accumulates the loop variable.
struct Loop {
    Machine m;
    int sum = m.variable("sum"), i = m.variable("i"), zero = m.constant("0");

    // The arguments are symbol indexes, with sub the routine the loop runs in. FOR wants them in
    // the order increment, limit, initial value, the reverse of the parameters here. Word 20 is
    // just past the returned code, so a caller may append instructions there.
    std::vector<ILWord> code(int sub, int init, int limit, int inc) {
        return {ASSIGN,         zero,  sum, FOR, inc, limit, init, sub, i, 20, PLUS, sum, i, sum,
                ENDFOR_GENERAL, 11,    limit, i, inc};
    }
};

// A row gives the three loop values as text, the ENDFOR opcode expected afterwards and the sum of
// the loop variable over the iterations.
struct LoopCase {
    const char *init, *limit, *inc;
    int chosen;  // the ENDFOR left in the IL of a routine called once
    const char* sum;
};

// FOR replaces the general ENDFOR with a form that suits the types and the direction of the loop.
// The loop is placed in a procedure, because at top level the general form is put back.
TEST(ExecutorLoop, ForPicksTheEndforVariantOnce) {
    // Steps that miss the limit stop before it: 1 to 10 by 3 adds 1 + 4 + 7 + 10 = 22, and 10 to 1
    // by -4 adds 10 + 6 + 2 = 18. One double among the values rules out the integer forms.
    const LoopCase cases[] = {
        {"1", "10", "1", ENDFOR_INT_UP1, "55"},
        {"1", "10", "3", ENDFOR_INT_UP, "22"},
        {"10", "1", "-1", ENDFOR_INT_DOWN1, "55"},
        {"10", "1", "-4", ENDFOR_INT_DOWN, "18"},
        {"1.5", "3", "1", ENDFOR_UP, "4.0"},
        {"3", "1", "-0.5", ENDFOR_DOWN, "10.0"},
        {"1073741822", "1073741823", "1", ENDFOR_UP, "2147483645.0"},  // limit + inc leaves the range
        {"1", "0", "1", ENDFOR_GENERAL, "0"},                              // no iteration, no rewrite
        {"0", "1", "-1", ENDFOR_GENERAL, "0"},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(std::string(c.init) + " to " + c.limit + " by " + c.inc);
        Loop loop;
        Machine& m = loop.m;
        int sub = m.routine("p", TK_PROC_NAME, {});
        int init = m.constant(c.init), limit = m.constant(c.limit), inc = m.constant(c.inc);
        std::vector<ILWord> body = loop.code(sub, init, limit, inc);
        // The return lands at word 20, the loop's exit, so both a finished loop and one that never
        // iterates leave the procedure through it.
        body.push_back(RETURNP);
        body.push_back(sub);
        m.define(sub, body);
        m.run({PROC, sub});
        EXPECT_EQ(m.shown(loop.sum), c.sum);
        // IL words count from 1 and the code array from 0, so the ENDFOR at word 15 is element 14.
        EXPECT_EQ(m.routine_record(sub).code[15 - 1], c.chosen);
    }
}

TEST(ExecutorLoop, TopLevelLoopsEndWithTheGeneralForm) {
    Loop loop;
    Machine& m = loop.m;
    int top = m.routine("_toplevel_", TK_PROC_NAME, {});
    // The loop names its routine in the FOR instruction. Pointing TopLevelRecord at that routine's
    // record is what makes this a top-level loop.
    TopLevelRecord = &m.routine_record(top);
    int one = m.constant("1"), ten = m.constant("10");
    std::vector<ILWord> code = loop.code(top, one, ten, one);
    code[14] = ENDFOR_INT_UP;  // as if another activation had chosen it
    m.run(code);
    EXPECT_EQ(m.shown(loop.sum), "55");
    // The sum is right although the code came with a chosen variant, and the word holds the
    // general form again after the loop.
    EXPECT_EQ(m.word(15), ENDFOR_GENERAL);
}

TEST(ExecutorLoop, ForValuesMustBeAtoms) {
    Loop loop;
    Machine& m = loop.m;
    int top = m.routine("_toplevel_", TK_PROC_NAME, {});
    TopLevelRecord = &m.routine_record(top);
    int one = m.constant("1"), seq = m.constant("{1}");
    // The sequence takes the place of the initial value, the limit and the increment in turn, and
    // each has its own message.
    EXPECT_RUN_FAILS(m.run(loop.code(top, seq, one, one)), "for-loop variable is not an atom");
    EXPECT_RUN_FAILS(m.run(loop.code(top, one, seq, one)), "for-loop limit is not an atom");
    EXPECT_RUN_FAILS(m.run(loop.code(top, one, one, seq)), "for-loop increment is not an atom");
}

TEST(ExecutorLoop, InitChecks) {
    Machine m;
    int x = m.variable("x"), one = m.constant("1");
    EXPECT_RUN_FAILS(m.run({GLOBAL_INIT_CHECK, x}), "variable x has not been assigned a value");
    EXPECT_RUN_FAILS(m.run({PRIVATE_INIT_CHECK, x}), "variable x has not been assigned a value");
    // This run holds both checks after the assignment, at words 4 and 6, so one pass shows what
    // each does to its own opcode.
    m.run({ASSIGN, one, x, GLOBAL_INIT_CHECK, x, PRIVATE_INIT_CHECK, x});
    // A global check that succeeds rewrites itself to NOP2, which also takes two words, so the
    // instructions after it keep their places. The private check stays and tests again on the next
    // pass.
    EXPECT_EQ(m.word(4), NOP2);
    EXPECT_EQ(m.word(6), PRIVATE_INIT_CHECK);
    // The message language is looked up when the failure is reported. UiLanguage is global, so it
    // must go back to 1 or later tests would see Russian texts.
    UiLanguage = 2;
    int y = m.variable("y");
    EXPECT_RUN_FAILS(m.run({GLOBAL_INIT_CHECK, y}), "\xAF\xA5\xE0\xA5\xAC\xA5\xAD\xAD\xAE\xA9 y");
    UiLanguage = 1;
}

TEST(ExecutorLoop, TypeChecksAfterAssignment) {
    Machine m;
    int x = m.variable("x"), whole = m.constant("5.0"), half = m.constant("5.5"), seq = m.constant("{}");
    // A whole double passes the integer check and is converted in place: x was assigned 5.0 and
    // holds the integer 5 afterwards.
    m.run({ASSIGN, whole, x, INTEGER_CHECK, x});
    EXPECT_EQ(m.shown(x), "5");
    EXPECT_RUN_FAILS(m.run({ASSIGN, half, x, INTEGER_CHECK, x}), "type_check failure, x is 5.5");
    EXPECT_RUN_FAILS(m.run({ASSIGN, seq, x, ATOM_CHECK, x}), "type_check failure, x is {}");
    EXPECT_RUN_FAILS(m.run({ASSIGN, half, x, SEQUENCE_CHECK, x}), "type_check failure, x is 5.5");
    // The matching values pass: {} as a sequence and 5.5 as an atom.
    m.run({ASSIGN, seq, x, SEQUENCE_CHECK, x, ASSIGN, half, x, ATOM_CHECK, x});
}

TEST(ExecutorLoop, StartlineCountsAndTracesLines) {
    Machine m;
    // A counted line has four bytes for its execution count in front of its text. They start at
    // zero, and line_text steps over them. The traced line has no LINE_COUNT flag and no such
    // bytes.
    char counted[] = "\0\0\0\0a = 1";
    char traced[] = "b = 2";
    LineRun runs[2] = {{{counted, 1, 1, LINE_COUNT}, 1, 1}, {{traced, 2, 1, LINE_TRACE}, 2, 1}};
    Lines = {2, 2, runs};
    // Each pass runs both lines once, so the counter must reach 30.
    for (int i = 0; i < 30; ++i) m.run({STARTLINE, 1, STARTLINE, 2});
    EXPECT_EQ(line_execution_count(runs[0].line), 30u);
    EXPECT_STREQ(line_text(runs[0].line), "a = 1");
    EXPECT_TRUE(AnyLineTraced);
    EXPECT_EQ(CurrentTracedLine, 2);
    // TracedLineNext is the slot to be written next, so the latest entry is the one before it.
    // When it is 0 the ring has wrapped and the latest entry is in the last slot.
    EXPECT_EQ(TracedLineRing[TracedLineNext == 0 ? TRACED_LINE_RING_SIZE - 1 : TracedLineNext - 1], 2);
    // With count profiling off, the line runs but its count stays at 30. The switch is global and
    // is turned on again for later tests.
    CountProfilingOn = false;
    m.run({STARTLINE, 1});
    EXPECT_EQ(line_execution_count(runs[0].line), 30u);
    CountProfilingOn = true;
    // A line index outside the table is refused before the run.
    EXPECT_RUN_FAILS(m.run({STARTLINE, 3}), "BAD IL OPCODE");
}

TEST(ExecutorLoop, RawMemory) {
    Machine m;
    unsigned char buffer[8] = {};
    // The address is written with ".0" so that it is read as a double, since a pointer may be far
    // outside the integer range.
    auto address = [&](const unsigned char* p) {
        return m.constant((std::to_string(reinterpret_cast<std::uintptr_t>(p)) + ".0").c_str());
    };
    int at = address(buffer), t = m.variable("t"), bytes = m.constant("{1, 2, 259}"), minus_one = m.constant("-1"),
        big = m.constant("4294967295.0"), too_big = m.constant("4294967296.0"), nested = m.constant("{{1}}");
    // POKE stores the low byte of each element: 259 is 256 + 3, so the third byte becomes 3.
    m.run({POKE, at, bytes});
    EXPECT_EQ(buffer[2], 3);
    // A pair {address, count} makes PEEK return a sequence of bytes. A count of 0 is allowed and
    // gives the empty sequence.
    int range = m.variable("range", SCOPE_GLOBAL, value(("{" + std::to_string(reinterpret_cast<std::uintptr_t>(buffer)) + ".0, 3}").c_str()));
    m.run({PEEK, range, t});
    EXPECT_EQ(m.shown(t), "{1,2,3}");
    int none = m.variable("none", SCOPE_GLOBAL, value(("{" + std::to_string(reinterpret_cast<std::uintptr_t>(buffer)) + ".0, 0}").c_str()));
    m.run({PEEK, none, t});
    EXPECT_EQ(m.shown(t), "{}");
    // -1 and 4294967295 have the same 32 bits. PEEK4S reads them as signed and PEEK4U as unsigned,
    // where the result is too large for an integer and comes back as a double.
    m.run({POKE4, at, minus_one, PEEK4S, at, t});
    EXPECT_EQ(m.shown(t), "-1");
    m.run({POKE4, at, big, PEEK4U, at, t});
    EXPECT_EQ(m.shown(t), "4294967295.0");
    // 4294967296 is the first value that needs a 33rd bit, so it is refused instead of being cut.
    EXPECT_RUN_FAILS(m.run({POKE4, at, too_big}), "poke4 is limited to 32-bit numbers");
    EXPECT_RUN_FAILS(m.run({POKE, at, nested}), "sequence to be poked must only contain atoms");
    EXPECT_RUN_FAILS(m.run({POKE, bytes, at}), "first argument to poke must be an atom");
    EXPECT_RUN_FAILS(m.run({PEEK, bytes, t}), "argument to peek() must be an atom or a 2-element sequence");
    int negative = m.variable("negative", SCOPE_GLOBAL, value("{0, -1}"));
    EXPECT_RUN_FAILS(m.run({PEEK, negative, t}), "number of bytes to peek is less than 0");
    EXPECT_RUN_FAILS(m.run({CALL, bytes}), "argument to call() must be an atom");
}

TEST(ExecutorLoop, AbortEndsWithItsCode) {
    Machine m;
    int five = m.constant("5.9"), seq = m.constant("{}");
    // The exit code is the argument cut to an integer, 5 for 5.9. EXPECT_EXIT runs the statement
    // in a child process, so the test itself goes on after the abort.
    EXPECT_EXIT(m.run({ABORT, five}), ::testing::ExitedWithCode(5), "");
    EXPECT_RUN_FAILS(m.run({ABORT, seq}), "argument to abort() must be an atom");
}

TEST(ExecutorLoop, UnsupportedAndUnknownOpcodes) {
    Machine m;
    int one = m.constant("1"), t = m.variable("t");
    EXPECT_RUN_FAILS(m.run({PIXEL, one, one}), "pixel() is not supported in Vorlan for ");
    EXPECT_RUN_FAILS(m.run({GET_PIXEL, one, t}), "get_pixel() is not supported in Vorlan for ");
    // An opcode that the loop has no handler for is reported by its number, unlike the two above,
    // which name the call.
    EXPECT_RUN_FAILS(m.run({SPACE_USED, t}), "Runtime bad opcode (75) at ");
}

}  // namespace
