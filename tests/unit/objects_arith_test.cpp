// Arithmetic, comparison, bitwise operations and rand.
#include <cmath>
#include <string>
#include <vector>

#include "objects/arithmetic.h"
#include "objects/compare.h"
#include "objects/random.h"
#include "objects_ops_support.h"
#include "platform/cp866.h"

using namespace objects_ops_test;

namespace {

// Table-driven checks of object arithmetic, comparison, truth, random draws and failure messages.
// Operands and expected results are kept as text, which value() turns into objects inside a
// running test, so no object is built before the fixture has set up the allocator. Results are
// written back with show() and matched against normal() of the expected text, which ignores
// spacing but keeps 2 and 2.0 apart. Tests own the objects they build and the results they get,
// and release them after the last use. The failure rows at the end run in child processes, because
// there a failure ends the process.
struct BinaryCase {
    int opcode;
    const char* a;
    const char* b;
    const char* expected;
};

// Results through apply_binary, and through the integer entry of the table
// (what the executor's fast path calls) when both operands are integers.
const BinaryCase kBinaryCases[] = {
    // The overflow boundary of the encoding.
    {PLUS, "1073741823", "1", "1073741824.0"},
    {PLUS, "1073741822", "1", "1073741823"},
    {MINUS, "-1073741824", "1", "-1073741825.0"},
    {MINUS, "-1073741823", "1", "-1073741824"},
    {PLUS, "-1073741824", "-1073741824", "-2147483648.0"},
    {PLUS, "1.0", "2.0", "3.0"},  // doubles never narrow
    {PLUS, "1", "2.5", "3.5"},
    // MULTIPLY: four rules, then doubles even when the product would fit.
    {MULTIPLY, "32767", "16383", "536821761"},        // rule 1
    {MULTIPLY, "-128", "4194303", "-536870784"},      // rule 2
    {MULTIPLY, "16383", "32767", "536821761"},        // rule 3
    {MULTIPLY, "100000", "100", "10000000"},          // rule 4
    {MULTIPLY, "30000", "30000", "900000000.0"},
    {MULTIPLY, "200", "100000", "20000000.0"},        // rule 4 needs a wide a
    {MULTIPLY, "-1073741824", "-1", "1073741824.0"},
    {MULTIPLY, "1.5", "2", "3.0"},
    // Division.
    {DIVIDE, "7", "2", "3.5"},
    {DIVIDE, "6", "3", "2"},
    {DIVIDE, "-1073741824", "-1", "1073741824.0"},
    {DIVIDE, "6.0", "3", "2.0"},
    {REMAINDER, "-7", "2", "-1"},
    {REMAINDER, "7", "-2", "1"},
    {REMAINDER, "7.5", "2", "1.5"},
    {REMAINDER, "-7.5", "2", "-1.5"},
    {FLOOR_DIV, "7", "2", "3"},
    {FLOOR_DIV, "-7", "2", "-4"},
    {FLOOR_DIV, "7", "-2", "-4"},
    {FLOOR_DIV, "7.5", "2", "3"},
    {FLOOR_DIV, "{7, -7.5}", "2", "{3, -4}"},
    // POWER.
    {POWER, "2", "29", "536870912"},
    {POWER, "2", "30", "1073741824.0"},
    {POWER, "178", "4", "1003875856"},
    {POWER, "179", "2", "32041.0"},
    {POWER, "-3", "3", "-27"},
    {POWER, "5", "0", "1"},
    {POWER, "2", "-1", "0.5"},
    {POWER, "-8", "3.0", "-512.0"},
    {POWER, "4.0", "0.5", "2.0"},
    // Bitwise on doubles.
    {AND_BITS, "4294967295.0", "4294967295.0", "-1"},
    {XOR_BITS, "-1", "4294967295.0", "0"},
    {OR_BITS, "-2147483648.0", "1", "-2147483647.0"},
    {AND_BITS, "12", "10", "8"},
    {XOR_BITS, "12.9", "10", "6"},
    // Comparisons; a NaN makes LESS, LESSEQ and EQUALS true.
    {LESS, "1", "2", "1"},
    {GREATEREQ, "1", "2", "0"},
    {LESS, "nan", "1", "1"},
    {LESSEQ, "nan", "1", "1"},
    {EQUALS, "nan", "1", "1"},
    {NOTEQ, "nan", "1", "0"},
    {GREATER, "nan", "1", "0"},
    {GREATEREQ, "nan", "1", "0"},
    {EQUALS, "-0.0", "0", "1"},
    {LESS, "1.5", "2", "1"},
    // Logic; -0.0 is false, a NaN true.
    {AND, "-0.0", "1", "0"},
    {OR, "-0.0", "0.0", "0"},
    {OR, "nan", "0", "1"},
    {XOR, "2", "0", "1"},
    {XOR, "2.5", "3", "0"},
    // Element-wise.
    {MULTIPLY, "{1, {2, 3}}", "2", "{2, {4, 6}}"},
    {PLUS, "{}", "5", "{}"},
    {PLUS, "1", "{1.5, 2}", "{2.5, 3}"},
    {PLUS, "{1, 2}", "{10, 20.5}", "{11, 22.5}"},
    {PLUS, "{1073741823}", "1", "{1073741824.0}"},
    {LESS, "{1, 2, 3}", "2", "{1, 0, 0}"},
    {DIVIDE, "{6, 7}", "2.0", "{3.0, 3.5}"},
};

// Inherits the set-up that value() depends on: init_allocator() runs before the first test, and
// UiLanguage returns to 1 after each one.
class ArithmeticTest : public ObjectsTest {};

// The four multiplication rules at the edges of their ranges, both ways
// round and with both signs: the product is an integer exactly when a rule
// holds, else a double of the same value.
TEST_F(ArithmeticTest, MultiplicationRulesAtTheirEdges) {
    const object edges[] = {0,     1,     127,   128,   129,     16383,   16384,      32767,     32768,
                            32769, 65536, 4194303, 4194304, 1000003, 1048575, INTEGER_MAX};
    // These limits are written out here rather than taken from the arithmetic code, so a changed
    // range there shows up as a mismatch.
    auto fits16 = [](object v) { return v >= -32768 && v <= 32767; };
    auto fits8 = [](object v) { return v >= -128 && v <= 127; };
    // Predicts whether a product stays an integer. For 100000 * 100 the last rule holds, since 100
    // fits 8 bits and 100000 <= 4194303. For 200 * 100000 no rule holds, so the result is a double
    // although 20000000 would fit. The largest magnitudes the rules admit are 32768 * 16383 =
    // 536838144 and 128 * 4194303 = 536870784, both inside the integer range.
    auto rules = [&](object a, object b) {
        const object abs_a = a < 0 ? -a : a, abs_b = b < 0 ? -b : b;
        return (fits16(a) && abs_b <= 16383) || (fits8(a) && abs_b <= 4194303) || (fits16(b) && abs_a <= 16383) ||
               (fits8(b) && abs_a <= 4194303);
    };
    std::vector<object> values;
    // Both signs of each edge go in. Zero is its own negation and is simply listed twice.
    for (object e : edges) {
        values.push_back(e);
        values.push_back(-e);
    }
    // The integer range reaches one further below zero than above it, so negating INTEGER_MAX does
    // not produce this value and it is added by hand. That makes 33 values and 1089 ordered pairs.
    values.push_back(INTEGER_MIN);
    for (object a : values)
        for (object b : values) {
            SCOPED_TRACE(std::to_string(a) + " * " + std::to_string(b));
            const object r = integer_multiply(a, b);
            // The kind of the result must match the prediction in both directions: an integer
            // where no rule holds fails just as a double does where one holds.
            ASSERT_EQ(is_integer(r), rules(a, b));
            // Large products, such as INTEGER_MAX squared, need more than the 53 bits of a double,
            // so this value may be rounded. The exact comparison below therefore expects
            // integer_multiply to give the same rounded double.
            const double product = double(a) * double(b);
            EXPECT_EQ(is_integer(r) ? double(r) : atom_value(r), product);
            release_object(r);
        }
}

TEST_F(ArithmeticTest, BinaryOperations) {
    for (const BinaryCase& c : kBinaryCases) {
        SCOPED_TRACE(std::string(OpcodeNames[c.opcode]) + " " + c.a + " " + c.b);
        // The same two operands serve up to three calls below, so they are released only at the
        // end of the loop body.
        object a = value(c.a), b = value(c.b);
        object r = apply_binary(c.opcode, a, b);
        EXPECT_EQ(show(r), normal(c.expected));
        // The table's integer entry takes raw integers, so rows with a double or a sequence must
        // not reach it. FLOOR_DIV rows are checked through apply_binary alone.
        if (is_integer(a) && is_integer(b) && c.opcode != FLOOR_DIV) {
            object fast = OperationTable[c.opcode].integer(a, b);
            EXPECT_EQ(show(fast), normal(c.expected));
            release_object(fast);
        }
        // A third route to the same answer: atom_op must agree with apply_binary. Sequence rows
        // stay out, as they need the element-wise walk.
        if (is_atom(a) && is_atom(b) && c.opcode != FLOOR_DIV) {
            object looped = atom_op(c.opcode, a, b);
            EXPECT_EQ(show(looped), normal(c.expected));
            release_object(looped);
        }
        release_object(r);
        release_object(a);
        release_object(b);
    }
}

TEST_F(ArithmeticTest, OperandsAreNotChanged) {
    object a = value("{1, {2.5, 3}}");
    // Passing one object as both operands would expose a result written in place: a must still
    // read 2.5 where the result has 5.0.
    object r = apply_binary(PLUS, a, a);
    EXPECT_EQ(show(a), "{1,{2.5,3}}");
    EXPECT_EQ(show(r), "{2,{5.0,6}}");
    // A count back at 1 shows that references taken during the call were given back and that the
    // result does not share the outer block.
    EXPECT_EQ(reference_count(a), 1);
    release_object(r);
    release_object(a);
}

struct UnaryCase {
    int opcode;
    const char* a;
    const char* expected;
};

// Integral results are not always integers. FLOOR of -1073741823.5 is -1073741824, which the
// encoding could hold, yet it stays a double because the bound is strict. NOT_BITS reads
// 4294967295.0 as 32 set bits and so gives 0, while inverting 2147483647.0 gives -2147483648, too
// low for an integer object. SQRT gives a double even for 4.
const UnaryCase kUnaryCases[] = {
    {UMINUS, "-1073741824", "1073741824.0"},
    {UMINUS, "5", "-5"},
    {UMINUS, "2.5", "-2.5"},
    {FLOOR, "-1.5", "-2"},
    {FLOOR, "2.0", "2"},
    {FLOOR, "1073741822.5", "1073741822"},
    {FLOOR, "1073741823.5", "1073741823.0"},  // the bound is strict
    {FLOOR, "-1073741823.5", "-1073741824.0"},
    {NOT_BITS, "0", "-1"},
    {NOT_BITS, "4294967295.0", "0"},
    {NOT_BITS, "2147483647.0", "-2147483648.0"},
    {DIV2, "-3", "-1.5"},
    {DIV2, "6", "3"},
    {DIV2, "7.0", "3.5"},
    {DIV2, "{4, 5}", "{2, 2.5}"},
    {FLOOR_DIV2, "-3", "-2"},
    {FLOOR_DIV2, "7.0", "3"},
    {FLOOR_DIV2, "{-3, 3.0}", "{-2, 1}"},
    {NOT, "0", "1"},
    {NOT, "-0.0", "1"},
    {NOT, "nan", "0"},
    {NOT, "{0, 1.5, {0.0}}", "{1, 0, {1}}"},
    {SQRT, "4", "2.0"},
    {SQRT, "{2.25, 0}", "{1.5, 0.0}"},
    {LOG, "1", "0.0"},
    {ARCTAN, "0", "0.0"},
    {SIN, "0", "0.0"},
    {COS, "0.0", "1.0"},
    {TAN, "0", "0.0"},
};

TEST_F(ArithmeticTest, UnaryOperations) {
    for (const UnaryCase& c : kUnaryCases) {
        SCOPED_TRACE(std::string(OpcodeNames[c.opcode]) + " " + c.a);
        object a = value(c.a);
        object r = apply_unary(c.opcode, a);
        EXPECT_EQ(show(r), normal(c.expected));
        release_object(r);
        release_object(a);
    }
}

TEST_F(ArithmeticTest, TruthOfAtoms) {
    // Only these doubles need releasing at the end; the plain integers 0 and -1 passed below own
    // no block.
    object negative_zero = value("-0.0"), nan = value("nan"), half = value("0.5");
    EXPECT_FALSE(is_true(0));
    EXPECT_TRUE(is_true(-1));
    EXPECT_FALSE(is_true(negative_zero));
    EXPECT_TRUE(is_true(nan));
    EXPECT_TRUE(is_true(half));
    for (object x : {negative_zero, nan, half}) release_object(x);
}

// Nesting deeper than the machine stack would allow for recursion.
object nested(int depth, object innermost) {
    object s = innermost;
    // Each round wraps the value so far in a one-element sequence, so nested(3, 1) is {{{1}}} and
    // depth 0 returns the innermost value itself.
    for (int i = 0; i < depth; ++i) {
        SequenceBlock* b = new_sequence(1);
        // Elements count from 1. The new block takes over the reference to s, so s is not released
        // here.
        elements(b)[1] = s;
        s = make_sequence(b);
    }
    return s;
}

TEST_F(ArithmeticTest, DeepNestingUsesNoMachineStack) {
    constexpr int depth = 300000;
    object a = nested(depth, 1), b = nested(depth, 1), c = nested(depth, 2);
    EXPECT_EQ(compare(a, b), 0);
    // The two differ only at the innermost level, 1 against 2, so the comparison has to go all the
    // way down to find the answer.
    EXPECT_EQ(compare(a, c), -1);
    object sum = apply_binary(PLUS, a, 1);
    // Checked with compare because show() calls itself once per level and would itself need a deep
    // machine stack here.
    EXPECT_EQ(compare(sum, c), 0);
    object negated = apply_unary(UMINUS, c);
    EXPECT_EQ(compare(negated, nested(0, -2)), 1);  // any sequence sorts after an atom
    // Releasing is part of the test too: freeing each value has to work through 300000 nested
    // blocks.
    for (object x : {a, b, c, sum, negated}) release_object(x);
}

struct CompareCase {
    const char* a;
    const char* b;
    int expected;
};

// The first differing element decides before length does, so {2} sorts after {1, 9, 9}; length
// matters only when one sequence is a prefix of the other. With a NaN on either side the answer is
// -1, so swapping the operands does not flip the sign.
const CompareCase kCompareCases[] = {
    {"{1, 2}", "{1, 2, 0}", -1},
    {"{1, 2, 0}", "{1, 2}", 1},
    {"5", "{}", -1},
    {"{}", "5", 1},
    {"{}", "{}", 0},
    {"2.0", "2", 0},
    {"1", "1.5", -1},
    {"nan", "1", -1},
    {"1", "nan", -1},
    {"nan", "nan", -1},
    {"-0.0", "0", 0},
    {"{1, {2, 3}}", "{1, {2, 4}}", -1},
    {"{1, {2, 3.0}}", "{1, {2, 3}}", 0},
    {"{2}", "{1, 9, 9}", 1},
    {"{1.5}", "{{}}", -1},
    {"{-1073741824}", "{1073741823}", -1},
};

TEST_F(ArithmeticTest, CompareOrdersAtomsBeforeSequences) {
    for (const CompareCase& c : kCompareCases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        object a = value(c.a), b = value(c.b);
        EXPECT_EQ(compare(a, b), c.expected);
        // equal() has to agree with compare() on each row, including the NaN ones. There it is
        // false, although the EQUALS operation on a NaN and 1 gives 1.
        EXPECT_EQ(equal(a, b), c.expected == 0);
        release_object(a);
        release_object(b);
    }
    // Unlike the "nan" against "nan" row, which builds two separate objects, this passes one
    // object twice.
    object nan = value("nan");
    EXPECT_TRUE(equal(nan, nan));  // identical words answer at once
    release_object(nan);
}

TEST_F(ArithmeticTest, RandFollowsTheSeed) {
    // The first draw works out as follows: 40692 * 993 = 40407156, shifted right by 14, gives 2466
    // for the low half; 40014 * 6 = 240084, shifted right by 15, gives 7 for the high half.
    // Together that is 7 * 65536 + 2466 = 461218.
    set_random_seed(5);
    // Seeds 6 and 993: s1 = 40014 * 6, s2 = 40692 * 993.
    EXPECT_EQ(next_random(), ((40692u * 993u >> 14) & 0xFFFF) | ((40014u * 6u >> 15) << 16));

    auto draws = [] {
        std::vector<object> out;
        object ten = value("10.9");
        object limits = value("{3, 1, 1073741823}");
        // Odd rounds pass the integer 10 and even rounds the double 10.9. Both must draw from 1 to
        // 10, so the fraction of a limit has no effect.
        for (int i = 0; i < 50; ++i) out.push_back(rand(i % 2 ? 10 : ten));
        // A sequence of limits gives a sequence of draws, one per element. The limit 1 in second
        // place leaves 1 as the only possible draw.
        object r = rand(limits);
        EXPECT_EQ(sequence_block(r)->length, 3);
        EXPECT_EQ(elements(sequence_block(r))[2], 1);
        // The sequence goes into the list unreleased, so the caller owns it and must release the
        // last entry.
        out.push_back(r);
        release_object(ten);
        release_object(limits);
        return out;
    };
    set_random_seed(-77);
    std::vector<object> first = draws();
    set_random_seed(-77);
    std::vector<object> second = draws();
    // Stops one short of the end, because the last entry is the sequence and cannot be
    // range-checked as an integer.
    for (std::size_t i = 0; i + 1 < first.size(); ++i) {
        EXPECT_GE(first[i], 1);
        EXPECT_LE(first[i], 10);
    }
    // Compared as text because the two final sequences are separate blocks: their object words
    // differ even when their contents match.
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(show(first[i]), show(second[i]));
    release_object(first.back());
    release_object(second.back());

    // A clock seed makes the draws unpredictable, so the check uses limit 1, whose answer does not
    // depend on the seed.
    seed_random_from_clock();
    object r = rand(1);
    EXPECT_EQ(r, 1);
}

// For rows whose operation fails: control does not come back from apply_binary, so there is no
// result to keep and no operand to release.
void binary(int opcode, const char* a, const char* b) { apply_binary(opcode, value(a), value(b)); }
void unary(int opcode, const char* a) { apply_unary(opcode, value(a)); }

// Each text must match a whole line of the report. Several rows sit one step outside a limit:
// 4294967296.0 is one above the largest double accepted as 32 bits, and -2147483649.0 one below
// the smallest. In the nested lengths row the outer lengths and the first elements agree, so the
// message reports the inner pair, 2 and 1. A bad integer passed straight to rand is worded
// differently from a bad element or double.
const FailureCase kFailures[] = {
    {"integer divide", [] { binary(DIVIDE, "1", "0"); }, "attempt to divide by 0", "деление на ноль не допускается"_cp866},
    {"inline divide", [] { integer_divide(1, 0); }, "attempt to divide by 0", "деление на ноль не допускается"_cp866},
    {"double divide by -0.0", [] { binary(DIVIDE, "1.5", "-0.0"); }, "attempt to divide by 0",
     "деление на ноль не допускается"_cp866},
    {"floor divide", [] { binary(FLOOR_DIV, "7", "0"); }, "attempt to divide by 0",
     "деление на ноль не допускается"_cp866},
    {"floor divide of a sequence", [] { binary(FLOOR_DIV, "{7}", "0.0"); }, "attempt to divide by 0",
     "деление на ноль не допускается"_cp866},
    {"remainder", [] { binary(REMAINDER, "7", "0"); }, "can't get remainder of a number divided by 0",
     "остаток от деления на ноль не существует"_cp866},
    {"double remainder", [] { binary(REMAINDER, "7.5", "0.0"); }, "can't get remainder of a number divided by 0",
     "остаток от деления на ноль не существует"_cp866},
    {"bitwise above", [] { binary(AND_BITS, "4294967296.0", "1"); }, "bitwise operations are limited to 32-bit numbers",
     "битовые операции ограничены 32-битными числами"_cp866},
    {"bitwise below", [] { unary(NOT_BITS, "-2147483649.0"); }, "bitwise operations are limited to 32-bit numbers",
     "битовые операции ограничены 32-битными числами"_cp866},
    {"bitwise nan", [] { binary(OR_BITS, "1", "nan"); }, "bitwise operations are limited to 32-bit numbers",
     "битовые операции ограничены 32-битными числами"_cp866},
    {"zero to zero", [] { binary(POWER, "0", "0"); }, "can't raise 0 to power <= 0",
     "возведение 0 в степень <= 0 не допускается"_cp866},
    {"zero to negative double", [] { binary(POWER, "0.0", "-1.5"); }, "can't raise 0 to power <= 0",
     "возведение 0 в степень <= 0 не допускается"_cp866},
    {"negative to fraction", [] { binary(POWER, "-8", "0.333"); }, "can't raise negative number to non-integer power",
     "возведение отрицательного числа в нецелую степень не допускается"_cp866},
    {"square root", [] { unary(SQRT, "-1"); }, "attempt to take square root of a negative number",
     "извлечение квадратного корня из отрицательного числа не допускается"_cp866},
    {"double square root", [] { unary(SQRT, "{-0.5}"); }, "attempt to take square root of a negative number",
     "извлечение квадратного корня из отрицательного числа не допускается"_cp866},
    {"log of zero", [] { unary(LOG, "0"); }, "may only take log of a positive number",
     "взятие логарифма отрицательного числа не допускается"_cp866},
    {"log of a negative", [] { unary(LOG, "-1.0"); }, "may only take log of a positive number",
     "взятие логарифма отрицательного числа не допускается"_cp866},
    {"lengths", [] { binary(PLUS, "{1, 2, 3}", "{1, 2}"); }, "sequence lengths are not the same (3 != 2)",
     "длины рядов не идентичны (3 != 2)"_cp866},
    {"nested lengths", [] { binary(LESS, "{{1}, {1, 2}}", "{{1}, {1}}"); },
     "sequence lengths are not the same (2 != 1)", "длины рядов не идентичны (2 != 1)"_cp866},
    {"rand direct", [] { rand(0); }, "argument to rand() must be >= 1", "аргумент для rand() должен быть >= 1"_cp866},
    {"rand in a sequence", [] { rand(value("{5, 0}")); }, "argument to rand must be >= 1",
     "аргумент функции rand() должен быть >= 1"_cp866},
    {"rand of a small atom", [] { rand(value("0.5")); }, "argument to rand must be >= 1",
     "аргумент функции rand() должен быть >= 1"_cp866},
    {"rand of a large atom", [] { rand(value("1073741824.0")); }, "argument to rand must be <= 1073741823",
     "аргумент функции rand() должен быть <= 1073741823"_cp866},
};

TEST_F(ArithmeticTest, FailureMessagesInBothLanguages) {
    // Each row runs twice, once per language, each time in its own child process, so neither the
    // exit nor the language setting touches the next row.
    for (const FailureCase& c : kFailures) expect_failure_texts(c);
}

}  // namespace
