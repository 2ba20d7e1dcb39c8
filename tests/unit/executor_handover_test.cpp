// The hand-over: literal encodings, the conversion of IL and the checks of
// `backend`'s argument.
#include <cstring>

#include "executor/handover.h"
#include "executor_fixture.h"

using namespace executor_test;

namespace {

class HandOver : public ::testing::Test {
protected:
    Machine machine;
};

LiteralBuffer encoded(const char* text) {
    LiteralBuffer out;
    encode_value(value(text), out);
    return out;
}

struct EncodingCase {
    const char* value;
    LiteralBuffer bytes;
};

TEST_F(HandOver, EncodesEachFormAtItsBoundaries) {
    const EncodingCase cases[] = {
        {"-2", {0}},
        {"246", {248}},
        {"247", {249, 247, 128}},  // 247 + 32768, little-endian
        {"-32768", {249, 0, 0}},
        {"32768", {250, 0, 0x80, 0x80}},
        {"-8388609", {251, 0xFF, 0xFF, 0x7F, 0x7F}},
        {"5.0", {7}},  // an integral atom is an integer
        {"0.5", {252, 0, 0, 0, 0x3F}},
        {"{}", {254, 0}},
        {"{1, {2}}", {254, 2, 3, 254, 1, 4}},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(encoded(c.value), c.bytes);
    }
    EXPECT_EQ(encoded("0.1")[0], 253);
    EXPECT_EQ(encoded("0.1").size(), 9u);
}

TEST_F(HandOver, LongSequenceUsesThe32BitCount) {
    object s = new_string(std::string(300, 'a').c_str());
    LiteralBuffer out;
    encode_value(s, out);
    ASSERT_EQ(out.size(), 5u + 300u);
    EXPECT_EQ(LiteralBuffer(out.begin(), out.begin() + 5), (LiteralBuffer{255, 0x2C, 1, 0, 0}));
    EXPECT_EQ(out[5], 'a' + 2);
}

TEST_F(HandOver, DecodingGivesBackWhatWasEncoded) {
    for (const char* text : {"-2", "246", "247", "-1073741824", "1073741823", "-8388608", "8388607", "0.5", "0.1",
                             "1e300", "-1.5", "{}", "{1, {2.5, {}}, -300, 70000}"}) {
        SCOPED_TRACE(text);
        LiteralBuffer bytes = encoded(text);
        const std::uint8_t* cursor = bytes.data();
        EXPECT_EQ(show(decode_value(cursor)), show(value(text)));
        EXPECT_EQ(cursor, bytes.data() + bytes.size());
    }
}

TEST_F(HandOver, ConversionTurnsSymbolsAndJumpsIntoAddresses) {
    int x = machine.variable("x");
    std::vector<ILWord> code = {5, ASSIGN, x, x, ELSE, 1};
    convert_code(code.data());
    EXPECT_EQ(code[1], ASSIGN);
    EXPECT_EQ(code[2], reinterpret_cast<ILWord>(&machine.record(x)));
    EXPECT_EQ(code[5], reinterpret_cast<ILWord>(&code[1]));
}

// A routine's record is one of its own: its slot in the symbols' array leads
// to it, and an operand naming the routine, as a chain passing it, is its
// address, which the call path reads the routine's fields from.
TEST_F(HandOver, OperandsNamingARoutineAddressItsOwnRecord) {
    int f = machine.routine("f", TK_FUNC_NAME, {"n"});
    int n = f + 1;
    RoutineRecord& routine = machine.routine_record(f);
    EXPECT_EQ(Symbols.records[f].routine, &routine);
    EXPECT_EQ(&Symbols.symbol(f), &routine);
    EXPECT_EQ(&Symbols.symbol(n), &Symbols.records[n]);
    EXPECT_EQ(routine.next, &machine.record(n));
    EXPECT_STREQ(routine.name, "f");
    std::vector<ILWord> code = {3, RETURNF, f, n};
    convert_code(code.data());
    EXPECT_EQ(code[2], reinterpret_cast<ILWord>(&routine));
    EXPECT_EQ(code[3], reinterpret_cast<ILWord>(&machine.record(n)));
}

TEST_F(HandOver, ConversionRejectsBadIl) {
    int x = machine.variable("x");
    std::vector<ILWord> bad_opcode = {4, ASSIGN, x, x, 169};
    EXPECT_RUN_FAILS(convert_code(bad_opcode.data()), "BAD IL OPCODE: i is 4, word is 169, len is 4");
    std::vector<ILWord> zero = {1, 0};
    EXPECT_RUN_FAILS(convert_code(zero.data()), "BAD IL OPCODE: i is 1, word is 0, len is 1");
    std::vector<ILWord> rejected = {3, SC2_NULL, x, x};
    EXPECT_RUN_FAILS(convert_code(rejected.data()), "UNKNOWN IL OPCODE");
    // Operands that would become wild addresses are refused too.
    std::vector<ILWord> wild_symbol = {3, ASSIGN, x, 999};
    EXPECT_RUN_FAILS(convert_code(wild_symbol.data()), "BAD IL OPCODE");
    std::vector<ILWord> wild_jump = {2, ELSE, 7};
    EXPECT_RUN_FAILS(convert_code(wild_jump.data()), "BAD IL OPCODE");
    // Jumps are followed without testing the opcode there, so a target inside
    // an instruction (here ELSE's own operand) is refused.
    std::vector<ILWord> into_operand = {4, ELSE, 2, ELSE, 1};
    EXPECT_RUN_FAILS(convert_code(into_operand.data()), "BAD IL OPCODE: i is 1, word is 2, len is 4");
    std::vector<ILWord> cut_short = {2, ASSIGN, x};
    EXPECT_RUN_FAILS(convert_code(cut_short.data()), "BAD IL OPCODE");
    // The executor steps to the next instruction untested, so code must not
    // run off its end.
    std::vector<ILWord> runs_off = {3, ASSIGN, x, x};
    EXPECT_RUN_FAILS(convert_code(runs_off.data()), "BAD IL OPCODE: i is 1, word is 18, len is 3");
    // The operands the executor reads as a routine's record must name one.
    int f = machine.routine("f", TK_PROC_NAME, {});
    std::vector<ILWord> return_of_variable = {2, RETURNP, x};
    EXPECT_RUN_FAILS(convert_code(return_of_variable.data()), "BAD IL OPCODE: i is 1, word is 29, len is 2");
    std::vector<ILWord> result_of_variable = {3, RETURNF, x, x};
    EXPECT_RUN_FAILS(convert_code(result_of_variable.data()), "BAD IL OPCODE: i is 1, word is 28, len is 3");
    const ILWord step = machine.constant("1");
    auto loop_of = [&](ILWord sub) {
        return std::vector<ILWord>{14, FOR, step, step, step, sub, x, 13, ENDFOR_GENERAL, 8, step, x, step, RETURNP, f};
    };
    std::vector<ILWord> loop = loop_of(f), loop_of_variable = loop_of(x);
    convert_code(loop.data());
    EXPECT_RUN_FAILS(convert_code(loop_of_variable.data()), "BAD IL OPCODE: i is 1, word is 21, len is 14");
    std::vector<ILWord> empty = {0};
    EXPECT_RUN_FAILS(convert_code(empty.data()), "BAD IL OPCODE: i is 0, word is 0, len is 0");
    UiLanguage = 2;
    EXPECT_RUN_FAILS(convert_code(rejected.data()), "\x8D\x85\x84\x8E\x8F\x93\x91\x92\x88\x8C\x9B\x89 \x8A\x8E\x84 IL");
    UiLanguage = 1;
}

// Each line of a table of runs has the file, number and text of its own run,
// at the first and last line of a run as in its middle.
TEST_F(HandOver, LineTableFindsEachLineInItsRun) {
    char traced[] = "? x";
    char none[] = "";
    LineRun runs[] = {{{none, 1, 1, 0}, 1, 4}, {{traced, 5, 1, LINE_TRACE}, 5, 1}, {{none, 1, 2, 0}, 6, 3},
                      {{none, 6, 1, 0}, 9, 2}};
    const LineTable table{10, 4, runs};
    struct Case { std::int32_t k; std::uint32_t number; int file; const char* text; };
    const Case cases[] = {{1, 1, 1, ""}, {3, 3, 1, ""}, {4, 4, 1, ""}, {5, 5, 1, "? x"}, {6, 1, 2, ""},
                          {8, 3, 2, ""}, {9, 6, 1, ""}, {10, 7, 1, ""}};
    for (const Case& c : cases) {
        const LineEntry line = table.line(c.k);
        EXPECT_EQ(line.line_number, c.number) << c.k;
        EXPECT_EQ(line.file_number, c.file) << c.k;
        EXPECT_STREQ(line_text(line), c.text) << c.k;
    }
    EXPECT_EQ(&table.run_of(5), &runs[1]);
}

TEST_F(HandOver, BackendChecksItsArgument) {
    EXPECT_RUN_FAILS(backend(value("{1, 2, 3}")), "BACKEND requires a sequence of length 4");
    EXPECT_RUN_FAILS(backend(5), "BACKEND requires a sequence of length 4");
    EXPECT_RUN_FAILS(backend(value("{1, 2, {3}, 4}")), "backend: an integer was expected, not a sequence");
}

}  // namespace
