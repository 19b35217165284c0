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

// Runs of ASCII are passed over a word at a time: a byte that is not UTF-8 is found wherever it
// falls against those words, at the start, inside, or in the tail after the last whole word.
TEST(TextGuess, findsAByteThatIsNotUtf8AnywhereInARunOfAscii) {
    const std::string ascii = "[00:01:00][00:01:25]abc"; // 23 bytes: two words and a tail
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
        for (const std::string& bad : {"\xff"s, "\xe6\xad"s, "\xc0\xaf"s}) {
            std::string bytes = ascii;
            bytes.insert(at, bad);
            SCOPED_TRACE(at);
            EXPECT_FALSE(isValidUtf8(bytes));
            EXPECT_FALSE(lookAtText(bytes + "歌").allWellFormed);
        }
        std::string good = ascii;
        good.insert(at, "歌");
        EXPECT_TRUE(isValidUtf8(good)) << at;
        EXPECT_TRUE(lookAtText(good).allWellFormed) << at;
    }
}

// The look tells the file well-formed only when it took in every byte: a file longer than the
// window is not known to be text, whatever its start.
TEST(TextGuess, aLookTellsTheFileTextOnlyWhenItSawEveryByte) {
    const struct {
        const char* what;
        std::string bytes;
        std::size_t window;
        TextLook look;
    } cases[] = {
        {"UTF-8 within the window", "[]歌詞\r\n", 64, {.utf8 = true, .allWellFormed = true}},
        {"plain ASCII", "[]ab\r\n", 64, {.utf8 = false, .allWellFormed = true}},
        {"a damaged UTF-8 file",
         "[]あいう\r\n[]\xff\r\n[]かきく\r\n"s,
         64,
         {.utf8 = true, .allWellFormed = false}},
        {"UTF-8 longer than the window",
         "[]歌詞\r\n[]ok\r\n",
         6,
         {.utf8 = true, .allWellFormed = false}},
        {"a bad byte past the window",
         "[]歌詞\r\n\xff"s,
         10,
         {.utf8 = true, .allWellFormed = false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TextLook look = lookAtText(c.bytes, c.window);
        EXPECT_EQ(look.utf8, c.look.utf8);
        EXPECT_EQ(look.allWellFormed, c.look.allWellFormed);
    }
}
