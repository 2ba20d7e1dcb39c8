// Text at the host boundary in a UTF-8 locale: bytes that are not a whole
// character with a CP866 form pass unchanged, a character read in pieces
// comes whole, and the converting stream seeks in the file's own bytes.
#include "platform/host_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cp866.h"

namespace {

class HostTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("LC_ALL", "C.UTF-8", 1);
        set_up_host_text();
    }
};

// What read_host_char gives for `bytes`, up to EOF.
std::vector<int> ReadAll(const std::string& bytes) {
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    std::vector<int> got;
    for (int c; (c = read_host_char(f)) != EOF;) got.push_back(c);
    std::fclose(f);
    return got;
}

TEST_F(HostTextTest, EveryCp866ByteGoesOutAndComesBack) {
    ASSERT_TRUE(host_text_utf8());
    std::string all;
    for (int b = 1; b < 256; ++b) all += char(b);
    const std::string host = to_host_text(all);
    EXPECT_EQ(host_text_length(all.data(), all.size()), host.size());
    EXPECT_EQ(from_host_text(host), all);
    EXPECT_EQ(ReadAll(host).size(), all.size());
    EXPECT_EQ(to_host_text("мир"_cp866), "мир");
}

TEST_F(HostTextTest, BytesThatAreNoCp866CharacterPassUnchanged) {
    struct Case {
        std::string host;
        std::vector<int> read;
    };
    const Case cases[] = {
        {"я", {0xEF}},
        {"€я", {0xE2, 0x82, 0xAC, 0xEF}},  // no CP866 form: its three bytes
        {"\xD1\n", {0xD1, '\n'}},          // a cut sequence does not take the line feed
        {"\xE2\x95", {0xE2, 0x95}},        // cut by the end of the input
        {"\xE2\x95\xD1\x8F", {0xE2, 0x95, 0xEF}},
        {"\xC0\x80", {0xC0, 0x80}},        // an overlong form is not a character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadAll(c.host), c.read) << c.host;
        EXPECT_EQ(from_host_text(c.host), std::string(c.read.begin(), c.read.end())) << c.host;
    }
}

TEST_F(HostTextTest, ConvertingStreamWritesUtf8AndSeeksInItsBytes) {
    std::FILE* file = std::tmpfile();
    std::FILE* stream = host_text_stream(file);
    ASSERT_NE(stream, file);
    std::fputs("ab"_cp866, stream);
    std::fputs("яя"_cp866, stream);
    std::fseek(stream, -4, SEEK_CUR);  // back over the two UTF-8 letters
    std::fputs("ё"_cp866, stream);
    std::fflush(stream);
    std::rewind(file);
    char got[16] = {};
    EXPECT_EQ(std::fread(got, 1, sizeof got, file), 6u);
    EXPECT_EQ(std::string(got), "abёя");
    EXPECT_EQ(std::fclose(stream), 0);
}

}  // namespace
