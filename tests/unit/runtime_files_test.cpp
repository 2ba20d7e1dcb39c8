// The file table: open modes, text and binary reading, gets and puts, bad
// and closed file numbers, and the file services reached by machine code.
#include "runtime/files.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <ctime>
#include <functional>
#include <map>
#include <set>

#include "platform/cp866.h"
#include "platform/terminal.h"
#include "runtime/console.h"
#include "runtime_io_fixture.h"

namespace runtime_io_test {
namespace {

using FilesTest = RuntimeIoTest;
using FilesDeathTest = RuntimeIoTest;

// The result of GetChar is kept as an object, so that the end value -1 stays distinct from byte
// 255 until the comparison is done.
std::string read_all_by_getc(object f) {
    std::string out;
    for (object c; (c = GetChar(f)) != -1;) out += char(c);
    return out;
}

TEST_F(FilesTest, OpenModesGiveTheirAccess) {
    struct Case {
        const char* mode;
        int access;
        bool text;
        std::string after_writing_xy;  // the file "old" after writing "xy" through the mode
    } cases[] = {
        {"r", 1, true, ""},      {"rb", 1, false, ""},     {"w", 2, true, "xy"},      {"wb", 2, false, "xy"},
        {"a", 6, true, "oldxy"}, {"ab", 6, false, "oldxy"}, {"u", 3, true, "xyd"}, {"ub", 3, false, "xyd"},
    };
    // Mode "u" keeps the contents and writes from the start, turning "old" into "xyd", while "w"
    // empties the file and "a" adds at its end. The access values combine: 3 for "u" is the 1 of
    // "r" with the 2 of "w", and 6 for "a" contains that same 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        write_file("f", "old");
        object f = open("f", c.mode);
        // The number is 3 in each round because the round before closed its file.
        ASSERT_EQ(f, 3);
        EXPECT_EQ(FileTable[3].access, c.access);
        EXPECT_EQ(FileTable[3].text, c.text);
        if (c.access & ACCESS_WRITE) PutText(f, str("xy"));
        CloseFile(f);
        // Read after CloseFile, since written bytes may still sit in the buffer until then.
        EXPECT_EQ(read_file("f"), c.access & ACCESS_WRITE ? c.after_writing_xy : "old");
    }
}

TEST_F(FilesTest, MissingFileGivesMinusOneAndLeavesTheSlotFree) {
    EXPECT_EQ(open("missing", "r"), -1);
    EXPECT_EQ(FileTable[3].access, 0);
    write_file("there", "");
    // The length 7 carries the zero byte into the name. Cut at that byte, the name would be
    // "there", which exists, and the open would succeed.
    EXPECT_EQ(open(std::string("there\0x", 7), "r"), -1);  // not "there"
    EXPECT_EQ(OpenFile(str(dir_), str("r")), -1);          // a directory is not a file
    // The failed opens before this took no slot, so the first free number is still 3.
    EXPECT_EQ(open("there", "r"), 3);
    // 254 characters is the longest name; this one does not exist.
    EXPECT_EQ(OpenFile(str(std::string(254, 'n')), str("r")), -1);
}

// A name with Cyrillic letters, given in CP866, reaches this UTF-8 host in
// either spelling: an existing file under the one it has, a new file under
// the UTF-8 one; a name that already reads as UTF-8 is kept as it is.
TEST_F(FilesTest, CyrillicNamesInBothSpellings) {
    const std::string cp866 = "файл"_cp866, utf8 = "файл";
    struct Case {
        std::string existing;  // the name a file already has ("" for none)
        std::string given;     // the name open() gets
        const char* mode;
        std::string written;   // the name whose file holds "x" afterwards
    } cases[] = {
        {utf8, cp866, "r", utf8},    {cp866, cp866, "r", cp866},  {utf8, cp866, "u", utf8},
        {"", cp866, "w", utf8},      {cp866, cp866, "w", cp866},  {utf8, cp866, "a", utf8},
        {"", utf8, "w", utf8},       {utf8, utf8, "r", utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.given);
        // Both spellings are removed, so that at most the one named by the case exists when open()
        // runs.
        std::filesystem::remove(path(cp866));
        std::filesystem::remove(path(utf8));
        if (!c.existing.empty()) write_file(c.existing, "x");
        object f = open(c.given, c.mode);
        ASSERT_EQ(f, 3);
        if (FileTable[3].access & ACCESS_WRITE) PutText(f, str("x"));
        CloseFile(f);
        EXPECT_EQ(read_file(c.written).substr(0, 1), "x");
        // The other spelling must not have appeared. Otherwise a program could write to one file
        // and later read another under the same name.
        EXPECT_EQ(std::filesystem::exists(path(c.written == utf8 ? cp866 : utf8)), false);
    }
    EXPECT_EQ(open("нет"_cp866, "r"), -1);
}

TEST_F(FilesDeathTest, OpenArgumentErrors) {
    // Both arguments are unsuitable and the complaint is about the mode, so the mode is checked
    // before the name. The two texts are the messages in the two interface languages.
    EXPECT_FAILS_WITH(OpenFile(5, 6), "open mode must be a sequence", "режим открытия файла должен задаваться в ряде"_cp866);
    EXPECT_FAILS_WITH(OpenFile(5, str("r")), "device or file name must be a sequence",
                      "имя файла или устройства должно задаваться в ряде"_cp866);
    // One character over the longest accepted name of 254.
    EXPECT_FAILS_WITH(OpenFile(str(std::string(255, 'n')), str("r")), "file name for open() is too long",
                      "имя файла, поданное в функцию open(), слишком длинное"_cp866);
    // Modes are matched exactly: upper case, an added plus sign, repeated letters and the empty
    // string are all refused.
    for (const char* mode : {"R", "rb+", "rw", "", "rbbb", "r+"}) {
        SCOPED_TRACE(mode);
        EXPECT_FAILS(OpenFile(str(path("x")), str(mode)), "invalid open mode");
    }
    EXPECT_FAILS_WITH(OpenFile(str(path("x")), str("W")), "invalid open mode", "неверный режим открытия файла"_cp866);
    // With a valid mode the check gets as far as the name, whose only element is itself a
    // sequence.
    EXPECT_FAILS(OpenFile(seq({seq({120})}), str("r")), "sequence found inside character string");
    EXPECT_FAILS(OpenFile(seq({seq({120})}), str("R")), "invalid open mode");  // the mode is looked at first
}

TEST_F(FilesDeathTest, TooManyOpenFilesThenTheLowestFreedNumberIsReused) {
    write_file("f", "");
    // Numbers are handed out in rising order from 3 until the table is full, so the next open has
    // no slot left.
    for (int n = 3; n < FILE_TABLE_SIZE; ++n) ASSERT_EQ(open("f", "r"), n);
    EXPECT_FAILS_WITH(open("f", "r"), "can't open -- too many open files",
                      "не могу открыть -- слишком много файлов уже открыто"_cp866);
    // Closed in the order 9, 5 but given out again as 5, 9: the lowest free number counts, not the
    // one that was freed first.
    CloseFile(9);
    CloseFile(5);
    EXPECT_EQ(open("f", "r"), 5);
    EXPECT_EQ(open("f", "r"), 9);
}

TEST_F(FilesTest, ConsoleDeviceInAnyCase) {
    // The flag is global, so it is cleared at the start to see open() set it, and again at the end
    // to keep it from changing how other tests' file calls treat the screen.
    ConsoleDeviceOpened = false;
    object f = OpenFile(str("CoN"), str("w"));
    EXPECT_GE(f, 3);
    EXPECT_TRUE(ConsoleDeviceOpened);
    CloseFile(f);
    EXPECT_TRUE(ConsoleDeviceOpened);  // never cleared
    ConsoleDeviceOpened = false;
}

TEST_F(FilesTest, ConsoleFilesBringTheMainScreenBack) {
    ResetConsole();
    console_open_detached(25, 80);
    EnsureConsole();
    ConsoleDeviceOpened = false;
    write_file("f", "ab");
    object f = open("f", "r"), w = open("w", "w");
    // Puts the tracer's screen up, runs one file operation and tells whether that screen (state 2)
    // is still showing. It is put up anew for each call, since the operation before may have
    // brought the main screen back.
    auto trace_screen_stays = [&](const std::function<void()>& io) {
        ShowTraceScreen(ConsoleState.trace_screen);
        io();
        return ConsoleState.screen_state == 2;
    };
    // While no console device has been opened, reading or writing an ordinary file leaves the
    // tracer's screen alone. File 0 is the keyboard and switches regardless.
    EXPECT_TRUE(trace_screen_stays([&] { GetChar(f); }));
    EXPECT_TRUE(trace_screen_stays([&] { PutText(w, 'x'); }));
    console_unread("k\r");
    EXPECT_FALSE(trace_screen_stays([&] { EXPECT_EQ(GetChar(0), 'k'); }));
    ConsoleDeviceOpened = true;  // as after opening "con"
    // Once the flag is set, even the ordinary files f and w bring the main screen back: the check
    // does not depend on which file is used. This is the second byte of "ab", so the read still
    // succeeds.
    EXPECT_FALSE(trace_screen_stays([&] { GetChar(f); }));
    EXPECT_FALSE(trace_screen_stays([&] { PutText(w, 'x'); }));
    ConsoleDeviceOpened = false;
    ResetConsole();
}

TEST_F(FilesDeathTest, FileNumberChecks) {
    write_file("f", "abc");
    // Append mode gives write access without read access, which makes this number valid and open
    // but unfit for GetChar.
    object appending = open("f", "a");
    EXPECT_FAILS_WITH(GetChar(appending), "wrong file mode for attempted operation",
                      "режим файла должен отвечать предпринимаемой операции"_cp866);
    EXPECT_FAILS_WITH(GetChar(7), "file number 7 is not open", "файл номер 7 не открыт"_cp866);
    // 7 lies inside the table and is merely not open, while 25 and -1 lie outside it. The two
    // situations have different messages.
    EXPECT_FAILS_WITH(GetChar(25), "bad file number (25)", "неверный номер файла (25)"_cp866);
    EXPECT_FAILS(PutText(-1, 65), "bad file number (-1)");
    // The number does not fit in 32 bits and must appear in full in the message, not wrapped to
    // some smaller value.
    EXPECT_FAILS(GetLine(num(-0.5e10)), "bad file number (-5000000000)");
    EXPECT_FAILS_WITH(GetChar(seq({3})), "file number must be an atom", "номер файла должен быть типа атом"_cp866);
    EXPECT_FAILS(PutText(0, 65), "wrong file mode for attempted operation");
    EXPECT_FAILS(CloseFile(seq({})), "file number must be an atom");

    object reading = open("f", "r");
    EXPECT_EQ(GetChar(num(reading + 0.9)), 'a');  // an atom is truncated toward zero
}

TEST_F(FilesTest, TextModeDropsCarriageReturnsAndEndsAtCtrlZ) {
    // The second line has two carriage returns before its line feed and both are dropped in text
    // mode. The bytes after Ctrl+Z (0x1a) are not delivered.
    const std::string bytes = "a\r\nb\r\r\n\x1azz\n";
    write_file("t", bytes);
    object t = open("t", "r");
    EXPECT_EQ(text(GetLine(t)), "a\n");
    EXPECT_EQ(text(GetLine(t)), "b\n");
    EXPECT_EQ(GetLine(t), -1);
    EXPECT_EQ(GetChar(t), -1);  // and stays at the end
    // The same file read in binary gives back all its bytes, Ctrl+Z and carriage returns included.
    object binary = open("t", "rb");
    EXPECT_EQ(read_all_by_getc(binary), bytes);
    // Writing in text mode passes line feeds unchanged.
    object out = open("w", "w");
    PutText(out, str("1\n2\r\n"));
    CloseFile(out);
    EXPECT_EQ(read_file("w"), "1\n2\r\n");
}

TEST_F(FilesTest, GetsGathersLinesOfAnyLength) {
    // Lengths around the 1040-byte buffer. With its line feed the first line fills it exactly, the
    // second needs one byte more, and the last takes several fillings and ends at the end of the
    // file.
    const std::string exact(1039, 'e'), over(1040, 'o'), last(5000, 'l');
    write_file("lines", exact + "\n" + over + "\n\n" + last);
    object f = open("lines", "rb");
    EXPECT_EQ(text(GetLine(f)), exact + "\n");  // 1040 bytes: fills the buffer with its line feed
    EXPECT_EQ(text(GetLine(f)), over + "\n");
    EXPECT_EQ(text(GetLine(f)), "\n");
    EXPECT_EQ(text(GetLine(f)), last);  // the last line lacks its line feed
    EXPECT_EQ(GetLine(f), -1);
}

TEST_F(FilesTest, PutsWritesBytes) {
    object f = open("p", "wb");
    // Values are truncated and then taken modulo 256: 66.7 gives 66, or B, and 321 gives 65, or A.
    // The empty sequence adds nothing, and 321.9 and -191 also come to 65, so the file starts with
    // "ABAAA".
    PutText(f, seq({65, num(66.7), 321}));
    PutText(f, seq({}));
    PutText(f, num(321.9));
    PutText(f, -191);  // modulo 256
    std::string long_text(3000, 'q');
    // Text is written in pieces of 1039 bytes. x is the last byte of the first piece and y the
    // first of the second, so a byte lost, doubled or swapped at the seam would show.
    long_text[1038] = 'x';
    long_text[1039] = 'y';
    PutText(f, str(long_text));
    CloseFile(f);
    EXPECT_EQ(read_file("p"), "ABAAA" + long_text);
}

TEST_F(FilesDeathTest, PutsRefusesANestedSequenceAfterTheEarlierPieces) {
    object f = open("p", "wb");
    EXPECT_FAILS_WITH(PutText(f, seq({65, seq({66})})), "sequence found inside character string",
                      "в строке текста не допускаются вложенные ряды"_cp866);
    // Pieces of 1039 bytes are written before the next is converted.
    SequenceBlock* s = new_sequence(2000);
    for (int i = 1; i <= 2000; ++i) elements(s)[i] = 'w';
    // Element 1500 falls into the second piece. The first 1039 bytes are already written when it
    // is met, and nothing of the piece that holds it reaches the file, not even elements 1040 to
    // 1499.
    elements(s)[1500] = seq({});
    object f2 = open("q", "wb");
    EXPECT_FAILS(PutText(f2, make_sequence(s)), "sequence found inside character string");
    EXPECT_EQ(read_file("q"), std::string(1039, 'w'));
}

TEST_F(FilesDeathTest, ClosingIsHarmlessAndEmptiesTheCaches) {
    write_file("a", "AAA");
    write_file("b", "BBB");
    object f = open("a", "r");
    // Makes the read cache refer to this stream. The next file opened gets the same number, so a
    // cache left in place by CloseFile would give another A instead of B.
    EXPECT_EQ(GetChar(f), 'A');
    CloseFile(f);
    CloseFile(f);  // twice: nothing happens
    EXPECT_FAILS(GetChar(f), "file number 3 is not open");
    ASSERT_EQ(open("b", "r"), f);
    EXPECT_EQ(GetChar(f), 'B');  // the read cache no longer names the old stream
    // The same for writing: the number is reused by a file open for reading, and a stale write
    // cache would let the byte through without a mode check.
    object w = open("w", "w");
    PutText(w, 'x');
    CloseFile(w);
    ASSERT_EQ(open("a", "r"), w);
    EXPECT_FAILS(PutText(w, 'x'), "wrong file mode for attempted operation");
    // The standard numbers close like any other.
    CloseFile(1);
    EXPECT_FAILS(PutText(1, 'x'), "file number 1 is not open");
}

// ---- position, flushing and locks ------------------------------------------------

TEST_F(FilesTest, SeekAndWhere) {
    write_file("s", "0123456789");
    object f = open("s", "rb");
    // An offset of -1 stands for the end of the file, here 10. Other negative offsets, as -5
    // below, are refused with -1.
    EXPECT_EQ(machine_seek(seq({f, -1})), 0);
    EXPECT_EQ(machine_where(f), 10);
    // The offset 4.5 is truncated to 4. After one byte has been read the position is 5, whatever
    // amount the stream has read ahead into its buffer.
    EXPECT_EQ(machine_seek(seq({f, num(4.5)})), 0);
    EXPECT_EQ(GetChar(f), '4');
    EXPECT_EQ(machine_where(f), 5);
    EXPECT_EQ(machine_seek(seq({f, -5})), -1);
    // Appending: the buffered bytes count.
    object a = open("s", "a");
    PutText(a, str("ab"));
    // Ten bytes in the file and two still in the buffer.
    EXPECT_EQ(machine_where(a), 12);
}

TEST_F(FilesTest, WhereOfALargePositionIsAnAtom) {
    object f = open("big", "wb");
    // Seeking past the end of an empty file is allowed. The position 3000000000 does not fit in a
    // signed 32-bit integer, so it comes back as an atom block.
    ASSERT_EQ(machine_seek(seq({f, num(3e9)})), 0);
    object at = machine_where(f);
    ASSERT_TRUE(is_atom_block(at));
    EXPECT_EQ(atom_value(at), 3e9);
}

TEST_F(FilesDeathTest, SeekAndWhereErrors) {
    EXPECT_FAILS_WITH(machine_seek(seq({4, 0})), "file must be open for seek()",
                      "перед вызовом seek() должен быть открыт файл"_cp866);
    EXPECT_FAILS_WITH(machine_where(4), "file must be open for where()",
                      "перед вызовом where() должен быть открыт файл"_cp866);
    write_file("s", "x");
    object f = open("s", "r");
    // The file number is good here, so the check gets as far as the offset. The next call passes a
    // bare number where the whole argument has to be a sequence.
    EXPECT_FAILS(machine_seek(seq({f, seq({})})), "seek: an integer was expected, not a sequence");
    EXPECT_FAILS(machine_seek(f), "machine code 19 needs a sequence of 2 values");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // A pipe has no position, which makes where() fail on an open file. It is placed in the table
    // directly, because OpenFile works from names.
    FileTable[6] = {fdopen(fds[0], "r"), ACCESS_READ, false};
    EXPECT_FAILS_WITH(machine_where(6), "where() failed on this file", "отказ where() на данном файле"_cp866);
}

TEST_F(FilesDeathTest, FlushWritesTheBufferOut) {
    object f = open("fl", "w");
    PutText(f, str("abc"));
    // The three bytes are still in the stream's buffer, so the file exists but is empty until
    // machine_flush.
    EXPECT_EQ(read_file("fl"), "");
    EXPECT_EQ(machine_flush(f), 1);
    EXPECT_EQ(read_file("fl"), "abc");
    object r = open("fl", "r");
    // Flushing needs write access, so a file opened for reading is refused.
    EXPECT_FAILS(machine_flush(r), "wrong file mode for attempted operation");
}

// Runs `request` in a child process (locks are per process) and gives its result.
int in_child(const std::function<object()>& request) {
    // The child leaves through _exit, so it neither writes out stdio buffers copied from the
    // parent nor goes on running tests. The result travels as the exit status, which suits small
    // values such as 0 and 1; a child that died otherwise gives -1. Its locks vanish when it ends.
    pid_t pid = fork();
    if (pid == 0) _exit(int(request()));
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FilesTest, LocksAreExclusiveUntilReleased) {
    write_file("l", std::string(100, '.'));
    object f = open("l", "u");
    // The file is opened inside the child, so the request comes through a handle of that process
    // and the parent's file table stays unchanged.
    auto child_locks = [&](object range) {
        return in_child([&] { return machine_lock_file(seq({open("l", "u"), 0, range})); });
    };
    EXPECT_EQ(machine_lock_file(seq({f, 1, seq({0, 9})})), 1);
    // Both ends of a range belong to it: after 0 to 9 is locked, 10 to 19 is free, while 5 to 12
    // shares bytes 5 to 9 and is refused.
    EXPECT_EQ(child_locks(seq({10, 19})), 1);
    EXPECT_EQ(child_locks(seq({5, 12})), 0);
    EXPECT_EQ(machine_unlock_file(seq({f, seq({0, 9})})), 1);
    EXPECT_EQ(child_locks(seq({5, 12})), 1);
    // The empty range is the whole file, as far as any file can reach.
    EXPECT_EQ(machine_lock_file(seq({f, 0, seq({})})), 1);
    // Far beyond the 100 bytes of the file and beyond a signed 32-bit offset, yet still covered by
    // the lock on the whole file.
    EXPECT_EQ(child_locks(seq({num(4000000000.0), num(4000000001.0)})), 0);
    EXPECT_EQ(machine_unlock_file(seq({f, seq({})})), 1);
    EXPECT_EQ(child_locks(seq({})), 1);
    // last below first: nothing is locked
    EXPECT_EQ(machine_lock_file(seq({f, 0, seq({10, 5})})), 0);
    // Unlocking a reversed range reports success although the matching lock was refused.
    EXPECT_EQ(machine_unlock_file(seq({f, seq({10, 5})})), 1);
    // a file opened for reading only takes a shared lock, which also keeps writers out
    object r = open("l", "r");
    EXPECT_EQ(machine_lock_file(seq({r, 0, seq({50, 60})})), 1);
    EXPECT_EQ(child_locks(seq({55, 56})), 0);
}

TEST_F(FilesTest, ALockLastsUntilItsOwnHandleLetsGo) {
    write_file("l", std::string(100, '.'));
    object f = open("l", "u");
    auto child_locks = [&] {
        return in_child([&] { return machine_lock_file(seq({open("l", "u"), 0, seq({0, 9})})); });
    };
    EXPECT_EQ(machine_lock_file(seq({f, 0, seq({0, 9})})), 1);
    // A second handle of the same file, closed: the lock taken through the first stays.
    CloseFile(open("l", "r"));
    // Under plain POSIX record locks, closing any descriptor of a file drops the locks the process
    // holds on it. The lock taken through f must outlive that.
    EXPECT_EQ(child_locks(), 0);
    // Within the program, the second handle is kept out like any other.
    object g = open("l", "u");
    // POSIX record locks do not conflict inside one process, so the overlap with f's range has to
    // be noticed by the program itself.
    EXPECT_EQ(machine_lock_file(seq({g, 0, seq({5, 6})})), 0);
    CloseFile(g);
    // Closing g, whose request was refused, must not release what f holds. The range becomes free
    // when f itself is closed.
    EXPECT_EQ(child_locks(), 0);
    CloseFile(f);
    EXPECT_EQ(child_locks(), 1);
}

TEST_F(FilesDeathTest, LockArgumentErrors) {
    write_file("l", "x");
    object f = open("l", "u");
    // Ranges of length 0 and 2 are accepted, so lengths 1 and 3 test either side of 2.
    EXPECT_FAILS_WITH(machine_lock_file(seq({f, 0, seq({1})})),
                      "3rd argument to lock_file must be a sequence of length 0 or 2",
                      "3-ий аргумент lock_file() должен быть рядом длины 0 или 2"_cp866);
    EXPECT_FAILS_WITH(machine_unlock_file(seq({f, seq({1, 2, 3})})),
                      "2nd argument to unlock_file must be a sequence of length 0 or 2",
                      "2-ой аргумент unlock_file() должен быть рядом длины 0 или 2"_cp866);
    // The range is well formed, so the complaint is about the file number.
    EXPECT_FAILS(machine_lock_file(seq({8, 0, seq({})})), "file number 8 is not open");
    EXPECT_FAILS(machine_unlock_file(seq({f})), "machine code 62 needs a sequence of 2 values");
}

// ---- directories ---------------------------------------------------------------------

class DirTest : public RuntimeIoTest {
protected:
    void SetUp() override {
        RuntimeIoTest::SetUp();
        // The entries give one case for each attribute letter: a read-only file, a name starting
        // with a dot and a subdirectory. a.txt and B.TXT differ in case for the pattern tests.
        std::filesystem::create_directory(path("d"));
        write_file("d/a.txt", "abc");
        write_file("d/B.TXT", "");
        write_file("d/.hid", "");
        write_file("d/ro", "12345");
        std::filesystem::create_directory(path("d/sub"));
        chmod(path("d/ro").c_str(), 0444);
        // 2001-02-03 04:05:07 local time: the listing keeps an even second.
        std::tm t{};
        // tm counts years from 1900 and months from 0, so 101 and 1 mean February 2001.
        t.tm_year = 101;
        t.tm_mon = 1;
        t.tm_mday = 3;
        t.tm_hour = 4;
        t.tm_min = 5;
        t.tm_sec = 7;
        // Lets mktime decide whether summer time applies, so that the local time comes out as
        // written in any time zone.
        t.tm_isdst = -1;
        utimbuf times{std::mktime(&t), std::mktime(&t)};
        utime(path("d/a.txt").c_str(), &times);
    }

    // name -> {attributes, size} of each entry, or empty for -1.
    std::map<std::string, std::pair<std::string, object>> listing(const std::string& name) {
        object r = machine_dir(str(name));
        std::map<std::string, std::pair<std::string, object>> out;
        // -1 is not a sequence and must be caught before sequence_block is applied to it.
        if (r == -1) return out;
        const SequenceBlock* s = sequence_block(r);
        for (std::int32_t i = 1; i <= s->length; ++i) {
            const SequenceBlock* e = sequence_block(elements(s)[i]);
            EXPECT_EQ(e->length, 9);
            out[text(elements(e)[1])] = {text(elements(e)[2]), elements(e)[3]};
        }
        return out;
    }
    std::set<std::string> names(const std::string& name) {
        std::set<std::string> out;
        for (auto& [n, rest] : listing(name)) out.insert(n);
        return out;
    }
};

TEST_F(DirTest, EntriesHaveNineFields) {
    auto entries = listing(path("d"));
    EXPECT_EQ(entries["a.txt"], std::make_pair(std::string(""), object(3)));
    EXPECT_EQ(entries["ro"], std::make_pair(std::string("r"), object(5)));
    EXPECT_EQ(entries[".hid"].first, "h");
    EXPECT_EQ(entries["sub"].first, "d");
    // The directory's own two entries "." and ".." are part of the listing.
    EXPECT_EQ(names(path("d")), (std::set<std::string>{".", "..", ".hid", "B.TXT", "a.txt", "ro", "sub"}));

    object r = machine_dir(str(path("d/a.txt")));
    ASSERT_EQ(sequence_block(r)->length, 1);
    // Elements count from 1, so f[1] is the name, and the date and time fill f[4] to f[9]. The
    // second 7 comes back as 6, rounded down to an even number.
    const object* f = elements(sequence_block(elements(sequence_block(r))[1]));
    EXPECT_EQ(text(f[1]), "a.txt");
    const object expected[] = {2001, 2, 3, 4, 5, 6};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(f[4 + k], expected[k]) << "field " << 4 + k;
}

TEST_F(DirTest, NamesAreTrimmedAndPatternsMatch) {
    const std::set<std::string> all = names(path("d"));
    // Trailing blanks, tabs and slashes of either kind are dropped from the name before the
    // directory is read.
    EXPECT_EQ(names(path("d") + "\\ \t"), all);
    EXPECT_EQ(names(path("d") + "/"), all);
    // Both "*." and "*.*" match all entries, including "ro" and "sub", which have no dot.
    EXPECT_EQ(names(path("d/*.")), all);
    EXPECT_EQ(names(path("d/*.*")), all);
    // Matching ignores case, so the lower-case pattern also finds B.TXT. In the next line the
    // question mark stands for the r of "ro".
    EXPECT_EQ(names(path("d/*.txt")), (std::set<std::string>{"B.TXT", "a.txt"}));
    EXPECT_EQ(names(path("d/?o")), (std::set<std::string>{"ro"}));
    EXPECT_EQ(machine_dir(str(path("missing"))), -1);
    // A pattern that matches nothing gives the same -1 as a directory that does not exist.
    EXPECT_EQ(machine_dir(str(path("d/*.none"))), -1);
}

TEST_F(DirTest, CurrentDirectoryAndChdir) {
    // The current directory belongs to the whole process, so it is remembered here and restored by
    // the last call.
    std::string before = text(machine_current_dir());
    EXPECT_EQ(before, std::filesystem::current_path().string());
    EXPECT_EQ(machine_chdir(str(path("d"))), 1);
    // The system reports the directory with symbolic links resolved, so the expected path is made
    // canonical before comparing.
    EXPECT_EQ(text(machine_current_dir()), std::filesystem::canonical(path("d")).string());
    EXPECT_EQ(machine_chdir(str(path("nowhere"))), 0);
    EXPECT_EQ(machine_chdir(str(before)), 1);
}

using DirDeathTest = DirTest;

TEST_F(DirDeathTest, NameForDirTooLong) {
    EXPECT_FAILS_WITH(machine_dir(str(std::string(256, 'n'))), "name for dir() is too long",
                      "имя для dir() слишком длинное"_cp866);
    // 255 characters pass the length check, and the -1 comes from there being no such entry. The
    // limit is one higher than the 254 of open().
    EXPECT_EQ(machine_dir(str(std::string(255, 'n'))), -1);
}

}  // namespace
}  // namespace runtime_io_test
