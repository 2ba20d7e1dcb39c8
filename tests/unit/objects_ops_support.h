// Values written as text for the object-operation tests.
//
//   5            the integer 5
//   5.0, 2.5     atoms (AtomBlocks), also nan, -0.0 and 1e300
//   {1, {2.5}}   sequences
//
// `show` writes a value back the same way, so an integer and an integral
// atom stay apart: 2 versus 2.0.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/language.h"
#include "objects/allocator.h"
#include "objects/object.h"

namespace objects_ops_test {

inline object parse(const char*& p) {
    while (*p == ' ') ++p;
    if (*p == '{') {
        ++p;
        std::vector<object> items;
        while (*p == ' ') ++p;
        while (*p != '}') {
            items.push_back(parse(p));
            while (*p == ' ' || *p == ',') ++p;
        }
        ++p;
        SequenceBlock* s = new_sequence(std::int32_t(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i) elements(s)[i + 1] = items[i];
        return make_sequence(s);
    }
    const char* start = p;
    while (*p && !std::strchr(" ,}", *p)) ++p;
    std::string token(start, p);
    if (token.find_first_of(".en") != std::string::npos) return new_double(std::strtod(token.c_str(), nullptr));
    return object(std::strtol(token.c_str(), nullptr, 10));
}

inline object value(const char* text) { return parse(text); }

inline std::string show(object x) {
    if (is_integer(x)) return std::to_string(x);
    if (is_sequence(x)) {
        std::string out = "{";
        const SequenceBlock* s = sequence_block(x);
        for (std::int32_t i = 1; i <= s->length; ++i) out += (i > 1 ? "," : "") + show(elements(s)[i]);
        return out + "}";
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", atom_value(x));
    std::string out = text;
    if (out.find_first_of(".en") == std::string::npos) out += ".0";
    return out;
}

// The written form of `text` once read, so that spacing does not matter.
inline std::string normal(const char* text) {
    object x = value(text);
    std::string out = show(x);
    release_object(x);
    return out;
}

// Sets up the allocator once for every test of the executable.
class ObjectsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_allocator(); }
    void TearDown() override { UiLanguage = 1; }
};

// A failure in both languages: the statement ends the run with exit code 1
// and the failure report on standard error shows exactly this text as its
// own line(s).
struct FailureCase {
    const char* what;
    void (*run)();
    const char* english;
    const char* russian;
};

inline void expect_failure_texts(const FailureCase& c) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT((UiLanguage = 1, c.run()), ::testing::ExitedWithCode(1),
                ::testing::HasSubstr("\n" + std::string(c.english) + "\n"));
    EXPECT_EXIT((UiLanguage = 2, c.run()), ::testing::ExitedWithCode(1),
                ::testing::HasSubstr("\n" + std::string(c.russian) + "\n"));
}

}  // namespace objects_ops_test
