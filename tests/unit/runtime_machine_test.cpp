// The dispatcher and the process services driven alone: results that a
// program cannot tell apart (a whole atom kept as a double), the calendar
// breakdown at fixed times, and command_line before and while running.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "executor/executor.h"
#include "objects/allocator.h"
#include "platform/command_line.h"
#include "runtime/files.h"
#include "runtime/machine.h"
#include "runtime/processes.h"

namespace {

// Copies the elements as they are stored, so it suits only sequences whose elements are all
// integers; a double or an inner sequence would show up as its raw object value.
std::vector<std::int32_t> integers(object s) {
    std::vector<std::int32_t> out;
    for (std::int32_t i = 1; i <= sequence_block(s)->length; ++i) out.push_back(elements(sequence_block(s))[i]);
    return out;
}

std::vector<std::string> strings(object s) {
    std::vector<std::string> out;
    for (std::int32_t i = 1; i <= sequence_block(s)->length; ++i)
        out.push_back(CharacterString(elements(sequence_block(s))[i]));
    return out;
}

class MachineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_allocator(); }
    void TearDown() override {
        // Both are globals that change what rt_command_line returns, so they go back to the
        // compile phase for the next test.
        ExecutingFlag = false;
        Settings.typed_main_file = "";
    }
};

TEST_F(MachineTest, WholeResultsStayDoubleAtoms) {
    SequenceBlock* one = new_sequence(8);
    // The eight bytes of 1.0 as a double, lowest first: 240 and 63 are F0 and 3F, giving
    // 3FF0000000000000.
    const std::int32_t bytes[] = {0, 0, 0, 0, 0, 0, 240, 63};
    for (int i = 0; i < 8; ++i) elements(one)[i + 1] = bytes[i];
    object from_bytes = Dispatch(47, make_sequence(one));
    ASSERT_TRUE(is_atom_block(from_bytes));
    EXPECT_EQ(atom_value(from_bytes), 1.0);

    object elapsed = rt_time();
    EXPECT_TRUE(is_atom_block(elapsed));
    EXPECT_GE(atom_value(elapsed), 0.0);
    release_object(from_bytes);
    release_object(elapsed);
    // Dispatch leaves its argument with the caller, so the byte sequence is released here.
    release_object(make_sequence(one));
}

TEST_F(MachineTest, DateBreaksDownLocalTime) {
    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv.
    std::string kept = saved ? saved : "";
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        std::time_t t;
        // Year less 1900, month, day, hour, minute, second, weekday with Sunday as 1, and day of
        // the year: 5 June 2005 is 151 + 5 = 156.
        std::vector<std::int32_t> date;
    } cases[] = {
        {1117981815, {105, 6, 5, 14, 30, 15, 1, 156}},   // Sunday 5 June 2005, 14:30:15
        {1483228799, {116, 12, 31, 23, 59, 59, 7, 366}},  // the last second of leap year 2016, a Saturday
        {946684800, {100, 1, 1, 0, 0, 0, 7, 1}},          // 1 January 2000
    };
    for (const Case& c : cases) {
        object d = DateOf(c.t);
        EXPECT_EQ(integers(d), c.date) << c.t;
        release_object(d);
    }
    // An unset TZ differs from an empty one, so it is removed again rather than set to "".
    if (saved)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(MachineTest, CommandLineInBothPhases) {
    CommandWords = {"/opt/vnw", "/opt/vnw", "prog.vnw", "a"};
    object compiling = rt_command_line();
    EXPECT_EQ(strings(compiling), (std::vector<std::string>{"/opt/vnw", "/opt/vnw", "prog.vnw", "a"}));

    // While running, the second word is dropped, so four words become three.
    ExecutingFlag = true;
    object running = rt_command_line();
    EXPECT_EQ(strings(running), (std::vector<std::string>{"/opt/vnw", "prog.vnw", "a"}));

    CommandWords = {"/opt/vnw", "/opt/vnw"};
    // With no program among the words, the name typed at the prompt takes its place.
    Settings.typed_main_file = "typed";
    object prompted = rt_command_line();
    EXPECT_EQ(strings(prompted), (std::vector<std::string>{"/opt/vnw", "typed"}));
    for (object x : {compiling, running, prompted}) release_object(x);
}

}  // namespace
