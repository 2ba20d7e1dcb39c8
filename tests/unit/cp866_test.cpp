// The compile-time CP866 transcoding agrees with the C library's converter.
#include "platform/cp866.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

TEST(Cp866, LiteralsTranscodeToCodePageBytes) {
    EXPECT_STREQ("\x8D\xA5 \xA8\xE1\xAF\xAE\xAB\xEC\xA7\xE3\xA5\xE2\xE1\xEF", "Не используется"_cp866);
    EXPECT_STREQ("plain ASCII\n", "plain ASCII\n"_cp866);
    EXPECT_STREQ("\xF0\xF1\xFC", "Ёё№"_cp866);
}

TEST(Cp866, TableMatchesSystemConverter) {
    // UTF-32LE writes no byte-order mark, so on a little-endian machine the four bytes land in
    // `out` as the code point itself.
    iconv_t cd = iconv_open("UTF-32LE", "CP866");
    ASSERT_NE(cd, (iconv_t)-1);
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        char in = char(byte);
        char32_t out = 0;
        // iconv advances both pointers and counts down both sizes, so all four are set anew for
        // each byte.
        char* ip = &in;
        char* op = reinterpret_cast<char*>(&out);
        size_t il = 1, ol = sizeof out;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), size_t(-1)) << byte;
        EXPECT_EQ(out, cp866::to_unicode(byte)) << "byte " << byte;
        EXPECT_EQ(cp866::from_unicode(out), byte);
    }
    iconv_close(cd);
}
