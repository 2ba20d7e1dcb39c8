// Fixtures of the front-end tests: FrontEndFixture puts the compiler's
// tables in their start state (symbol-table tests); SourceFixture adds source
// files in a temporary directory and the scanner (scanner and source-file
// tests).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/scanner.h"
#include "frontend/compile_errors.h"
#include "frontend/language.h"
#include "frontend/source_files.h"
#include "frontend/source_reader.h"
#include "frontend/symbol_table.h"
#include "objects/allocator.h"

class FrontEndFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const bool allocator_ready = (init_allocator(), true);
        (void)allocator_ready;
    }

    void SetUp() override { ResetFrontEnd(); }

    // The compiler's tables as start-up leaves them before the main file:
    // English, the predefined names installed, no file read yet.
    static void ResetFrontEnd() {
        UiLanguage = 1;
        InitSymbolTable();
        ResetSourceFiles();
        ResetCompileErrors();
        InitScanner();
        InstallPredefinedNames();
        FileStartSymbol = LastSymbol;
    }
};

class SourceFixture : public FrontEndFixture {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorlan_scan_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ResetFrontEnd();
    }

    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes `bytes` to dir/name (creating folders) and returns the path.
    std::string Write(const std::string& name, const std::string& bytes) {
        std::filesystem::path path = std::filesystem::path(dir_) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Makes `path` the main file and reads its first line.
    void StartMainFile(const std::string& path) {
        SourceFileNames = {path};
        ActiveFileIndex = 1;
        CurrentFileHandle = OpenSourceFile(path);
        ASSERT_GE(CurrentFileHandle, 0);
        MainFileDir = dir_ + "/";
        LoadNextLine();
    }

    void StartSource(const std::string& source) { StartMainFile(Write("main.vnw", source)); }

    // The tokens up to the end of the main file, following includes as the
    // parser's top level does.
    static std::vector<Token> ScanProgram() {
        std::vector<Token> tokens;
        for (;;) {
            Token t = GetToken();
            if (t.kind == TK_INCLUDE) {
                ParseIncludeStatement();
                continue;
            }
            if (t.kind == TK_EOF) {
                if (PopIncludeFile() == 0) return tokens;
                LoadNextLine();
                continue;
            }
            tokens.push_back(t);
        }
    }

    // The symbol named `name` whose token is `token` (also a hidden one).
    static int NamedSymbol(const std::string& name, int token) {
        for (int s = SymbolCount(); s >= 1; --s)
            if (SymbolTable[s].name == name && SymbolTable[s].token == token) return s;
        return 0;
    }

    static std::vector<int> Kinds(const std::vector<Token>& tokens) {
        std::vector<int> kinds;
        for (const Token& t : tokens) kinds.push_back(t.kind);
        return kinds;
    }

    // Runs `body` in a child process in the temporary directory, expects it
    // to end with exit code 1 through a compile error, and returns vn.err.
    template <typename Body>
    std::string CompileErrorReport(Body body) {
        std::string err = dir_ + "/vn.err";
        std::remove(err.c_str());
        EXPECT_EXIT(
            {
                if (chdir(dir_.c_str()) != 0 || !std::freopen("/dev/null", "r", stdin)) std::exit(99);
                body();
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "");
        return Read(err);
    }

    // vn.err after scanning `source` to its end.
    std::string ScanErrorReport(const std::string& source) {
        return CompileErrorReport([&] {
            StartSource(source);
            ScanProgram();
        });
    }

    std::string dir_;
};
