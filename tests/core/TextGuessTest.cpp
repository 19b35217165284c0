#include "core/TextGuess.h"
#include "core/Sheet.h"

#include <gtest/gtest.h>

#include <string>

using namespace permina::core;
using namespace std::string_literals;

// A UTF-8 file damaged in a few places stays UTF-8; Shift-JIS, which is hardly ever valid UTF-8,
// is never taken for it.
TEST(TextGuess, aFewBytesThatAreNotUtf8LeaveAUtf8FileUtf8) {
    struct Case {
        const char* what;
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"a lone surrogate in one row", "[]歌詞です\xed\xa0\x80\r\n[]二行目\r\n"s, true},
        {"a stray byte among many rows", "[]あいう\r\n[]\xff\r\n[]かきく\r\n"s, true},
        {"Shift-JIS", "[]\x89\xcc\x8e\x8c\x82\xc5\x82\xb7\r\n[]\x93\xf1\r\n"s, false},
        {"mostly bytes that are not UTF-8", "[]\xff\xfe あ \xff \xfe \xff\r\n"s, false},
        {"only a surrogate", "\xed\xa0\x80"s, false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(looksLikeUtf8(test.bytes), test.utf8) << test.what;
    }
}

TEST(TextGuess, countsTheRowsThatHoldBytesThatAreNotUtf8) {
    const Sheet sheet = Sheet::fromBytes(
        Bytes::copyOf("[]歌詞です\xed\xa0\x80\r\n[]二行目\r\n[]\xff\xfe\r\n[]ok\r\n"s));
    EXPECT_EQ(rowsNotUtf8(sheet), 2U);
    EXPECT_TRUE(isValidUtf8("[]歌詞です"));
    EXPECT_FALSE(isValidUtf8("\xe6\xad"s)); // cut by the end
}
