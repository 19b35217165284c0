/*
 * Checks small rules on text: how a failure message is ended for display, what counts as a path's
 * extension, when bytes are taken for UTF-8, and how much of a long row is shown. The tests share
 * no state. Most walk a table of inputs and expected results and name the failing entry.
 */
#include "core/FailureText.h"
#include "core/PathText.h"
#include "core/TextGuess.h"

#include <gtest/gtest.h>

#include <string>

using namespace permina::core;
using namespace std::string_literals;

namespace {

// The period is 0x2E. Slash, digits, colon and letters lie above it and get one; space, !, ),
// comma and - lie below and do not. The last byte of a Japanese message is above 0x7F and must
// count as high, not as a negative char.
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

// A dot in a directory name does not count, and a name that starts with its only dot is all
// extension, unlike in std::filesystem.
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

// Long rows are shown only in part; the part never ends inside a character.
TEST(ShownLength, cutsLongRowsOnCharacterBoundaries) {
    // Shift-JIS has to be walked from the row's start: in a run of 0x95 bytes lead and trail look
    // alike, and only counting pairs shows that a limit of 3 splits the second one, leaving 2.
    // Stray UTF-8 continuation bytes have no character start to go back to, so the cut stays at
    // the limit.
    const struct {
        const char* name;
        std::string row;
        bool utf8;
        std::size_t limit;
        std::size_t shown;
    } cases[] = {
        {"shortRowWhole", "abc", false, 4, 3},
        {"exactlyTheLimit", "abcd", false, 4, 4},
        {"asciiCutAtLimit", "abcdef", false, 4, 4},
        {"sjisPairAcrossLimit", "abc\x83\x5c", false, 4, 3},
        {"sjisPairsThenAscii", "\x83\x5c\x95\x5cxy", false, 4, 4},
        {"sjisTrailLooksLikeLead", "\x95\x95\x95\x95x", false, 3, 2},
        {"halfWidthKanaIsOneByte", "\xb1\xb2\xb3\xb4", false, 3, 3},
        {"utf8CharacterAcrossLimit", "ab\xe6\xad\x8c", true, 4, 2},
        {"utf8CharacterEndsAtLimit",
         "a\xe6\xad\x8c"
         "b",
         true, 4, 4},
        {"invalidUtf8CutAtLimit", "\x80\x80\x80\x80\x80\x80", true, 4, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownLength(c.row, c.utf8 ? Encoding::Utf8 : Encoding::ShiftJis, c.limit),
                  c.shown)
            << c.name;
    }
}

} // namespace
