// printf, sprintf and the value display of print, `?` and variable listings.
#include "runtime/format.h"

#include <cstdio>

#include "platform/cp866.h"
#include "platform/terminal.h"
#include "runtime/console.h"
#include "runtime_io_fixture.h"

namespace runtime_io_test {
namespace {

using FormatTest = RuntimeIoTest;
using FormatDeathTest = RuntimeIoTest;

// Goes through text(), so a result that is not a sequence compares as "<atom>" and fails the check
// instead of being read as bytes.
std::string sprintf_text(object format, object values) { return text(SprintFormatted(format, values)); }

TEST_F(FormatTest, SprintfConversions) {
    struct Case {
        const char* format;
        // An atom here is reused for every specifier, while a sequence is used up one element per
        // specifier and its surplus ignored. A bare text therefore counts as a list of character
        // codes: "abc" under %s gives just "a".
        object values;
        // A std::string and not a char pointer, because the row with "a\0b" expects a zero byte in
        // the middle of its five bytes.
        std::string expected;
    } cases[] = {
        {"%d%%\n", 50, "50%\n"},
        {"%d %d", 7, "7 7"},  // one atom serves every specifier
        {"%d|%5d|%-5d|%05d|%+d", seq({1, 2, 3, 4, 5}), "1|    2|3    |00004|+5"},
        {"%d", num(3.99), "3"},
        {"%d", num(-3.99), "-3"},
        {"%d", num(1e10), "10000000000"},
        {"%14d|", num(-1e10), "  -10000000000|"},  // flags and width kept, precision 0
        {"%x %x %o", seq({255, -1, 8}), "FF FFFFFFFF 10"},
        {"%x", num(3e9), "B2D05E00"},
        {"%x", num(-1.5), "FFFFFFFF"},  // in the 32-bit range: truncated first
        {"%5.2f|%e|%g|%g", seq({num(3.14159), 1, 100, num(0.5)}), " 3.14|1.000000e+00|100|0.5"},
        {"%s", 65, "A"},
        {"%5s|%-5s|%.1s|%s", seq({str("ab"), str("ab"), str("ab"), num(66.9)}), "   ab|ab   |a|B"},
        {"[%s]", seq({str(std::string("a\0b", 3))}), std::string("[a\0b]", 5)},
        {"%s and %s", seq({str("x"), str("y"), str("unused")}), "x and y"},
        {"%s", str("abc"), "a"},  // a text as the values is a list of three values
        {"plain", seq({}), "plain"},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        // All rows share one EXPECT_EQ, so the trace is what names the failing format.
        SCOPED_TRACE(c.format);
        EXPECT_EQ(sprintf_text(str(c.format), c.values), c.expected);
    }
}

// The fraction is dropped and the low byte kept: 321.5 becomes 321, and 321 - 256 = 65, which is
// 'A'. With no specifier in the format, the value 1 goes unused.
TEST_F(FormatTest, AtomFormatIsOneByte) { EXPECT_EQ(sprintf_text(num(321.5), seq({1})), "A"); }

TEST_F(FormatTest, LongLiteralRunsAndHugeWidths) {
    std::string literal(250, 'z');
    EXPECT_EQ(sprintf_text(str(literal + "%d" + literal), 1), literal + "1" + literal);
    // A written width far beyond any sensible line is held to a bound.
    std::string wide = sprintf_text(str("%99999999999d"), 5);
    // The bound is 1048576 bytes for the whole field; the digit is right-aligned in it, so it must
    // be the last byte.
    EXPECT_EQ(wide.size(), std::size_t(1) << 20);
    EXPECT_EQ(wide.back(), '5');
}

// The macros wrap each statement in a lambda that runs in a child process, so the format and
// values are built there and the ended run does not end the test program. A Russian text adds a
// second child.
TEST_F(FormatDeathTest, SprintfErrors) {
    // A list of one value runs out at the second %d, whereas the bare atom 7 would have filled
    // both.
    EXPECT_FAILS_WITH(SprintFormatted(str("%d %d"), seq({7})), "not enough values to print in sprintf()",
                      "недостаточное число аргументов sprintf()"_cp866);
    // The report quotes the specifier from its % onward, so the literal "ab" before it is left
    // out.
    EXPECT_FAILS_WITH(SprintFormatted(str("ab%5.2"), 1), "format specifier is incomplete (%5.2)",
                      "неверное задание формата (%5.2)"_cp866);
    EXPECT_FAILS(SprintFormatted(str("%"), 1), "format specifier is incomplete (%)");
    EXPECT_FAILS_WITH(SprintFormatted(str("%c"), 1), "Unknown printf format (%c)",
                      "задан неверный формат для процедуры printf() - (%c)"_cp866);
    // Quoting stops at the first letter that is no known conversion: 'l' is shown and the 'd'
    // after it is not.
    EXPECT_FAILS(SprintFormatted(str("%-3ld"), 1), "Unknown printf format (%-3l)");
    // 5e9 is above 4294967295, the largest unsigned 32-bit value; 3e9 in the table above still
    // fits and prints as B2D05E00.
    EXPECT_FAILS_WITH(SprintFormatted(str("%x"), num(5e9)), "number is too big for %x or %o format",
                      "число слишком велико для форматов %x и %o"_cp866);
    // The lower end is the signed one: -3e9 lies below -2147483648, while -1.5 is cut to -1 and
    // prints as FFFFFFFF.
    EXPECT_FAILS(SprintFormatted(str("%o"), num(-3e9)), "number is too big for %x or %o format");
    // The outer sequence is the value list and the next one the text for %s; only the {66} inside
    // that text is refused.
    EXPECT_FAILS_WITH(SprintFormatted(str("%s"), seq({seq({65, seq({66})})})),
                      "sequence found inside character string", "в строке текста не допускаются вложенные ряды"_cp866);
    // The format itself is checked too: 37 is '%', and the element where its conversion letter
    // should stand is a sequence.
    EXPECT_FAILS(SprintFormatted(seq({37, seq({})}), 1), "sequence found inside character string");
    EXPECT_FAILS(SprintFormatted(str("%d"), seq({seq({1})})), "sprintf: an integer was expected, not a sequence");
}

TEST_F(FormatTest, PrintfWritesToItsFile) {
    object f = open("out.txt", "w");
    PrintFormatted(f, str("%s=%d\n"), seq({str("x"), 42}));
    // An atom as the format writes one byte, here 'A', straight after the earlier output in the
    // same open file.
    PrintFormatted(f, 65, 0);
    CloseFile(f);
    EXPECT_EQ(read_file("out.txt"), "x=42\nA");
}

TEST_F(FormatDeathTest, PrintfFailureKeepsWhatWasWritten) {
    object f = open("partial.txt", "w");
    // The child writes "abc", "1" and the blank before it finds no value for the second %d. The
    // form without a Russian text is used because a second child would write to the file again.
    EXPECT_FAILS(PrintFormatted(f, str("abc%d %d"), seq({1})), "not enough values to print in printf()");
    EXPECT_EQ(read_file("partial.txt"), "abc1 ");
    EXPECT_FAILS_WITH(PrintFormatted(1, str("%d"), seq({})), "not enough values to print in printf()",
                      "недостаточное число аргументов printf()"_cp866);
    // File 0 is open but not for writing, so it fails on its mode; file 9 below fails because it
    // is not open at all.
    EXPECT_FAILS(PrintFormatted(0, str("x"), 1), "wrong file mode for attempted operation");
    EXPECT_FAILS(PrintFormatted(9, str("x"), 1), "file number 9 is not open");
}

// ---- the value display ----------------------------------------------------------

// What print and ? write for x, read back from a file; the console is a
// detached 80 by 25 screen, so ? breaks at 72 wherever the tests run.
class DisplayTest : public RuntimeIoTest {
protected:
    // The base part must run first, as it makes the temporary directory and the file table that
    // printed() relies on. The detached screen takes its rows before its columns.
    void SetUp() override {
        RuntimeIoTest::SetUp();
        ResetConsole();
        console_open_detached(25, 80);
        EnsureConsole();
    }
    void TearDown() override {
        ResetConsole();
        RuntimeIoTest::TearDown();
    }
    // Line `line` (1-based) of the console screen, trailing blanks dropped.
    std::string screen_line(int line) {
        std::string s;
        for (int c = 0; c < 80; ++c) s += char(ConsoleState.output->row(line - 1)[c].byte);
        // On a blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
        // the empty string.
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    std::string printed(void (*routine)(object, object), object x) {
        // Mode "w" empties the file on each call, so one test can call printed() many times under
        // the same name.
        object f = open("shown.txt", "w");
        routine(f, x);
        CloseFile(f);
        return read_file("shown.txt");
    }
    std::string listed(object x, std::int64_t lines, std::int64_t width, std::int64_t column, bool pretty,
                       std::int64_t* end = nullptr) {
        std::string out;
        // The return value is the column after the display, or -1 when the line budget ran out;
        // `end` hands it to the tests that check it.
        std::int64_t c = DisplayVariable({OutputTarget::BUFFER, nullptr, &out}, x, lines, width, column, pretty);
        if (end) *end = c;
        return out;
    }
};

TEST_F(DisplayTest, PrintShowsValuesOnOneLine) {
    object x = seq({1, num(2.5), str("ab")});
    EXPECT_EQ(printed(PrintValue, x), "{1,2.5,{97,98}}");
    EXPECT_EQ(printed(PrintValue, num(1.0 / 3)), "0.3333333333");
    EXPECT_EQ(printed(PrintValue, -7), "-7");
    EXPECT_EQ(printed(PrintValue, seq({seq({}), seq({seq({})})})), "{{},{{}}}");
    // print never breaks, however long the line
    std::string wide = printed(PrintValue, str(std::string(500, 'a')));
    // The text is 1501 characters long, and the search also proves that print, unlike ?, adds no
    // newline at the end.
    EXPECT_EQ(wide.find('\n'), std::string::npos);
}

TEST_F(DisplayTest, QuestionMarkBreaksNestedSequences) {
    EXPECT_EQ(printed(QuickPrint, seq({seq({1, 2}), seq({3})})), "{\n  {1,2},\n  {3}\n}\n");
    EXPECT_EQ(printed(QuickPrint, seq({1, 2, 3})), "{1,2,3}\n");
    // A sequence breaks only if it holds a non-empty sequence: the two outer levels do, while {3}
    // stays on one line at depth 2, indented by four blanks.
    EXPECT_EQ(printed(QuickPrint, seq({1, seq({2, seq({3})})})), "{\n  1,\n  {\n    2,\n    {3}\n  }\n}\n");
    EXPECT_EQ(printed(QuickPrint, seq({seq({}), 1})), "{{},1}\n");  // empty inner sequences do not break
    EXPECT_EQ(printed(QuickPrint, 5), "5\n");
}

TEST_F(DisplayTest, QuestionMarkWrapsAtConsoleWidthLessEight) {
    SequenceBlock* s = new_sequence(30);
    for (int i = 1; i <= 30; ++i) elements(s)[i] = 100;
    // The brace and 17 items of four characters make 1 + 68 = 69 columns. The other 13 items go on
    // the second line, the last one closed by a brace, with no indentation because the sequence is
    // flat.
    std::string first = "{", second;
    for (int i = 0; i < 17; ++i) first += "100,";
    for (int i = 0; i < 12; ++i) second += "100,";
    // After the 17th comma the column is 69 and 6 more would pass 72.
    EXPECT_EQ(printed(QuickPrint, make_sequence(s)), first + "\n" + second + "100}\n");
}

TEST_F(DisplayTest, ListingShowsCharactersAndKeepsItsBudget) {
    // 31 and 128 lie just outside the codes shown with their character, 127 is the last inside.
    // 2.5 gets none.
    EXPECT_EQ(listed(seq({1, num(2.5), str("ab"), 31, 127, 128}), 10, 80, 0, false),
              "{1,2.5,{97'a',98'b'},31,127'\x7f',128}");
    SequenceBlock* s = new_sequence(20);
    for (int i = 1; i <= 20; ++i) elements(s)[i] = i;
    object x = make_sequence(s);
    std::int64_t end = 0;
    // The first line ends at column 15, where 6 more would pass 20. That break uses up the budget
    // of one line, so "..." follows and the end column is -1.
    EXPECT_EQ(listed(x, 1, 20, 0, false, &end), "{1,2,3,4,5,6,7,...");
    EXPECT_EQ(end, -1);
    EXPECT_EQ(listed(x, 3, 20, 0, false, &end), "{1,2,3,4,5,6,7,\n8,9,10,11,12,13,\n14,15,16,17,18,...");
    EXPECT_EQ(listed(seq({1, 2}), 5, 50, 10, false, &end), "{1,2}");
    EXPECT_EQ(end, 15);  // the column after it, counted from the starting column
    // Broken lines start with the starting column + 1 blanks before the depth indentation.
    EXPECT_EQ(listed(seq({seq({1})}), 10, 50, 3, true), "{\n      {1}\n    }");
}

TEST_F(DisplayTest, ListingToStandardErrorShowsNoCharacters) {
    // Output for stderr lands on the console screen, which is why it is read back with
    // screen_line.
    DisplayVariable({OutputTarget::STREAM, stderr, nullptr}, str("ab"), 10, 80, 0, false);
    EXPECT_EQ(screen_line(1), "{97,98}");
}

TEST_F(DisplayTest, TracerColourDisplayShowsCharactersInColour) {
    TraceColourDisplay = true;
    std::int64_t end = DisplayVariable({OutputTarget::CONSOLE, nullptr, nullptr}, seq({65, 32, 7}), 10, 80, 0, false);
    // Switched off before the checks, since the flag is global and the listing at the end expects
    // the quoted form.
    TraceColourDisplay = false;
    EXPECT_EQ(screen_line(1), "{65A,32\xFE,7}");
    EXPECT_EQ(end, 11);  // one column for each character form
    // The text starts in the attribute in force, 07. Each character form is 0D, and from the first
    // one on the plain text is 0F.
    const unsigned char expected[] = {0x07, 0x07, 0x07, 0x0D, 0x0F, 0x0F, 0x0F, 0x0D, 0x0F};
    for (int c = 0; c < 9; ++c) EXPECT_EQ(ConsoleState.output->row(0)[c].attribute, expected[c]) << "column " << c + 1;
    // In a file the quoted form stays.
    EXPECT_EQ(listed(seq({65}), 10, 80, 0, false), "{65'A'}");
}

TEST_F(DisplayTest, DeepNestingNeedsNoMachineStack) {
    object x = seq({});
    const int depth = 300000;
    for (int i = 0; i < depth; ++i) x = seq({x});
    // The innermost {} adds one level to the 300000 wrapped around it, hence depth + 1 braces on
    // each side.
    EXPECT_EQ(printed(PrintValue, x), std::string(depth + 1, '{') + std::string(depth + 1, '}'));
    // Releasing has to get through the same nesting, so it belongs to what is being tested.
    release_object(x);
}

// {{1},{2},{3}} on the console, pretty, with room for two lines.
ValueDisplay ShowThreeOnTwoLines() {
    SequenceBlock* s = new_sequence(3);
    for (int i = 1; i <= 3; ++i) elements(s)[i] = seq({i});
    ValueDisplay d{{OutputTarget::CONSOLE, nullptr, nullptr}, 2, 0, 0, 0, 72, true, false};
    DisplayValue(d, make_sequence(s));
    return d;
}

TEST_F(DisplayTest, ConsolePageFullQuitsOnQ) {
    // The key is queued beforehand, so the prompt at the full page finds it at once and does not
    // wait for input.
    console_unread("q");
    ValueDisplay d = ShowThreeOnTwoLines();
    EXPECT_EQ(d.column, -1);
    const std::string expected[] = {"{", "  {1},", "", "* Press Enter to continue, or q to quit", ""};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(screen_line(i + 1), expected[i]) << "line " << i + 1;
}

TEST_F(DisplayTest, ConsolePageFullGoesOnOnAnyOtherKey) {
    UiLanguage = 2;
    console_unread("Q");
    ShowThreeOnTwoLines();
    EXPECT_EQ(screen_line(4), "* нажмите Enter для продолжения или q, чтобы выйти"_cp866);
    console_unread(" ");
    ValueDisplay d = ShowThreeOnTwoLines();
    // The screen was cleared; the indentation is written again and the rows less 5 are the new budget.
    const std::string expected[] = {"  {2},", "  {3}", "}", ""};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(screen_line(i + 1), expected[i]) << "line " << i + 1;
    // The new budget is 25 - 5 = 20 lines, and the breaks after {2}, and {3} have used two of
    // them.
    EXPECT_EQ(d.lines_left, 25 - 5 - 2);
}

}  // namespace
}  // namespace runtime_io_test
