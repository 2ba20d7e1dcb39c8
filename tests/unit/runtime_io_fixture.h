// Shared by the file and formatting tests: a fresh file table, a temporary
// directory, value builders and the check of a failure in both languages.
#pragma once

#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "frontend/language.h"
#include "objects/allocator.h"
#include "objects/object.h"
#include "runtime/files.h"

namespace runtime_io_test {

inline object seq(std::initializer_list<object> items) {
    SequenceBlock* s = new_sequence(std::int32_t(items.size()));
    std::int32_t i = 0;
    for (object x : items) elements(s)[++i] = x;
    return make_sequence(s);
}
inline object str(const std::string& bytes) { return BytesToSequence(bytes.data(), bytes.size()); }
inline object num(double d) { return new_double(d); }

// The bytes of a character string, or "<atom>" for an atom.
inline std::string text(object x) { return is_sequence(x) ? CharacterString(x) : "<atom>"; }

class RuntimeIoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_allocator(); }
    void SetUp() override {
        UiLanguage = 1;
        InitFileTable();
        char pattern[] = "/tmp/vorlan_rtio_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        InitFileTable();
        UiLanguage = 1;
        std::filesystem::remove_all(dir_);
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void write_file(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read_file(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Opens a file of the temporary directory and returns its number.
    object open(const std::string& name, const char* mode) const { return OpenFile(str(path(name)), str(mode)); }

    std::string dir_;
};


// The statement ends the run with exit code 1 and `english` in its report;
// run again under the Russian language it shows `russian` (CP866).
inline void expect_failure(const std::function<void()>& statement, const std::string& english,
                           const std::string& russian = "") {
    EXPECT_EXIT((UiLanguage = 1, statement()), ::testing::ExitedWithCode(1), ::testing::HasSubstr(english));
    if (!russian.empty()) {
        EXPECT_EXIT((UiLanguage = 2, statement()), ::testing::ExitedWithCode(1), ::testing::HasSubstr(russian));
    }
}
#define EXPECT_FAILS_WITH(statement, english, russian) \
    runtime_io_test::expect_failure([&] { statement; }, english, russian)
#define EXPECT_FAILS(statement, english) runtime_io_test::expect_failure([&] { statement; }, english)

}  // namespace runtime_io_test
