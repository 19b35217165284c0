#include "core/FailureText.h"
#include "core/PathText.h"
#include "core/TextGuess.h"

#include <gtest/gtest.h>

#include <string>

using namespace permina::core;
using namespace std::string_literals;

namespace {

TEST(FailureDisplayText, appendsAPeriodOnlyAfterCharactersThatSortAfterIt) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"ファイル /x/a.txt は開けません", "ファイル /x/a.txt は開けません."},
        {"Disk full", "Disk full."},
        {"code 42", "code 42."},
        {"see /", "see /."},
        {"a:", "a:."},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},
        {"a-", "a-"},
        {"a,", "a,"},
        {"(x)", "(x)"},
        {"trailing ", "trailing "},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureDisplayText(c.message), c.shown) << c.message;
    }
}

TEST(PathExtension, isTakenFromTheLastDotOfTheFileName) {
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"/home/u/song.txt", ".txt"},
        {"/home/u/song.TXT", ".TXT"},
        {"/a/song.txt.bak", ".bak"},
        {"/a/song.lyrics.txt", ".txt"},
        {"/a.b/song", ""},
        {"/a/.txt", ".txt"},
        {"/a/歌詞.txt", ".txt"},
        {"song", ""},
        {"/a/song.", "."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extensionOf(c.path), c.extension) << c.path;
    }
}

TEST(DisplayEncodingGuess, takesUtf8OnlyWhenWellFormedAndNotPlainAscii) {
    EXPECT_TRUE(looksLikeUtf8("[]歌詞\r\n"));
    EXPECT_FALSE(looksLikeUtf8("[]plain ascii\r\n"));
    EXPECT_FALSE(looksLikeUtf8("[]\x89\xcc\x8e\x8c\r\n"s)); // 歌詞 in Shift-JIS
    EXPECT_FALSE(looksLikeUtf8("\xc0\xaf"s));               // overlong "/"
    EXPECT_FALSE(looksLikeUtf8("\xed\xa0\x80"s));           // a surrogate
    EXPECT_FALSE(looksLikeUtf8("歌"s.substr(0, 2)));        // cut by the end of the file
    // Cut by the window rather than by the file: still UTF-8.
    EXPECT_TRUE(looksLikeUtf8("ab歌詞", 4));
}

} // namespace
