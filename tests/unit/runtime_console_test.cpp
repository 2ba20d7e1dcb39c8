// The console text screen and the keyboard on a detached console: what
// WriteText, the screen's machine codes, the key decoder and the line editor
// leave on a shadow screen of a given size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "frontend/language.h"
#include "objects/allocator.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/keyboard.h"

namespace {

// Builds the argument sequences for the machine codes. Elements are numbered from 1, so the index
// is raised before each store. The items go in as they are, with no reference taken here, which
// lets a nested seq() be passed straight in.
object seq(std::initializer_list<object> items) {
    SequenceBlock* s = new_sequence(std::int32_t(items.size()));
    std::int32_t i = 0;
    for (object x : items) elements(s)[++i] = x;
    return make_sequence(s);
}

// ConsoleState is global, so the console is reset both before and after a test. The allocator is
// set up once for the suite, since the tests make sequences and atoms.
class ConsoleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_allocator(); }
    void SetUp() override { open(25, 80); }
    void TearDown() override { ResetConsole(); }

    // Also called in the middle of a test to change the size or start on an empty screen, hence
    // the reset first. The detached console has to be opened before EnsureConsole so that the
    // latter finds it. UiLanguage goes back to 1 because the expected messages are English and one
    // test switches to 2.
    void open(int rows, int columns) {
        UiLanguage = 1;
        ResetConsole();
        console_open_detached(rows, columns);
        EnsureConsole();
    }
    void write(const std::string& text) { WriteText(text.data(), text.size()); }
    ScreenBuffer& screen() { return *ConsoleState.output; }
    // Line `line` (1-based) of the screen as text, trailing blanks dropped.
    std::string line(int line) {
        // Rows and cells are counted from 0, lines from 1. On a blank row find_last_not_of gives
        // npos, and npos + 1 wraps to 0, so the result is an empty string.
        std::string s;
        for (int c = 0; c < screen().columns; ++c) s += char(screen().row(line - 1)[c].byte);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    unsigned char attribute(int line, int column) { return screen().row(line - 1)[column - 1].attribute; }
    // The cursor, 1-based.
    std::pair<int, int> cursor() { return {screen().cursor_line + 1, screen().cursor_column + 1}; }
};

// ---- WriteText -----------------------------------------------------------------------

TEST_F(ConsoleTest, TabsReachTheNextStop) {
    // Stops lie at columns 1, 9, 17 and so on, and a tab moves at least one column: from 8 to 9,
    // but from 9 to 17. From 73 the stop is 81, one past an 80-column line, and the tracked column
    // holds that value until the next byte wraps.
    struct Case {
        int start_column;  // where the tab is written
        int stop;          // the column after it
    } cases[] = {{1, 9}, {2, 9}, {8, 9}, {9, 17}, {17, 25}, {72, 73}, {73, 81}};
    for (const Case& c : cases) {
        open(25, 80);
        const std::string before(std::size_t(c.start_column - 1), 'x');
        write(before + "\t");
        EXPECT_EQ(ConsoleState.column, c.stop) << c.start_column;
        write("|");
        // After stop 81 the bar lands on the second line, so the first line is compared just for
        // stops on the screen.
        if (c.stop <= 80) {
            EXPECT_EQ(line(1), before + std::string(std::size_t(c.stop - c.start_column), ' ') + "|") << c.start_column;
        }
    }
}

TEST_F(ConsoleTest, TabAtColumn78GivesThreeBlanksAndTheNextByteWraps) {
    write(std::string(77, 'x') + "\tY");
    EXPECT_EQ(line(1), std::string(77, 'x'));
    EXPECT_EQ(line(2), "Y");
    EXPECT_EQ(ConsoleState.column, 2);
}

TEST_F(ConsoleTest, LongLineWrapsOntoTheNextLine) {
    write(std::string(80, 'a') + std::string(20, 'b'));
    EXPECT_EQ(line(1), std::string(80, 'a'));
    EXPECT_EQ(line(2), std::string(20, 'b'));
    EXPECT_EQ(ConsoleState.column, 21);
    EXPECT_EQ(cursor(), std::make_pair(2, 21));
}

TEST_F(ConsoleTest, WithWrapOffTheRestOfALongLineIsDroppedUpToItsLineFeed) {
    release_object(machine_wrap(0));
    write(std::string(80, 'a') + std::string(20, 'b') + "\ttab\nnext");
    EXPECT_EQ(line(1), std::string(80, 'a'));
    EXPECT_EQ(line(2), "next");
    release_object(machine_wrap(1));
    EXPECT_TRUE(ConsoleState.wrap);
}

TEST_F(ConsoleTest, CarriageReturnOverwritesTheStartOfTheLine) {
    // A carriage return moves the column back to 1 without erasing, so "cdef" survives behind the
    // two new bytes.
    write("abcdef\rXY");
    EXPECT_EQ(line(1), "XYcdef");
    EXPECT_EQ(ConsoleState.column, 3);
    EXPECT_EQ(cursor(), std::make_pair(1, 3));
}

TEST_F(ConsoleTest, LineFeedOnTheBottomLineScrollsTheScreenUp) {
    release_object(machine_bk_color(1));  // the freed line takes the current colours
    for (int i = 1; i <= 25; ++i) write("line " + std::to_string(i) + (i < 25 ? "\n" : ""));
    EXPECT_EQ(cursor(), std::make_pair(25, 8));
    write("\n");
    EXPECT_EQ(line(1), "line 2");
    EXPECT_EQ(line(24), "line 25");
    EXPECT_EQ(line(25), "");
    // Background 1 in the high half, the default text colour 7 in the low half.
    EXPECT_EQ(attribute(25, 1), 0x17);
    EXPECT_EQ(cursor(), std::make_pair(25, 1));
}

TEST_F(ConsoleTest, GatheredLinesReachTheScreenAtTheLineEndOrTheFlush) {
    // From here text is held back until a line feed or FlushLines. "one" is therefore not on the
    // screen until the second write completes its line, while "three" waits for the flush.
    GatherLines();
    write("one");
    EXPECT_EQ(line(1), "");
    write(" two\nthree");
    EXPECT_EQ(line(1), "one two");
    EXPECT_EQ(line(2), "");
    FlushLines();
    EXPECT_EQ(line(2), "three");
}

TEST_F(ConsoleTest, AWideScreenLineLongerThanTheLineBufferIsKeptWhole) {
    open(10, 300);
    write(std::string(250, 'w'));
    EXPECT_EQ(line(1), std::string(250, 'w'));
    EXPECT_EQ(cursor(), std::make_pair(1, 251));
}

TEST_F(ConsoleTest, StandardOutputAndErrorReachTheConsoleThroughWriteStream) {
    // Both streams share one cursor, so the error text continues the line that the standard output
    // began.
    WriteStream(stdout, "out ", 4);
    WriteStream(stderr, "err", 3);
    EXPECT_EQ(line(1), "out err");
}

// ---- clear_screen, position, colours ---------------------------------------------------------

TEST_F(ConsoleTest, ClearScreenFillsWithTheCurrentColoursAndHomesTheCursor) {
    write("text\nmore");
    release_object(machine_text_color(14));
    release_object(machine_bk_color(4));
    clear_screen();
    // Text colour 14 and background 4 make 0x4E. The first and the last cell are looked at to see
    // that the fill covers the whole screen, not just the cells that held text.
    EXPECT_EQ(line(1), "");
    EXPECT_EQ(attribute(1, 1), 0x4E);
    EXPECT_EQ(attribute(25, 80), 0x4E);
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
    EXPECT_EQ(ConsoleState.column, 1);
}

TEST_F(ConsoleTest, ColoursChangeOnlyTheirOwnHalfOfTheAttribute) {
    // The steps give 0x0C, then 0x2C, then 0x27: 0x1C is cut to 0xC, 0x32 to 2, and setting one
    // half keeps the other. Cells already written keep the colours they were written with.
    release_object(machine_text_color(0x1C));  // only the low 4 bits count
    write("a");
    release_object(machine_bk_color(0x32));
    write("b");
    release_object(machine_text_color(7));
    write("c");
    EXPECT_EQ(attribute(1, 1), 0x0C);
    EXPECT_EQ(attribute(1, 2), 0x2C);
    EXPECT_EQ(attribute(1, 3), 0x27);
}

TEST_F(ConsoleTest, PositionTruncatesAtomsAndSetsTheTrackedColumn) {
    position(new_double(3.9), 5);
    write("x\ty");
    EXPECT_EQ(line(3), "    x   y");
    EXPECT_EQ(ConsoleState.column, 10);
    object where = machine_get_position(0);
    EXPECT_EQ(elements(sequence_block(where))[1], 3);
    EXPECT_EQ(elements(sequence_block(where))[2], 10);
    release_object(where);
}

TEST_F(ConsoleTest, PositionOffTheScreenStops) {
    struct Case {
        object line, column;
        const char* message;
    } cases[] = {
        {26, 1, "attempt to move cursor off the screen to line 26, column 1"},
        {0, 5, "attempt to move cursor off the screen to line 0, column 5"},
        {1, 81, "attempt to move cursor off the screen to line 1, column 81"},
    };
    // position() ends the program here, so each call runs in a child process and the parent's
    // console is untouched. The cases lie just outside the ranges 1 to 25 and 1 to 80.
    for (const Case& c : cases)
        EXPECT_EXIT(position(c.line, c.column), testing::ExitedWithCode(1), c.message);
}

TEST_F(ConsoleTest, TheTracersScreenTakesTheTextUntilPositionShowsTheMainOne) {
    write("main");
    // The two screens have buffers of their own and ConsoleState.output points at the one in use.
    // line() and cursor() follow that pointer, so the same calls read the tracer's text now and
    // the main text after position().
    ShowTraceScreen(ConsoleState.trace_screen);
    EXPECT_EQ(ConsoleState.screen_state, 2);
    write("traced");
    EXPECT_EQ(line(1), "traced");
    EXPECT_FALSE(screen().cursor_visible);
    position(2, 1);
    EXPECT_EQ(ConsoleState.screen_state, 1);
    EXPECT_EQ(ConsoleState.output, ConsoleState.main_output);
    EXPECT_EQ(line(1), "main");
    EXPECT_EQ(cursor(), std::make_pair(2, 1));
}

// ---- scrolling by code 8 -----------------------------------------------------------------

class ScrollTest : public ConsoleTest {
protected:
    // Line n holds "Ln" for 1 to 12, so an expected label tells which line a row came from.
    void SetUp() override {
        ConsoleTest::SetUp();
        for (int i = 1; i <= 12; ++i) write("L" + std::to_string(i) + "\n");
    }
    // Top and bottom are lines counted from 1, both inside the region. A positive amount moves
    // text up, a negative one down.
    void scroll(int amount, int top, int bottom) { release_object(machine_scroll(seq({amount, top, bottom}))); }
};

TEST_F(ScrollTest, MovingMoreThanTheRegionHoldsClearsIt) {
    scroll(6, 5, 10);
    for (int l = 5; l <= 10; ++l) EXPECT_EQ(line(l), "") << l;
    EXPECT_EQ(line(4), "L4");
    EXPECT_EQ(line(11), "L11");
}

TEST_F(ScrollTest, MovesUpAndDownWithinTheRegion) {
    scroll(2, 5, 10);
    const char* up[] = {"L4", "L7", "L8", "L9", "L10", "", "", "L11"};
    for (int l = 4; l <= 11; ++l) EXPECT_EQ(line(l), up[l - 4]) << l;
    scroll(-3, 5, 10);
    const char* down[] = {"L4", "", "", "", "L7", "L8", "L9", "L11"};
    for (int l = 4; l <= 11; ++l) EXPECT_EQ(line(l), down[l - 4]) << l;
}

// On a screen wider than 80 columns text past column 80 is shown, and it
// moves with its line: a region cut at column 80 would leave it behind.
TEST_F(ConsoleTest, OnAWideScreenWritingAndScrollingTakeTheWholeLine) {
    open(5, 120);
    const std::string wide = std::string(80, 'a') + std::string(30, 'b');
    write(wide + "\nsecond\n");
    EXPECT_EQ(line(1), wide);
    release_object(machine_scroll(seq({-1, 1, 3})));
    EXPECT_EQ(line(1), "");
    EXPECT_EQ(line(2), wide);
    EXPECT_EQ(line(3), "second");
}

TEST_F(ScrollTest, ExtremeArgumentsStayOnTheScreen) {
    // The limits of a 32-bit integer, where adding a line number to the amount, or negating it,
    // would overflow unless it is limited first.
    const object huge = new_double(2147483647.0), least = new_double(-2147483648.0);
    release_object(machine_scroll(seq({huge, 3, 4})));
    EXPECT_EQ(line(3), "");
    EXPECT_EQ(line(5), "L5");
    release_object(machine_scroll(seq({least, least, 2})));  // from the top line
    EXPECT_EQ(line(1), "");
    EXPECT_EQ(line(5), "L5");
    // A cell off the screen reads as byte 0, and the write to such a place below returns without
    // ending the program.
    object cell = machine_get_screen_char(seq({least, huge}));
    EXPECT_EQ(elements(sequence_block(cell))[1], 0);
    release_object(cell);
    release_object(machine_put_screen_char(seq({huge, least, seq({'x', 7})})));
    release_object(huge);
    release_object(least);
}

// ---- codes 6, 12, 13, 54, 58, 59 ---------------------------------------------------------------

TEST_F(ConsoleTest, CursorShapes) {
    struct Case {
        int code, percent;
        bool visible;
    } cases[] = {{0x0607, 12, true}, {0x0507, 25, true}, {0x0407, 50, true}, {0x0007, 100, true}, {0x2000, 100, false}};
    // The cases run on one screen without reopening it, so each shape has to replace the one
    // before.
    for (const Case& c : cases) {
        release_object(machine_cursor_shape(c.code));
        EXPECT_EQ(screen().cursor_percent, c.percent) << c.code;
        EXPECT_EQ(screen().cursor_visible, c.visible) << c.code;
    }
}

TEST_F(ConsoleTest, ScreenCellsRoundTripWithoutMovingTheCursor) {
    write("ab");
    object pairs = seq({'H', 0x1F, 'i', 0x4E, 0xA0, 0x07});
    release_object(machine_put_screen_char(seq({2, 79, pairs})));
    EXPECT_EQ(cursor(), std::make_pair(1, 3));
    struct Cell {
        int line, column, byte, attribute;
    } cells[] = {{2, 79, 'H', 0x1F}, {2, 80, 'i', 0x4E}, {3, 1, 0xA0, 0x07}, {1, 2, 'b', 0x07}};
    for (const Cell& c : cells) {
        object got = machine_get_screen_char(seq({c.line, c.column}));
        EXPECT_EQ(elements(sequence_block(got))[1], c.byte) << c.line << "," << c.column;
        EXPECT_EQ(elements(sequence_block(got))[2], c.attribute) << c.line << "," << c.column;
        release_object(got);
    }
}

TEST_F(ConsoleTest, PutScreenCharNeedsAnEvenNumberOfValues) {
    // Three values leave 'b' without an attribute. The parentheses are escaped because the
    // expected message is a regular expression.
    EXPECT_EXIT(machine_put_screen_char(seq({1, 1, seq({'a', 7, 'b'})})), testing::ExitedWithCode(1),
                "third argument to put_screen_char\\(\\) must be a sequence of even length");
    UiLanguage = 2;
    // A plain atom is refused as well. The function's name is matched alone, since the rest of the
    // message depends on the language.
    EXPECT_EXIT(machine_put_screen_char(seq({1, 1, 5})), testing::ExitedWithCode(1), "put_screen_char");
}

TEST_F(ConsoleTest, VideoConfigAndRows) {
    object config = machine_video_config(0);
    // The third and fourth values are the rows and columns given to open(). The result's elements
    // count from 1, hence i + 1 below.
    const object expected[] = {1, 3, 25, 80, 0, 0, 32, 1};
    ASSERT_EQ(sequence_block(config)->length, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(elements(sequence_block(config))[i + 1], expected[i]) << i;
    release_object(config);
    EXPECT_EQ(machine_text_rows(50), 50);
    EXPECT_EQ(VideoConfig.rows, 50);
    EXPECT_EQ(machine_text_rows(0), 50);  // an impossible size changes nothing
    // Would end the program if the screen had stayed at 25 lines.
    position(50, 80);
}

TEST_F(ConsoleTest, FreedConsoleComesBackAtTheNextOutput) {
    write("before");
    release_object(machine_free_console(0));
    EXPECT_FALSE(ConsoleState.created);
    console_open_detached(25, 80);
    write("after");
    EXPECT_TRUE(ConsoleState.created);
    EXPECT_EQ(line(1), "after");
}

// ---- keys ---------------------------------------------------------------------------------

TEST_F(ConsoleTest, TerminalKeySequencesBecomePcKeyCodes) {
    struct Case {
        const char* bytes;
        int code;
    } cases[] = {
        {"\x1bOP", 315},  {"\x1b[A", 328},   {"\x1bOA", 328}, {"\x1b[D", 331}, {"\x1b[C", 333},
        {"\x1bOB", 336},  {"\x1bOM", 284},   {"\r", 13},      {"\n", 13},      {"\x7f", 8},
        {"\x1b[3~", 339}, {"\x1b[24~", 390}, {"a", 'a'},      {"\x1a", 26},    {"\xd0\xbf", 0xAF},  // п
    };
    for (const Case& c : cases) {
        console_unread(c.bytes);
        // The second read must find nothing, which shows that the whole sequence was consumed as
        // one key. This covers the two-byte UTF-8 letter too, which arrives as its single CP866
        // byte.
        EXPECT_EQ(ReadKey(false), c.code) << c.bytes;
        EXPECT_EQ(ReadKey(false), NO_KEY) << c.bytes;
    }
}

TEST_F(ConsoleTest, UnknownSequencesAreDroppedAndALoneEscapeIsAKey) {
    // The unknown sequence is swallowed up to its final X, so q is the first key seen. An escape
    // followed by x starts no sequence and gives two keys.
    console_unread("\x1b[1;9X" "q");
    EXPECT_EQ(ReadKey(false), 'q');
    console_unread("\x1b");
    EXPECT_EQ(ReadKey(false), 27);
    console_unread("\x1bx");
    EXPECT_EQ(ReadKey(false), 27);
    EXPECT_EQ(ReadKey(false), 'x');
}

TEST_F(ConsoleTest, GetKeyWithNothingPendingReturnsAtOnce) { EXPECT_EQ(get_key(), NO_KEY); }

TEST_F(ConsoleTest, LineEditorBackspaceAndEnter) {
    write("> ");
    // The literal is split because d is a hexadecimal digit and would otherwise join the \x7f.
    // Backspace takes the c away, leaving "abd".
    console_unread("abc\x7f" "d\r");
    std::string got;
    for (int c; (c = ReadConsoleChar()) != '\n';) got += char(c);
    EXPECT_EQ(got, "abd");
    EXPECT_EQ(line(1), "> abd");
    EXPECT_EQ(cursor(), std::make_pair(1, 6));  // Enter does not move the cursor
    // The tracked column goes back to 1 although the cursor stays at 6, so the two differ after
    // Enter.
    EXPECT_EQ(ConsoleState.column, 1);
}

TEST_F(ConsoleTest, LineEditorLeftArrowOnlyBackToTheStartAndTheColumnLimit) {
    // Typing stops at the terminal's last column, and within the line
    // buffer's 255 bytes on a terminal wider than that.
    const struct {
        int columns;
        // On 80 columns "ab", "xy" and 75 z's fill 79, leaving the last column for the cursor; 132
        // columns give 127 in the same way. On 300 columns the buffer decides: 2 + 253 = 255.
        std::size_t kept_z;
    } cases[] = {{80, 75}, {132, 127}, {300, 253}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        open(25, c.columns);
        write("ab");
        // The three left arrows come while nothing has been typed, so they must not reach back
        // into the "ab" that the program wrote.
        console_unread("\x1b[D\x1b[D\x1b[Dxy" + std::string(400, 'z') + "\r");
        std::string got;
        for (int ch; (ch = ReadConsoleChar()) != '\n';) got += char(ch);
        EXPECT_EQ(got, "xy" + std::string(c.kept_z, 'z'));
        EXPECT_EQ(line(1), "abxy" + std::string(c.kept_z, 'z'));
    }
}

TEST_F(ConsoleTest, CtrlZInALineReadsAsEndOfFile) {
    // Ctrl+Z gives -1 in its place in the line and the line feed of Enter follows it. The end is
    // not lasting: the next line reads normally as "hi" and its line feed.
    console_unread("\x1a\r");
    EXPECT_EQ(GetChar(0), -1);
    EXPECT_EQ(GetChar(0), '\n');
    console_unread("hi\r");
    object s = GetLine(0);
    EXPECT_EQ(sequence_block(s)->length, 3);
    release_object(s);
}

TEST_F(ConsoleTest, CtrlDEndsTheInputOnlyAtTheStartOfALine) {
    console_unread("a\x04" "b\r\x04");
    object s = GetLine(0);
    EXPECT_EQ(sequence_block(s)->length, 3);  // "ab\n": inside a line Ctrl+D is ignored
    release_object(s);
    EXPECT_EQ(GetChar(0), -1);  // at the start of one it gives what Ctrl+Z and Enter give
    EXPECT_EQ(GetChar(0), '\n');
    EXPECT_EQ(line(1), "ab");
}

TEST_F(ConsoleTest, InterruptsAreCountedWhileTheyDoNotEndTheRun) {
    InstallInterruptKey();
    // With breaks disallowed an interrupt just raises a counter. Reading the counter also clears
    // it, which is why the second check gives 0.
    release_object(machine_allow_break(0));
    for (int i = 0; i < 3; ++i) std::raise(SIGINT);
    EXPECT_EQ(machine_check_break(0), 3);
    EXPECT_EQ(machine_check_break(0), 0);
}

TEST_F(ConsoleTest, InterruptKeyEndsTheRunThroughItsEndAtTheNextKeyReadOrOutput) {
    InstallInterruptKey();
    // Set before the exit checks, so the children start with breaks allowed. The signals are
    // raised inside the children and do not reach the test program.
    release_object(machine_allow_break(1));
    // The end of the run, with the "Press Enter" wait of a non-zero exit
    // code, at a key read or an output.
    EXPECT_EXIT(
        {
            std::raise(SIGINT);
            ReadKey(false);
        },
        testing::ExitedWithCode(1), "Press Enter");
    // The pattern is anchored, so the error output has to begin with the two line feeds before the
    // prompt.
    EXPECT_EXIT(
        {
            std::raise(SIGINT);
            WriteStream(stdout, "x", 1);
        },
        testing::ExitedWithCode(1), "^\n\nPress Enter");
    // A run that reads no key still ends, and so does a second press.
    EXPECT_EXIT(
        {
            std::raise(SIGINT);
            for (;;) pause();
        },
        testing::ExitedWithCode(1), "");
    // The second signal must end the run by itself: if control got as far as std::exit(0), the
    // exit code would be 0 instead of 1.
    EXPECT_EXIT(
        {
            std::raise(SIGINT);
            std::raise(SIGINT);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "");
}

}  // namespace
