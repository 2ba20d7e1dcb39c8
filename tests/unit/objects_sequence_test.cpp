// Growing, subscripting, slicing and searching sequences.
#include "objects/sequence_ops.h"
#include "objects_ops_support.h"
#include "platform/cp866.h"

using namespace objects_ops_test;

namespace {

// Checks how sequences grow, are read and are changed, by the values they show and by what happens
// to the block behind them. Small helpers measure the free slots before and after the elements, so
// a test can tell growth in place from a copy. An unchanged object word means the block was kept,
// and reference counts show who holds an element. A table at the end pairs failing calls with
// their texts in two languages.
std::int32_t prefill(object s) {
    const SequenceBlock* b = sequence_block(s);
    // With no front room, base points at the postfill field, one word before element 1. Each free
    // slot in front moves it 4 bytes further.
    return std::int32_t(b->base - region_offset(&b->postfill)) / 4;
}
std::int32_t postfill(object s) { return sequence_block(s)->postfill; }
// The end marker after the last element is not counted, so an empty block from new_sequence(0) has
// capacity 0.
std::int32_t capacity(object s) { return prefill(s) + sequence_block(s)->length + postfill(s); }
object empty_sequence() { return make_sequence(new_sequence(0)); }

class SequenceTest : public ObjectsTest {};

TEST_F(SequenceTest, AppendGrowsBySoleHolderInPlace) {
    object s = empty_sequence();
    append(&s, s, 0);
    // A full block of capacity c grows to c + c / 4 + 4. From 0 that is 4 slots, and the new
    // element leaves 3 behind it.
    EXPECT_EQ(capacity(s), 4);
    EXPECT_EQ(postfill(s), 3);

    // Counted from {}: every growth changes the capacity once.
    release_object(s);
    s = empty_sequence();
    int growths = 0;
    for (int i = 0; i < 1000; ++i) {
        std::int32_t before = capacity(s);
        append(&s, s, i);
        growths += capacity(s) != before;
    }
    // The capacities run 4, 9, 15, 22, 31, 42, 56, 74, 96, 124, 159, 202, 256, 324, 409, 515, 647,
    // 812, 1019; the nineteenth is the first to hold 1000.
    EXPECT_EQ(growths, 19);
    EXPECT_EQ(length(s), 1000);
    for (int i = 1; i <= 1000; ++i) ASSERT_EQ(subscript(s, i), i - 1);
    release_object(s);
}

TEST_F(SequenceTest, AppendToASharedSequenceCopies) {
    object s = value("{1, 2, 3}");
    object x = value("2.5");
    object t = s;  // the target holds s, but so does s itself
    // The assignment to t copied only the word, so the second holder is counted by hand. Growing a
    // block held twice in place would change s along with t.
    add_reference(s);
    append(&t, s, x);
    EXPECT_EQ(show(t), "{1,2,3,2.5}");
    // The block of 3 slots grows to 3 + 3 / 4 + 4 = 7, and 4 elements leave 3 spare.
    EXPECT_EQ(postfill(t), 3 / 4 + 3);
    EXPECT_EQ(show(s), "{1,2,3}");
    // Storing the result in t gave up the reference t had on s. x is now held by its variable and
    // by the last element of t.
    EXPECT_EQ(reference_count(s), 1);
    EXPECT_EQ(reference_count(x), 2);

    object u = 0;  // a target that does not hold s
    // s has a single holder again, but that holder is not the target, so its block must stay as it
    // is.
    append(&u, s, x);
    EXPECT_EQ(show(u), "{1,2,3,2.5}");
    EXPECT_EQ(show(s), "{1,2,3}");
    for (object v : {s, x, t, u}) release_object(v);
}

TEST_F(SequenceTest, PrependReusesFrontRoomOnlyOfItsOwnBlocks) {
    object s = empty_sequence();
    prepend(&s, s, 1);
    // Growth by prepend puts the spare slots in front: 4 slots, one filled, 3 free before it.
    EXPECT_EQ(prefill(s), 3);
    EXPECT_EQ(postfill(s), 0);
    object block = s;
    prepend(&s, s, 2);
    EXPECT_EQ(s, block);
    EXPECT_EQ(show(s), "{2,1}");

    object t = empty_sequence();
    append(&t, t, 1);
    block = t;
    // The 3 spare slots left by append lie behind the elements and are no use here, so prepend
    // needs a new block.
    prepend(&t, t, 0);
    EXPECT_NE(t, block);
    EXPECT_EQ(show(t), "{0,1}");
    release_object(s);
    release_object(t);
}

TEST_F(SequenceTest, ConcatenateFormsAndInPlaceGrowth) {
    object t = 0;
    object half = value("0.5"), pair = value("{1, 2}");
    concatenate(&t, 1, half);
    EXPECT_EQ(show(t), "{1,0.5}");
    concatenate(&t, pair, 3);
    EXPECT_EQ(show(t), "{1,2,3}");
    concatenate(&t, half, pair);
    EXPECT_EQ(show(t), "{0.5,1,2}");

    // Twenty appends leave two spare slots: joining four grows the block by
    // the append rule, joining two more then fits in place.
    object s = empty_sequence();
    for (int i = 1; i <= 20; ++i) append(&s, s, i);
    ASSERT_EQ(postfill(s), 2);
    object four = value("{21, 22, 23, 24}");
    concatenate(&s, s, four);
    EXPECT_EQ(length(s), 24);
    EXPECT_EQ(capacity(s), 22 + 22 / 4 + 4);
    object block = s;
    // 31 slots with 24 elements leave 7 spare, so two more fit without a new block.
    concatenate(&s, s, pair);
    EXPECT_EQ(s, block);
    EXPECT_EQ(length(s), 26);
    EXPECT_EQ(subscript(s, 24), 24);
    EXPECT_EQ(subscript(s, 26), 2);

    // s & s reads the block it extends.
    concatenate(&s, s, s);
    // The 26 elements are doubled: position 27 repeats position 1, and position 52 repeats
    // position 26, the last element of pair.
    EXPECT_EQ(length(s), 52);
    EXPECT_EQ(subscript(s, 27), 1);
    EXPECT_EQ(subscript(s, 52), 2);

    object u = value("{9}");
    object shared = u;
    add_reference(u);
    concatenate(&u, u, pair);
    EXPECT_EQ(show(u), "{9,1,2}");
    EXPECT_EQ(show(shared), "{9}");
    for (object v : {t, half, pair, s, four, u, shared}) release_object(v);
}

TEST_F(SequenceTest, ConcatenateManyJoinsInSourceOrder) {
    object a = value("{1, 2}"), b = value("3.5"), c = value("{4}");
    object* stored[] = {&c, &b, &a};  // last operand first
    object t = value("{99}");
    concatenate_many(&t, stored, 3);
    EXPECT_EQ(show(t), "{1,2,3.5,4}");
    EXPECT_EQ(reference_count(b), 2);
    for (object v : {a, b, c, t}) release_object(v);
}

TEST_F(SequenceTest, Repeat) {
    object x = value("{1}"), count = value("2.7");
    object r = repeat(0, 0);
    EXPECT_EQ(show(r), "{}");
    release_object(r);
    // The count 2.7 is cut to 2. Both elements are the object x itself, so its count goes from 1
    // to 3 and back when the result is released.
    r = repeat(x, count);
    EXPECT_EQ(show(r), "{{1},{1}}");
    EXPECT_EQ(reference_count(x), 3);
    release_object(r);
    EXPECT_EQ(reference_count(x), 1);
    for (object v : {x, count}) release_object(v);
}

TEST_F(SequenceTest, SubscriptReadAndWrite) {
    object s = value("{10, 2.5, {30}}");
    object index = value("2.9");
    // The subscript is cut toward zero, so 2.9 reads element 2. The returned object still belongs
    // to s and is not released here.
    EXPECT_EQ(show(subscript(s, index)), "2.5");
    object t = 0;
    read_subscript(&t, s, 3);
    EXPECT_EQ(show(t), "{30}");
    // Unlike subscript, read_subscript adds a reference for its target, so {30} is held by both s
    // and t.
    EXPECT_EQ(reference_count(t), 2);

    // Copy on write: the other holder keeps its value.
    object other = s;
    add_reference(s);
    assign_subscript(&s, index, 7);
    EXPECT_EQ(show(s), "{10,7,{30}}");
    EXPECT_EQ(show(other), "{10,2.5,{30}}");

    // s[i] = s[i] and s[i] = s.
    assign_subscript(&s, 3, subscript(s, 3));
    EXPECT_EQ(show(s), "{10,7,{30}}");
    // Writing s into its own block would make it contain itself. The old value has to become
    // element 1 of a new block, with elements 2 and 3 unchanged.
    assign_subscript(&s, 1, s);
    EXPECT_EQ(show(s), "{{10,7,{30}},7,{30}}");
    for (object v : {s, index, t, other}) release_object(v);
}

TEST_F(SequenceTest, SliceBoundsAndEmptySlices) {
    object s = value("{1, 2, 3}");
    object lo = value("1.9"), hi = value("2.9");
    object t = 0;
    read_slice(&t, s, lo, hi);
    EXPECT_EQ(show(t), "{1,2}");
    read_slice(&t, s, 1, 0);
    EXPECT_EQ(show(t), "{}");
    // An empty slice may start one past the last element: for 4 to 3 the length is 3 - 4 + 1 = 0,
    // so 4 is accepted although s has only 3 elements.
    read_slice(&t, s, 4, 3);
    EXPECT_EQ(show(t), "{}");
    SliceBounds b = check_slice(s, 2, 1);
    EXPECT_EQ(b.lo, 2);
    EXPECT_EQ(b.hi, 1);
    for (object v : {s, lo, hi, t}) release_object(v);
}

TEST_F(SequenceTest, ReadSliceKeepsTheBlockOfASoleHolder) {
    object s = value("{2.5, 2, 3, 4, 5, 6, 7, 8}");
    object first = elements(sequence_block(s))[1];
    add_reference(first);
    object block = s;
    // The sole holder keeps 7 of 8 elements, so the block stays and base moves up one slot, past
    // the dropped one.
    read_slice(&s, s, 2, 8);
    EXPECT_EQ(s, block);
    EXPECT_EQ(prefill(s), 1);
    EXPECT_EQ(show(s), "{2,3,4,5,6,7,8}");
    EXPECT_EQ(reference_count(first), 1);  // the dropped element was released
    prepend(&s, s, first);
    EXPECT_EQ(s, block);  // the dropped slot became front room
    EXPECT_EQ(show(s), "{2.5,2,3,4,5,6,7,8}");

    // A small share of a large block is copied out.
    object large = repeat(1, 20);
    block = large;
    // Keeping one element of 20 in place would tie up 19 unused slots.
    read_slice(&large, large, 3, 3);
    EXPECT_NE(large, block);
    EXPECT_EQ(show(large), "{1}");
    for (object v : {s, first, large}) release_object(v);
}

TEST_F(SequenceTest, AssignSlice) {
    object s = value("{1, 2, 3, 4, 5}");
    object other = s;
    add_reference(s);
    object x = value("0.5");
    // An atom goes into each slot of the slice, so x is held by its variable and three slots. The
    // shared block is copied first, which leaves other alone.
    assign_slice(&s, 2, 4, x);
    EXPECT_EQ(show(s), "{1,0.5,0.5,0.5,5}");
    EXPECT_EQ(show(other), "{1,2,3,4,5}");
    EXPECT_EQ(reference_count(x), 4);
    object y = value("{7, 8}");
    // The slice length equals the length of y, so its elements go in one by one. Slot 2 held x,
    // whose count drops from 4 to 3.
    assign_slice(&s, 1, 2, y);
    EXPECT_EQ(show(s), "{7,8,0.5,0.5,5}");
    EXPECT_EQ(reference_count(x), 3);

    // x taken from the slots being overwritten.
    object nested = value("{{7, 8}, 5}");
    // The value assigned sits in slot 1 of the slice itself. It must outlive the release of that
    // slot, or its elements could be gone before they are copied.
    assign_slice(&nested, 1, 2, elements(sequence_block(nested))[1]);
    EXPECT_EQ(show(nested), "{7,8}");
    assign_slice(&nested, 1, 2, nested);
    EXPECT_EQ(show(nested), "{7,8}");
    for (object v : {s, other, x, y, nested}) release_object(v);
}

TEST_F(SequenceTest, FindAndMatch) {
    // Operands are source text, built anew for each case, and expected is a position counted from
    // 1, or 0 for not found. Nested sequences must match whole: {1} is not found at {1, 2}.
    struct Case {
        object (*op)(object, object);
        const char* a;
        const char* b;
        object expected;
    } cases[] = {
        {find, "1", "{1.0}", 1},
        {find, "{1}", "{{1.0}}", 1},
        {find, "2", "{}", 0},
        {find, "2.0", "{1, 2}", 2},
        {find, "{1}", "{1, {1, 2}, {1}}", 3},
        {find, "3", "{1, 2}", 0},
        {match, "{2, 3}", "{1, 2, 3}", 2},
        {match, "{2.0, {3}}", "{1, 2, {3}}", 2},
        {match, "{4}", "{1, 2}", 0},
        {match, "{1, 2, 3}", "{1, 2}", 0},
        // An integer first element: the same word, an equal atom, retries.
        {match, "{2, 3}", "{1, 2.0, 3}", 2},
        {match, "{2, 3}", "{2, 2, 2, 3.0}", 3},
        {match, "{3, {4}}", "{3, 3, {4}}", 2},
        {match, "{7}", "{1, 2, 3, 7.0}", 4},
        {match, "{1}", "{1}", 1},
        {match, "{5, 6}", "{1, 2, 5}", 0},
        {match, "{5, 6}", "{5, 6.5, 5}", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " in " + c.b);
        object a = value(c.a), b = value(c.b);
        // For {2, 3} in {2, 2, 2, 3.0} the first element fits at 1 and 2 but the second does not,
        // so the search goes on to 3. In {1, 2, 5} the 5 fits with no room for the 6, which gives
        // 0.
        EXPECT_EQ(c.op(a, b), c.expected);
        release_object(a);
        release_object(b);
    }
}

const FailureCase kFailures[] = {
    {"append to an atom", [] { object t = 0; append(&t, 1, 2); }, "first argument of append must be a sequence",
     "первый аргумент append() должен быть типа ряд"_cp866},
    {"prepend to an atom", [] { object t = 0; prepend(&t, value("1.5"), 2); },
     "first argument of prepend must be a sequence", "первый аргумент prepend() должен быть типа ряд"_cp866},
    {"repeat too often", [] { repeat(1, value("1073741824.0")); }, "repetition count is too large",
     "число повторений слишком велико"_cp866},
    {"repeat negative", [] { repeat(1, -1); }, "repetition count must not be negative",
     "число повторений должно быть положительным"_cp866},
    {"repeat negative atom", [] { repeat(1, value("-0.5")); }, "repetition count must not be negative",
     "число повторений должно быть положительным"_cp866},
    {"repeat by a sequence", [] { repeat(1, value("{}")); }, "repetition count must be an atom",
     "число повторений не может быть типа ряд"_cp866},
    {"length of an atom", [] { length(5); }, "length of an atom is not defined",
     "длина для атома не существует"_cp866},
    {"read s[0]", [] { subscript(value("{1, 2, 3}"), 0); },
     "subscript value 0 is out of bounds, reading from a sequence of length 3",
     "величина индекса 0 вне границ, чтение в ряде длины 3"_cp866},
    {"read s[length + 1]", [] { subscript(value("{1, 2, 3}"), 4); },
     "subscript value 4 is out of bounds, reading from a sequence of length 3",
     "величина индекса 4 вне границ, чтение в ряде длины 3"_cp866},
    {"read s[-1]", [] { subscript(value("{1, 2, 3}"), -1); },
     "subscript value -1 is out of bounds, reading from a sequence of length 3",
     "величина индекса -1 вне границ, чтение в ряде длины 3"_cp866},
    {"read s[0.5]", [] { subscript(value("{1}"), value("0.5")); },
     "subscript value 0.5 is out of bounds, reading from a sequence of length 1",
     "величина индекса 0.5 вне границ, чтение в ряде длины 1"_cp866},
    {"read beyond 32 bits", [] { subscript(value("{1, 2}"), value("4294967298.0")); },
     "subscript value 4294967298 is out of bounds, reading from a sequence of length 2",
     "величина индекса 4294967298 вне границ, чтение в ряде длины 2"_cp866},
    {"read s[{1}]", [] { subscript(value("{1}"), value("{1}")); },
     "subscript must be an atom\n(reading an element of a sequence)",
     "индекс должен быть атомом\n(чтение элемента ряда)"_cp866},
    {"assign s[4]", [] { object s = value("{1, 2, 3}"); assign_subscript(&s, 4, 0); },
     "subscript value 4 is out of bounds, assigning to a sequence of length 3",
     "величина индекса 4 вне границ, присваивание в ряде длины 3"_cp866},
    {"assign s[-2.5]", [] { object s = value("{1}"); assign_subscript(&s, value("-2.5"), 0); },
     "subscript value -2.5 is out of bounds, assigning to a sequence of length 1",
     "величина индекса -2.5 вне границ, присваивание в ряде длины 1"_cp866},
    {"assign s[{}]", [] { object s = value("{1}"); assign_subscript(&s, value("{}"), 0); },
     "subscript must be an atom\n(assigning to subscript of a sequence)",
     "индекс должен быть атомом\n(присваивание индексу ряда"_cp866},
    {"slice of an atom", [] { check_slice(5, 1, 1); }, "attempt to slice an atom", "сечение атома невозможно"_cp866},
    {"slice lower index", [] { check_slice(value("{1}"), 0, 1); }, "slice lower index is less than 1 (0)",
     "нижний индекс сечения должен быть не меньше 1 (0)"_cp866},
    {"slice upper index", [] { check_slice(value("{1}"), 1, -1); }, "slice upper index is less than 0 (-1)",
     "верхний индекс сечения должен быть не меньше 0 (-1)"_cp866},
    {"slice length", [] { check_slice(value("{1, 2, 3}"), 3, 1); }, "slice length is less than 0 (-1)",
     "длина отрезка должна быть не меньше 0 (-1)"_cp866},
    {"empty slice past the end", [] { check_slice(value("{1, 2, 3}"), 5, 4); },
     "slice starts past end of sequence (5 > 3)", "сечение должно начинаться не за концом ряда (5 > 3)"_cp866},
    {"slice starting past the end", [] { check_slice(value("{1, 2, 3}"), 4, 4); },
     "slice starts past end of sequence (4 > 3)", "сечение должно начинаться не за концом ряда (4 > 3)"_cp866},
    {"slice ending past the end", [] { check_slice(value("{1, 2, 3}"), 2, value("4.5")); },
     "slice ends past end of sequence (4 > 3)", "сечение должно заканчиваться не за концом ряда (4 > 3)"_cp866},
    {"slice lower index a sequence", [] { check_slice(value("{1}"), value("{}"), 1); },
     "slice lower index is not an atom", "нижний индекс сечения должен быть типа атом"_cp866},
    {"slice upper index a sequence", [] { check_slice(value("{1}"), 1, value("{}")); },
     "slice upper index is not an atom", "верхний индекс сечения должен быть типа атом"_cp866},
    {"read slice", [] { object t = 0; read_slice(&t, value("{1}"), 2, 2); },
     "slice starts past end of sequence (2 > 1)", "сечение должно начинаться не за концом ряда (2 > 1)"_cp866},
    {"assign slice lengths", [] { object s = value("{1, 2, 3, 4}"); assign_slice(&s, 2, 4, value("{1, 2}")); },
     "lengths do not match on assignment to slice (3 != 2)",
     "длины по присваиванию величины отрезку должны совпадать (3 != 2)"_cp866},
    {"assign slice bounds", [] { object s = value("{1}"); assign_slice(&s, 1, 2, 0); },
     "slice ends past end of sequence (2 > 1)", "сечение должно заканчиваться не за концом ряда (2 > 1)"_cp866},
    {"find in an atom", [] { find(1, 1); }, "second argument of find() must be a sequence",
     "второй аргумент функции find() должен быть типа ряд"_cp866},
    {"match an atom", [] { match(1, value("{1}")); }, "first argument of match() must be a sequence",
     "первый аргумент функции match() должен быть типа ряд"_cp866},
    {"match in an atom", [] { match(value("{1}"), 1); }, "second argument of match() must be a sequence",
     "второй аргумент функции match() должен быть типа ряд"_cp866},
    {"match the empty sequence", [] { match(value("{}"), value("{1}")); },
     "first argument of match() must be a non-empty sequence",
     "первый аргумент функции match() должен быть непустым рядом"_cp866},
};

TEST_F(SequenceTest, FailureMessagesInBothLanguages) {
    for (const FailureCase& c : kFailures) expect_failure_texts(c);
}

}  // namespace
