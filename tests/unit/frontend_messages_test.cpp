// Message catalogue, command-line splitting, warnings, compile-error reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "compiler/scanner.h"
#include "driver/startup.h"
#include "frontend/compile_errors.h"
#include "frontend/messages.h"
#include "frontend/source_files.h"
#include "objects/allocator.h"
#include "platform/command_line.h"
#include "platform/cp866.h"
#include "platform/host.h"
#include "platform/terminal.h"
#include "runtime/files.h"

namespace {

// Sets the message language for one scope. The destructor goes back to English, not to the
// language found before, so a test that also changes UiLanguage by hand still leaves 1 behind.
struct LanguageGuard {
    explicit LanguageGuard(int language) { UiLanguage = language; }
    ~LanguageGuard() { UiLanguage = 1; }
};

// ---- catalogue ------------------------------------------------------------

struct Row {
    // The message number is the index into MessageCatalogue.
    int number;
    const char* english;
    const char* russian;
};

TEST(MessageCatalogue, RowsInBothLanguages) {
    // The Russian texts are written in the source file's encoding, and _cp866 turns them into the
    // bytes the catalogue holds. The rows include texts with format directives, escapes and
    // several lines, which must match to the last byte.
    const Row rows[] = {
        {1, "Bilingual Vorlan Interpreter 2.5 ", "Двуязычный интерпретатор Vorlan 2.5 "_cp866},
        {6, "for Linux.\n", "для Linux.\n"_cp866},
        {11, "\nfile name to execute? ", "\nкакой файл исполнить? "_cp866},
        {14, "Linux", "Linux"},
        {16, "Too many warnings - no more will be issued", "Слишком много предупреждений - вывод остановлен"_cp866},
        {17, "Warning: %s\n", "Внимание: %s\n"_cp866},
        {19, "Can't create error message file: ", "Не могу создать файл сообщения об ошибке: "_cp866},
        {23, "Internal Error at %s:%d - %s\n", "Внутренняя Ошибка по %s:%d - %s\n"_cp866},
        {45, "tab character found in string - use \\t instead",
         "в строке найден код табуляции - используйте \\t, а не клавишу"_cp866},
        {61, "A namespace qualifier is needed to resolve %s.\n%s is defined as a global symbol in:\n",
         "Здесь нужен префикс области имен для %s.\nИмя %s объявлено как глобальное в:\n"_cp866},
        {86, "'global' must be followed by:\n    <a type>, 'constant', 'procedure', 'type' or 'function'",
         "за 'global-везде' должно следовать:\n'constant-всегда', 'procedure-процедура',\n"
         "'type-тип', 'function-функция' или <имя пользовательского типа>"_cp866},
        {91, "Can't open %s\n", "Не могу открыть %s\n"_cp866},
        {92, "\nPress Enter\n", "\nНажмите Enter\n"_cp866},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        EXPECT_STREQ(MessageCatalogue[row.number].english, row.english);
        EXPECT_STREQ(MessageCatalogue[row.number].russian, row.russian);
        // The two fields are read directly above, whatever the language. MessageText follows
        // UiLanguage, so it needs the guard to give the Russian text.
        LanguageGuard russian(2);
        EXPECT_STREQ(MessageText(row.number), row.russian);
    }
    // This warning is an object of its own and not a numbered catalogue entry, so it is checked
    // apart from the table.
    EXPECT_STREQ(ProfileMixWarning.english, "can't mix profile and profile_time");
    EXPECT_STREQ(ProfileMixWarning.russian, "комбинация profile и profile_time невозможна"_cp866);
}

TEST(MessageCatalogue, RussianTextsAreCp866Bytes) {
    // "Внимание" in code page 866.
    EXPECT_EQ(std::string(MessageCatalogue[17].russian, 8), "\x82\xad\xa8\xac\xa0\xad\xa8\xa5");
}

TEST(MessageCatalogue, NoticesEndWithLineFeedAndNameTheProject) {
    for (int n : {8, 9, 10})
        for (const char* text : {MessageCatalogue[n].english, MessageCatalogue[n].russian}) {
            std::string t = text;
            // Must stop the test when it fails, because back() on an empty string is undefined.
            ASSERT_FALSE(t.empty()) << n;
            EXPECT_EQ(t.back(), '\n') << n;
            EXPECT_NE(t.find("Vorlan"), std::string::npos) << n;
        }
}

// ---- showing and formatting -------------------------------------------------

std::string Captured(const std::function<void(std::FILE*)>& write) {
    std::FILE* f = std::tmpfile();
    write(f);
    std::fflush(f);
    std::rewind(f);
    std::string out;
    // c is an int, so a byte of 0xFF stays distinct from EOF. In Russian texts high bytes are
    // normal.
    for (int c; (c = std::fgetc(f)) != EOF;) out += char(c);
    std::fclose(f);
    return out;
}

TEST(PutMessage, NumberChoosesLanguageTextIsUnchanged) {
    for (int language : {1, 2}) {
        LanguageGuard guard(language);
        EXPECT_EQ(Captured([](std::FILE* f) { PutMessage(f, 92); }), MessageCatalogue[92].chosen());
        // A ready text is written as it stands: the percent sign starts no directive and the byte
        // 0xA0 is not converted.
        EXPECT_EQ(Captured([](std::FILE* f) { PutMessage(f, "100% \xa0\n"); }), "100% \xa0\n");
    }
}

TEST(FormatMessage, SameArgumentInBothLanguages) {
    // The argument holds a byte above 0x7F, to show that arguments are inserted unchanged in
    // either language.
    const std::string arg = "x \x82";
    LanguageGuard english(1);
    EXPECT_EQ(FormatMessage(MsgWarning, arg), "Warning: x \x82\n");
    UiLanguage = 2;
    EXPECT_EQ(FormatMessage(MsgWarning, arg), std::string("Внимание: "_cp866) + "x \x82\n");
    // A string argument is cut to 99 characters, so only 99 of the 120 letters appear. UiLanguage
    // is still 2 here, which is why the Russian form is expected.
    EXPECT_EQ(FormatMessage(65, std::string(120, 'a'), 7, "f"),
              std::string(99, 'a') + ":7 - по вызову f() возможна укороченная процедура"_cp866);
    // A ready text without arguments is not a format.
    EXPECT_EQ(FormatMessage("50%s"), "50%s");
}

// ---- command line ----------------------------------------------------------

TEST(SplitCommandLine, Words) {
    // Blanks, tabs and line feeds separate words. A quote has a meaning only at the start of a
    // word: it then ends at the next quote, even with no blank after it, so "two words"x gives two
    // words. An empty pair of quotes is an empty word, an unclosed quote runs to the end of the
    // text, and the quote inside a"b is an ordinary character.
    const struct {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"  \t\n ", {}},
        {"prog.vnw a b", {"prog.vnw", "a", "b"}},
        {"\t prog.vnw\n\targ  ", {"prog.vnw", "arg"}},
        {"\"my prog.vnw\" \"two words\"x", {"my prog.vnw", "two words", "x"}},
        {"a \"\" b", {"a", "", "b"}},
        {"a \"unterminated  quote", {"a", "unterminated  quote"}},
        {"a\"b c", {"a\"b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // SplitCommandLine takes a writable buffer, so each row is copied first. The copy must
        // live as long as the words are being compared.
        std::string text = c.text;
        char word0[] = "/usr/bin/vnw";
        // The count goes in as 1 for the program name and comes back with the words found added to
        // it.
        int count = 1;
        std::vector<char*> words = SplitCommandLine(text.data(), word0, count);
        ASSERT_EQ(count, int(c.words.size()) + 1);
        // The vector has two entries more than the words: the program name in front and a null
        // pointer at the end, in the style of argv.
        ASSERT_EQ(words.size(), c.words.size() + 2);
        EXPECT_STREQ(words[0], "/usr/bin/vnw");
        for (std::size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(words[i + 1], c.words[i]);
        EXPECT_EQ(words.back(), nullptr);
    }
}

TEST(ChooseLanguage, OnlyALowerCaseRFirstSelectsRussian) {
    // Only the very first byte counts. A byte order mark or a line feed in front of the r
    // therefore leaves English, as do a capital R, an empty file and a missing one.
    const struct {
        std::optional<std::string> content;
        int language;
    } cases[] = {
        {"r", 2}, {"russian\n", 2}, {"R", 1}, {"e", 1}, {"\xef\xbb\xbfr", 1}, {"\nr", 1}, {"", 1}, {std::nullopt, 1},
    };
    std::string path = ::testing::TempDir() + "fm_language.er";
    // Without the file the locale decides; with none named, that is English.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(variable);
    for (const auto& c : cases) {
        std::remove(path.c_str());
        if (c.content) std::ofstream(path, std::ios::binary) << *c.content;
        // Starts from the other language, 1 for 2 and 2 for 1, so a row passes only if
        // ChooseLanguage really sets the value, English included.
        UiLanguage = 3 - c.language;
        ChooseLanguage(path.c_str());
        EXPECT_EQ(UiLanguage, c.language) << c.content.value_or("<no file>");
    }
    std::remove(path.c_str());
    UiLanguage = 1;
}

TEST(Platform, InstallDirAndModuleName) {
    // The environment variable wins and is returned as it is, without the directory having to
    // exist.
    setenv("VLDIR", "/opt/vl", 1);
    EXPECT_EQ(FindInstallDir(), "/opt/vl");
    unsetenv("VLDIR");
    struct stat st;
    // Without the variable the directory is searched for. The test recognises it by the tests/unit
    // folder inside it, and prints the path on failure.
    EXPECT_EQ(stat((FindInstallDir() + "/tests/unit").c_str(), &st), 0) << FindInstallDir();
    EXPECT_NE(ModuleFileName().find("frontend_messages_test"), std::string::npos);
}

// ---- warnings --------------------------------------------------------------

// Warnings and reports are written through the file services, whose texts
// are objects.
class FileServicesReady : public ::testing::Test {
protected:
    // The function runs once for each suite derived from this class, but the static local makes
    // the allocator start only once in the process.
    static void SetUpTestSuite() {
        static const bool allocator_ready = (init_allocator(), true);
        (void)allocator_ready;
    }
};

class Warnings : public FileServicesReady {
protected:
    void SetUp() override {
        // The pending warnings are global, so they are cleared before and after each test.
        // Otherwise a warning from one test would count as a repeat in the next.
        ResetCompileErrors();
        WarningsOn = true;
    }
    void TearDown() override { ResetCompileErrors(); }
};

TEST_F(Warnings, DuplicatesDroppedAndListEndsWithNotice) {
    // Repeats are recognised by the finished text: "w%d" with 1 and the plain "w1" are the same
    // warning, so the list holds one entry.
    AddWarning("w%d", 1);
    AddWarning("w1");
    ASSERT_EQ(PendingWarnings.size(), 1u);
    // Fills the list to its limit of 22 different warnings. The next call adds the closing notice
    // as entry 23, and calls after that add nothing.
    for (int i = 2; i <= MaxWarnings; ++i) AddWarning("w%d", i);
    ASSERT_EQ(PendingWarnings.size(), 22u);
    AddWarning("w1");  // a repeat at the limit still brings the notice
    AddWarning("later");
    ASSERT_EQ(PendingWarnings.size(), 23u);
    EXPECT_EQ(PendingWarnings[0], "Warning: w1\n");
    EXPECT_EQ(PendingWarnings[21], "Warning: w22\n");
    EXPECT_EQ(PendingWarnings[22], "Too many warnings - no more will be issued");
    std::string printed = Captured([](std::FILE* f) {
        // PrintWarnings takes a file number, not a stream, so slot 3 of the file table is pointed
        // at the capture. It is cleared again before Captured closes the stream, so the table does
        // not keep a closed one.
        FileTable[3] = FileSlot{f, ACCESS_WRITE, true};  // file 3 open on the capture
        // The result is the number of entries printed, with the notice included: 22 + 1.
        EXPECT_EQ(PrintWarnings(3), 23);
        FileTable[3] = FileSlot{nullptr, 0, false};
    });
    // Each of the first two lines is 12 bytes long, so 24 bytes show that the warnings follow each
    // other with nothing added between them.
    EXPECT_EQ(printed.substr(0, 24), "Warning: w1\nWarning: w2\n");
}

TEST_F(Warnings, NothingCollectedWhileOff) {
    WarningsOn = false;
    AddWarning(ProfileMixWarning);
    EXPECT_TRUE(PendingWarnings.empty());
}

TEST_F(Warnings, RussianText) {
    LanguageGuard russian(2);
    // The language is applied when the warning is added: the stored entry is already the finished
    // Russian line with its prefix.
    AddWarning(ProfileMixWarning);
    ASSERT_EQ(PendingWarnings.size(), 1u);
    EXPECT_EQ(PendingWarnings[0], "Внимание: комбинация profile и profile_time невозможна\n"_cp866);
}

// ---- compile errors, in a child process ------------------------------------

struct ChildResult {
    // The child's exit status, or -1 when it was ended by a signal.
    int exit_code;
    std::string screen;
    // The content of vn.err, or no value when the child did not create the file, which is not the
    // same as an empty file.
    std::optional<std::string> error_file;
};

// Returns no value when the file cannot be opened, so that callers can tell a missing file from an
// empty one. Binary mode keeps the bytes unchanged.
std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `body` in a child whose current directory is a fresh folder, with
// standard error captured and standard input empty.
ChildResult RunChild(const std::function<void()>& body, const std::function<void(const std::string&)>& prepare = {}) {
    // mkdtemp writes the final name into its argument, so this must be an array and not a string
    // literal.
    char dir_template[] = "/tmp/fm-test-XXXXXX";
    std::string dir = mkdtemp(dir_template);
    // Runs in the parent before the fork, so what it puts into the folder is there when the child
    // starts.
    if (prepare) prepare(dir);
    std::string screen_path = dir + "/screen";
    // Output still buffered at the fork would exist in both processes and could be written twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // The folder and the streams are set before the body runs, so the code under test sees
        // them from its first action. An exit code of 99 means that this preparation failed, not
        // the body. _exit leaves without running the test program's own exit handlers.
        if (chdir(dir.c_str()) != 0 || !std::freopen(screen_path.c_str(), "w", stderr) ||
            !std::freopen("/dev/null", "r", stdin))
            _exit(99);
        body();
        _exit(98);  // the routines under test never return
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The files are read after the child has ended and before the folder is removed below.
    ChildResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(screen_path).value_or(""),
                  ReadFile(dir + "/vn.err")};
    std::system(("rm -rf " + dir).c_str());
    return r;
}

class CompileError : public FileServicesReady {
protected:
    void SetUp() override {
        ResetCompileErrors();
        WarningsOn = true;
        SourceFileNames = {"prog.vnw", "./lib.vn"};
        ActiveFileIndex = 2;
        FileLineNo = 12;
        CurrentLineText = "\tx = 1 +\tfoo\n";
        ScanPos = 13;  // after "foo": the caret goes under its last 'o'
    }
    void TearDown() override {
        ResetCompileErrors();
        SourceFileNames.clear();
        CurrentLineText.clear();
        UiLanguage = 1;
    }
};

TEST_F(CompileError, ReportAndErrorFileInBothLanguages) {
    // The caret line repeats the tabs of the source line and puts a blank for each other
    // character, so the caret stands under the right column whatever the tab width. Here it is the
    // 12th character, one less than ScanPos.
    const char* const caret = "\t       \t  ^\n\n";
    const struct {
        int language;
        std::string report, warning, press_enter;
    } cases[] = {
        {1, "./lib.vn:12\nfoo has not been declared\n", "Warning: unused\n", "\nPress Enter\n"},
        {2, "./lib.vn:12\nимя foo должно быть объявлено\n"_cp866, "Внимание: unused\n"_cp866,
         "\nНажмите Enter\n"_cp866},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        UiLanguage = c.language;
        // The child starts with a copy of the parent's state, language and source position
        // included. The warning it adds dies with it, so the second row starts without pending
        // warnings.
        ChildResult r = RunChild([] {
            AddWarning("unused");
            ReportCompileError(60, "foo");
        });
        EXPECT_EQ(r.exit_code, 1);
        std::string shown = c.report + "\tx = 1 +\tfoo\n" + caret;
        // Screen and file get the same report and warnings but end differently: the screen with
        // the prompt to press Enter, the file with an empty line.
        EXPECT_EQ(r.screen, shown + c.warning + c.press_enter);
        EXPECT_EQ(r.error_file, shown + c.warning + "\n");
    }
}

TEST_F(CompileError, EndOfFileLineAndLongFileName) {
    // The file name is cut to 99 characters in the report, so of 120 letters d only 99 are left
    // and "/lib.vn" is gone.
    SourceFileNames[1] = std::string(120, 'd') + "/lib.vn";
    // A line that begins with the end-of-file character is shown as <end-of-file>. With ScanPos at
    // 2 the caret goes in the first column.
    CurrentLineText = "\x1a";
    ScanPos = 2;
    ChildResult r = RunChild([] { ReportCompileError("end of file reached"); });
    std::string shown = std::string(99, 'd') + ":12\nend of file reached\n<end-of-file>\n^\n\n";
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.error_file, shown + "\n");
    EXPECT_EQ(r.screen, shown + "\nPress Enter\n");
}

TEST_F(CompileError, BeforeAnyFileTheMessageIsAlone) {
    // With no source file there is no position to report, so the file name, line number, source
    // line and caret are all left out. The percent sign shows that a ready text is not used as a
    // format.
    SourceFileNames.clear();
    ChildResult r = RunChild([] { ReportCompileError("100% wrong\n"); });
    EXPECT_EQ(r.error_file, "100% wrong\n\n");
    EXPECT_EQ(r.screen, "100% wrong\n\nPress Enter\n");
}

TEST_F(CompileError, ErrorFileThatCannotBeCreated) {
    // A directory in vn.err's place: creating the file fails even for root.
    ChildResult r = RunChild([] { ReportCompileError(60, "foo"); },
                             [](const std::string& dir) { mkdir((dir + "/vn.err").c_str(), 0700); });
    EXPECT_EQ(r.exit_code, 1);
    // The error is still seen, before the line that says vn.err was not written.
    EXPECT_EQ(r.screen, "./lib.vn:12\nfoo has not been declared\n\tx = 1 +\tfoo\n\t       \t  ^\n\n"
                        "Can't create error message file: vn.err\n");
}

TEST_F(CompileError, InternalErrorIsShownOnlyOnScreen) {
    UiLanguage = 2;
    ChildResult r = RunChild([] {
        AddWarning("kept back");
        // This warning is pending when the internal error comes, and the expected screen below
        // does not contain it.
        ReportInternalError(57, 999);
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.screen, "Внутренняя Ошибка по ./lib.vn:12 - недопустимый код операции: 999\n\nНажмите Enter\n"_cp866);
    // The fresh folder still has no vn.err, so an internal error does not even create the file.
    EXPECT_EQ(r.error_file, std::nullopt);
}

TEST_F(CompileError, FinishRunWaitsOnlyAfterWarnings) {
    // With no warnings pending, FinishRun prints nothing, does not wait and passes its argument on
    // as the exit code.
    ChildResult quiet = RunChild([] { FinishRun(0); });
    EXPECT_EQ(quiet.exit_code, 0);
    EXPECT_EQ(quiet.screen, "");
    // A pending warning is printed and followed by the prompt, so that the user can read it. The
    // exit code is still the caller's 3, and no error file is written.
    ChildResult warned = RunChild([] {
        AddWarning("w");
        FinishRun(3);
    });
    EXPECT_EQ(warned.exit_code, 3);
    EXPECT_EQ(warned.screen, "Warning: w\n\nPress Enter\n");
    EXPECT_EQ(warned.error_file, std::nullopt);
}

TEST(AskMainFile, TrimsTheAnswerAndReplacesTheCompilerView) {
    // Blanks and tabs are removed at both ends of the answer, but those inside it are kept, so a
    // name may contain spaces. When nothing is left, AskMainFile ends the run with code 1 and does
    // not return, so only the line feed follows the prompt.
    const struct {
        const char* answer;
        int exit_code;
        const char* after_prompt;
    } cases[] = {
        {" \t my prog.vnw \t\n", 0, "\n<my prog.vnw> /bin/vnw|my prog.vnw| cursor 12%"},
        {"name", 0, "\n<name> /bin/vnw|name| cursor 12%"},
        {" \t \n", 1, "\n"},
        {"", 1, "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ChildResult r = RunChild(
            [] {
                // The name is relative to the child's folder, where the preparation step below has
                // written the answer. This replaces the empty standard input set up by RunChild.
                if (!std::freopen("answer", "r", stdin)) _exit(97);
                // Both words start as the program's path. The answer must take the place of the
                // second one, which gives "/bin/vnw|name|" in the expected output.
                CompilerCommandLine = {"/bin/vnw", "/bin/vnw"};
                std::string name = AskMainFile();
                std::string shown = "<" + name + "> ";
                for (const std::string& word : CompilerCommandLine) shown += word + "|";
                // The prompt sets the cursor shape 0x0607, an eighth of the cell.
                shown += " cursor " + std::to_string(console_main_screen()->cursor_percent) + "%";
                PutMessage(2, shown);
                FinishRun(0);
            },
            [&](const std::string& dir) { std::ofstream(dir + "/answer") << c.answer; });
        EXPECT_EQ(r.exit_code, c.exit_code);
        std::string prompt = MessageCatalogue[MsgFilePrompt].english;
        // The test must stop here if the prompt is missing, because the position found is used to
        // cut the text below.
        ASSERT_NE(r.screen.find(prompt), std::string::npos);
        // The banner comes first on the screen, and its opening message is 33 characters long with
        // the blank at its end.
        EXPECT_EQ(r.screen.substr(0, 33), "Bilingual Vorlan Interpreter 2.5 ");
        EXPECT_EQ(r.screen.substr(r.screen.find(prompt) + prompt.size()), c.after_prompt);
    }
}

}  // namespace
