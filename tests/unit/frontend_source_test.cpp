// Source files: main-file resolution, include statements, the include
// search order and limits, and reading files written in UTF-8.

#include "platform/cp866.h"
#include "source_fixture.h"

namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    std::string old_;
};

class SourceFilesTest : public SourceFixture {
protected:
    void SetUp() override {
        SourceFixture::SetUp();
        char* cwd = getcwd(nullptr, 0);
        old_cwd_ = cwd;
        std::free(cwd);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
        SourceFixture::TearDown();
    }

    // All lines of a file as the source reader gives them.
    static std::string ReadAllLines(const std::string& path) {
        int h = OpenSourceFile(path);
        EXPECT_GE(h, 0) << path;
        std::string all, line;
        while (ReadSourceLine(h, line)) all += line;
        CloseSourceFile(h);
        return all;
    }

    // Main file including f1, which includes f2, ... down to f<depth>.
    void WriteIncludeChain(int depth) {
        for (int k = 1; k <= depth; ++k)
            Write("f" + std::to_string(k) + ".vn", k < depth ? "include f" + std::to_string(k + 1) + ".vn\n" : "z\n");
    }

    std::string old_cwd_;
};

// ---- main file ----------------------------------------------------------

struct MainFileCase {
    const char* typed;
    const char* opened;  // SourceFileNames element 1; nullptr: does not open
    const char* main_dir;
};

TEST_F(SourceFilesTest, MainFileGetsDefaultExtension) {
    Write("prog.vnw", "");
    Write("prog.x", "");
    Write("dir.d/prog.x", "");
    Write("dir.d/prog.vnw", "");
    const MainFileCase cases[] = {
        {"prog", "prog.vnw", "./"},
        {"prog.x", "prog.x", "./"},
        {"dir.d/prog.x", "dir.d/prog.x", "dir.d/"},
        {"dir.d/prog", "dir.d/prog.vnw", "dir.d/"},  // its dot lies before the last '/'
        {"missing", nullptr, nullptr},
    };
    for (const MainFileCase& c : cases) {
        ResetSourceFiles();
        int h = ResolveMainFile(c.typed);
        ASSERT_EQ(SourceFileNames.size(), 1u);
        if (!c.opened) {
            EXPECT_EQ(h, -1);
            EXPECT_EQ(SourceFileNames[0], "missing.vnw");
            continue;
        }
        EXPECT_GE(h, 0) << c.typed;
        EXPECT_EQ(SourceFileNames[0], c.opened);
        EXPECT_EQ(MainFileDir, c.main_dir);
        CloseSourceFile(h);
    }
}

TEST_F(SourceFilesTest, MainFileFoundAlongPath) {
    Write("bin/tool.vnw", "");
    std::string path = " " + dir_ + "/nowhere:\t: " + dir_ + "/b\tin  :/also/nowhere";
    ScopedEnv env("PATH", path.c_str());
    int h = ResolveMainFile("tool");
    EXPECT_GE(h, 0);
    EXPECT_EQ(SourceFileNames[0], dir_ + "/bin/tool.vnw");
    EXPECT_EQ(MainFileDir, dir_ + "/bin/");
    CloseSourceFile(h);
    // A name with a directory part is not looked for along PATH.
    ResetSourceFiles();
    EXPECT_EQ(ResolveMainFile("sub/tool"), -1);
    ResetSourceFiles();
    ScopedEnv no_path("PATH", nullptr);
    EXPECT_EQ(ResolveMainFile("tool"), -1);
}

// ---- include search -----------------------------------------------------

TEST_F(SourceFilesTest, IncludeSearchOrder) {
    MainFileDir = dir_ + "/main/";
    InstallDir = dir_ + "/install";
    std::string vlinc = " \t" + dir_ + "/inc1\\ :" + dir_ + "/inc2/";
    ScopedEnv env("VLINC", vlinc.c_str());
    // Each step adds the file to a place searched earlier than the last.
    const char* places[] = {"install/include", "inc2", "inc1", "main"};
    for (const char* place : places) {
        Write(std::string(place) + "/lib.vn", "");
        IncludeName = "lib.vn";
        int h = FindIncludeFile();
        EXPECT_EQ(IncludeName, dir_ + "/" + place + "/lib.vn");
        CloseSourceFile(h);
    }
    // An absolute name is opened as it is.
    IncludeName = dir_ + "/inc2/lib.vn";
    CloseSourceFile(FindIncludeFile());
    EXPECT_EQ(IncludeName, dir_ + "/inc2/lib.vn");
}

TEST_F(SourceFilesTest, IncludeNotFoundMessages) {
    InstallDir = "/opt/vl";
    auto report = [&](const char* name, const char* vlinc) {
        ScopedEnv env("VLINC", vlinc);
        return CompileErrorReport([&] {
            StartSource("include " + std::string(name) + "\nx\n");
            MainFileDir = "lib/";
            ScanProgram();
        });
    };
    EXPECT_NE(report("a.vn", nullptr).find("\ncan't find a.vn in lib\nor in /opt/vl/include\n"), std::string::npos);
    EXPECT_NE(report("a.vn", "").find("\ncan't find a.vn in lib\nor in \nor in /opt/vl/include\n"),
              std::string::npos);
    EXPECT_NE(report("a.vn", "/x:/y").find("\ncan't find a.vn in lib\nor in /x:/y\nor in /opt/vl/include\n"),
              std::string::npos);
    EXPECT_NE(report("/no/such.vn", nullptr).find("\ncan't open /no/such.vn\n"), std::string::npos);
    UiLanguage = 2;
    EXPECT_NE(report("a.vn", nullptr).find("не могу найти a.vn ни в lib,\nни в /opt/vl/include"_cp866),
              std::string::npos);
}

// ---- include statements -------------------------------------------------

TEST_F(SourceFilesTest, IncludedFileIsScannedInPlaceAndNamespaceBound) {
    StartSource("a\ninclude lib.vn as m\nb m:c\n");
    Write("lib.vn", "x\ny\n");
    std::vector<Token> t = ScanProgram();
    ASSERT_EQ(t.size(), 5u);
    auto name = [&](int i) { return std::string(SymbolTable[t[i].symbol].name); };
    EXPECT_EQ(name(0) + name(1) + name(2) + name(3) + name(4), "axybc");
    EXPECT_EQ(t[4].kind, TK_QUAL_VARIABLE);
    ASSERT_EQ(SourceFileNames.size(), 2u);
    EXPECT_EQ(SourceFileNames[1], dir_ + "/lib.vn");
    EXPECT_EQ(SymbolTable[NamedSymbol("m", TK_NAMESPACE)].value, 2);
    EXPECT_EQ(SymbolTable[t[1].symbol].file_index, 2);
    // Lines of main 1-2, lib 1-3 (with its end-of-file line), main 3-4.
    ASSERT_EQ(SourceLineList.size(), 3u);
    EXPECT_EQ(SourceLineList[1].record.file, 2);
    EXPECT_EQ(SourceLineList[1].repeat, 2);
    EXPECT_EQ(SourceLineList[2].record.line, 3);
    EXPECT_EQ(SourceLineList[2].record.file, 1);
}

TEST_F(SourceFilesTest, ErrorInIncludedFileNamesThePathThatOpenedIt) {
    Write("main.vnw", "include lib.vn\n");
    Write("lib.vn", "x = 1\ny = #ff\n");
    std::string report = CompileErrorReport([] {
        CurrentFileHandle = ResolveMainFile("main");
        LoadNextLine();
        ScanProgram();
    });
    EXPECT_EQ(report.substr(0, report.find('\n', report.find('\n') + 1)), "./lib.vn:2\nhex number not formed correctly");
}

// The including file is set aside while lib.vn is read and opened again
// where it stopped, which is the Ctrl-Z that ended the include's line: what
// follows it is never read.
TEST_F(SourceFilesTest, CtrlZAfterAnIncludeStillEndsTheFile) {
    Write("lib.vn", "x\n");
    StartSource("a\ninclude lib.vn\x1a" "b\nc\n");
    std::vector<Token> t = ScanProgram();
    std::string names;
    for (const Token& token : t) names += SymbolTable[token.symbol].name;
    EXPECT_EQ(names, "ax");
}

// The including file's first non-ASCII line comes after the include: its
// check reads on from where the file was opened again, and the lines after
// it are read from there too.
TEST_F(SourceFilesTest, Utf8LineAfterAnIncludeIsTranscoded) {
    Write("lib.vn", "x\n");
    StartSource("a\ninclude lib.vn\nсчёт\nb\n");
    std::vector<Token> t = ScanProgram();
    std::string names;
    for (const Token& token : t) names += SymbolTable[token.symbol].name;
    EXPECT_EQ(names, std::string("ax") + "счёт"_cp866 + "b");
}

TEST_F(SourceFilesTest, QuotedNameAndRussianNamespace) {
    Write("sub dir/My File.vn", "q\n");
    StartSource("include \"sub dir/My File.vn\" как м -- comment\n"_cp866);
    std::vector<Token> t = ScanProgram();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(SourceFileNames.back(), dir_ + "/sub dir/My File.vn");
    EXPECT_EQ(SymbolTable[NamedSymbol("м"_cp866, TK_NAMESPACE)].value, 2);
}

TEST_F(SourceFilesTest, FileOfTheSameShortNameIsIncludedOnce) {
    Write("lib.vn", "x\n");
    StartSource("include lib.vn\ninclude SUB/LIB.VN as m\ninclude main.vnw\ny\n");
    std::vector<Token> t = ScanProgram();
    EXPECT_EQ(t.size(), 2u);  // x, y
    EXPECT_EQ(SourceFileNames.size(), 2u);
    EXPECT_EQ(SymbolTable[NamedSymbol("m", TK_NAMESPACE)].value, 2);
}

TEST_F(SourceFilesTest, OptionsComeBackWhenAnIncludedFileEnds) {
    Write("lib.vn", "x\n");
    StartSource("include lib.vn\ny\n");
    ASSERT_EQ(GetToken().kind, TK_INCLUDE);
    ParseIncludeStatement();
    EXPECT_EQ(GetToken().kind, TK_VARIABLE);  // x, in lib.vn
    EXPECT_EQ(ActiveFileIndex, 2);
    TraceOn = true;
    WarningsOn = false;
    ASSERT_EQ(GetToken().kind, TK_EOF);
    ASSERT_EQ(PopIncludeFile(), 1);
    EXPECT_FALSE(TraceOn);
    EXPECT_TRUE(WarningsOn);
    EXPECT_EQ(ActiveFileIndex, 1);
    EXPECT_EQ(FileLineNo, 1);
    LoadNextLine();
    EXPECT_EQ(FileLineNo, 2);
    EXPECT_EQ(GetToken().kind, TK_VARIABLE);  // y
}

TEST_F(SourceFilesTest, ThirtyNestedIncludesAndNoMore) {
    WriteIncludeChain(MaxIncludeDepth);
    StartSource("include f1.vn\n");
    EXPECT_EQ(ScanProgram().size(), 1u);
    EXPECT_EQ(int(SourceFileNames.size()), MaxIncludeDepth + 1);

    ResetFrontEnd();
    WriteIncludeChain(MaxIncludeDepth + 1);
    std::string report = ScanErrorReport("include f1.vn\n");
    EXPECT_NE(report.find("f30.vn:1\nincludes are nested too deeply\n"), std::string::npos) << report;
}

// An including file gives up its file slot while the included one is read
// and is opened again where it stopped; gone by then, it is a compile error
// rather than a program cut short.
TEST_F(SourceFilesTest, IncludingFileGoneWhenItsTurnComesBack) {
    Write("lib.vn", "x\n");
    std::string report = CompileErrorReport([&] {
        StartSource("include lib.vn\ny\n");
        std::remove((dir_ + "/main.vnw").c_str());
        ScanProgram();
    });
    EXPECT_NE(report.find("can't open " + dir_ + "/main.vnw\n"), std::string::npos) << report;
}

TEST_F(SourceFilesTest, AtMost255Files) {
    std::string main;
    for (int k = 1; k < MaxFileNumber - 1; ++k) {
        Write("n" + std::to_string(k) + ".vn", "");
        main += "include n" + std::to_string(k) + ".vn\n";
    }
    StartSource(main);
    ScanProgram();
    EXPECT_EQ(int(SourceFileNames.size()), MaxFileNumber - 1);

    ResetFrontEnd();
    Write("n255.vn", "");
    std::string report = ScanErrorReport(main + "include n255.vn\n");
    EXPECT_NE(report.find("\nprogram includes too many files\n"), std::string::npos) << report;
}

TEST_F(SourceFilesTest, IncludeStatementErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"include \"abc\n", "missing closing quote on file name"},
        {"include \"\"\n", "file name is missing"},
        {"include\n", "file name is missing"},
        {"include x.vn ax m\n", "improper syntax for include-as"},
        {"include x.vn asm\n", "improper syntax for include-as"},
        {"include x.vn as 1m\n", "missing namespace qualifier"},
        {"include x.vn as if\n", "a new namespace identifier is expected here"},
        {"include x.vn as length\n", ""},  // a built-in's name may become a namespace
    };
    Write("x.vn", "");
    for (const auto& [source, message] : cases) {
        if (*message == 0) {
            ResetFrontEnd();
            StartSource(source);
            ScanProgram();
            EXPECT_NE(NamedSymbol("length", TK_NAMESPACE), 0);
            continue;
        }
        std::string report = ScanErrorReport(source);
        EXPECT_NE(report.find(std::string("\n") + message + "\n"), std::string::npos) << source << "\n" << report;
    }
}

// ---- reading files ------------------------------------------------------

struct ReadCase {
    std::string bytes;  // the file
    std::string lines;  // what the reader gives
};

TEST_F(SourceFilesTest, ReaderTranscodesUtf8AndKeepsOtherBytes) {
    const std::string cp866_text = "пока ё №\n"_cp866;
    const ReadCase cases[] = {
        {"пока ё №\n", cp866_text},                   // UTF-8 text that CP866 holds
        {"\xEF\xBB\xBFпока ё №\n", cp866_text},       // with a byte-order mark
        {cp866_text, cp866_text},                       // CP866 itself
        {"пока €\n", "пока ?\n"_cp866},                // '€' is not in CP866: a '?' (and a compile error)
        {"\xEF\xBB\xBFx\n", "x\n"},
        {"a\r\nb\rc\r\r\n", "a\nbc\n"},               // text mode drops every CR
        {"a\nb\x1a" "c\nd\n", "a\nb"},                  // Ctrl-Z ends the file
        {"x\x1a\xFF", "x"},                             // bytes after Ctrl-Z are not looked at
        {"\x1a" "a\n", ""},                             // Ctrl-Z first: an empty file
        {"a\r\x1a" "b\r\n", "a"},                        // a CR just before it
        {std::string(65535, 'a') + "я\n", std::string(65535, 'a') + "я"_cp866 + "\n"},
        // Non-ASCII bytes just inside, at and past eight ASCII bytes, which
        // the check passes a word at a time, are all looked at.
        {"1234567я 12345678я 123456789я\n", "1234567я 12345678я 123456789я\n"_cp866},
        {"пока\n12345678\xFF\n", "пока\n12345678\xFF\n"},  // not UTF-8 after all: bytes kept
        {"пока\n1234567\xD0\n", "пока\n1234567\xD0\n"},    // a sequence cut by the line's end
        // ASCII lines first: the first line with a byte above 127 settles
        // how the whole file reads, looking at every line after it.
        {"a\nb\nпока\nё\n", std::string("a\nb\n") + "пока\nё\n"_cp866},
        {"a\nпока\nb\n\xFF\nc\n", "a\nпока\nb\n\xFF\nc\n"},  // a later line not UTF-8: bytes kept
        {"a\nпока\n\x1a\xFF", std::string("a\n") + "пока\n"_cp866},   // what Ctrl-Z hides is not looked at
        {"\xEF\xBB\xBF" "a\n\xFF\n", "\xEF\xBB\xBF" "a\n\xFF\n"},  // a byte-order mark, then not UTF-8
    };
    for (const ReadCase& c : cases) EXPECT_EQ(ReadAllLines(Write("t.vn", c.bytes)), c.lines) << c.bytes;
    EXPECT_EQ(OpenSourceFile(dir_), -1);  // a directory is not a source file
    EXPECT_EQ(OpenSourceFile("/dev/zero"), -1);  // nor a device that never ends
}

TEST_F(SourceFilesTest, Utf8ProgramScansLikeItsCp866Form) {
    StartSource("пока счётчик цикл стоп пока\n");
    EXPECT_EQ(Kinds(ScanProgram()), (std::vector<int>{WHILE, TK_VARIABLE, TK_DO, TK_END, WHILE}));
    EXPECT_EQ(LookupName("счётчик"_cp866, -1).kind, TK_VARIABLE);
}

TEST(SourceFileNames, SameFileNameFoldsAsciiCaseOnly) {
    EXPECT_TRUE(SameFileName("lib.vn", "LIB.VN"));
    EXPECT_FALSE(SameFileName("lib.vn", "lib.vnw"));
    EXPECT_FALSE(SameFileName("я.vn"_cp866, "Я.vn"_cp866));
    EXPECT_EQ(UpperAscii('z'), 'Z');
    EXPECT_EQ(UpperAscii('{'), '{');
}

}  // namespace
