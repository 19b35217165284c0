/*
 * Checks where one use of the insert command puts its tag and which bytes of the sheet it leaves
 * alone. A helper works out the edit, makes it on the sheet and returns the row it touched; a
 * table of sheets runs through it once per case, and a longer test uses it repeatedly on one
 * sheet. The last test checks the filling of a row's text without a sheet.
 */
#include "core/EmptyTag.h"
#include "core/Sheet.h"
#include "core/TagPlacement.h"
#include "support/SheetRows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace permina::core;
using namespace std::string_literals;

using permina::testing::rowsOf;

namespace {

// Runs one use of the insert command on the sheet, the way the window does: fill the first
// marked row or append the tag. Returns the row changed or added.
std::size_t insert(Sheet& sheet, const std::string& tag) {
    const Edit edit = placeTag(sheet, tag);
    makeEdit(sheet, edit);
    return edit.firstRow();
}

// One sheet and what a single insertion makes of it. The name becomes part of the test's name, so
// it has to be unique and free of blanks and punctuation; an appended tag is expected at the row
// count the sheet had before.
struct InsertCase {
    const char* name;
    std::string file;
    std::size_t changedRow;
    std::vector<std::string> rowsAfter;
};

class OneInsertion : public testing::TestWithParam<InsertCase> {};

TEST_P(OneInsertion, fillsTheFirstMarkedRowOrAppends) {
    const InsertCase& c = GetParam();
    Sheet sheet = Sheet::fromBytes(c.file);
    EXPECT_EQ(insert(sheet, "[01:02:03]"), c.changedRow);
    EXPECT_EQ(rowsOf(sheet), c.rowsAfter);
}

const std::string kSo = "\x83\x5c"s; // ソ, whose second byte is a backslash

// A closing line end starts no further row: a and b, each with a line feed, are two rows, so the
// tag is appended as row 2. The literals ending in 6e are split before the letter a because a hex
// escape takes in the hex digits that follow it.
INSTANTIATE_TEST_SUITE_P(
    Sheets, OneInsertion,
    testing::Values(
        InsertCase{"emptySheet", "", 0, {"[01:02:03]"}},
        InsertCase{"noMarkedRow", "a\nb\n", 2, {"a", "b", "[01:02:03]"}},
        InsertCase{"onlyTheMark", "[]\n", 0, {"[01:02:03]"}},
        InsertCase{"markTwice", "[][]x\n", 0, {"[01:02:03][]x"}},
        InsertCase{"blankAfterMarkKept", "[] lyric\n", 0, {"[01:02:03] lyric"}},
        InsertCase{"blankBeforeMarkSkipped", " []a\n[]b\n", 1, {" []a", "[01:02:03]b"}},
        InsertCase{"markLaterInRowSkipped", "a[]\n[]b\n", 1, {"a[]", "[01:02:03]b"}},
        InsertCase{"fullWidthBracketsSkipped",
                   "\x81\x6d\x81\x6e"
                   "a\n",
                   1,
                   {"\x81\x6d\x81\x6e"
                    "a",
                    "[01:02:03]"}},
        InsertCase{"shortRowsSkipped", "[\n\n]\n[]z", 3, {"[", "", "]", "[01:02:03]z"}},
        InsertCase{"taggedRowsSkipped", "[00:01:00]a\n[]b\n", 1, {"[00:01:00]a", "[01:02:03]b"}},
        InsertCase{"shiftJisBytesCarriedOver",
                   "[]" + kSo + "|\x83\x7c\n",
                   0,
                   {"[01:02:03]" + kSo + "|\x83\x7c"}},
        InsertCase{"tagGoesAfterAByteOrderMark",
                   "\xEF\xBB\xBF[]a\n[]b\n",
                   0,
                   {"\xEF\xBB\xBF[01:02:03]a", "[]b"}},
        InsertCase{"byteOrderMarkCountsOnlyAtTheStartOfTheFile",
                   "a\n\xEF\xBB\xBF[]b\n[]c\n",
                   2,
                   {"a", "\xEF\xBB\xBF[]b", "[01:02:03]c"}}),
    [](const testing::TestParamInfo<InsertCase>& param) { return std::string(param.param.name); });

TEST(Insertion, threeMarkedRowsTakeFourUsesFromTheTopDown) {
    Sheet sheet = Sheet::fromBytes("title\n[]one\n[]two\nplain\n[]three\n");
    EXPECT_EQ(insert(sheet, "[00:01:00]"), 1U);
    EXPECT_EQ(insert(sheet, "[00:02:00]"), 2U);
    EXPECT_EQ(insert(sheet, "[00:03:00]"), 4U);
    EXPECT_EQ(insert(sheet, "[00:04:00]"), 5U);
    EXPECT_EQ(sheet.toBytes(), "title\r\n[00:01:00]one\r\n[00:02:00]two\r\nplain\r\n"
                               "[00:03:00]three\r\n[00:04:00]\r\n");
}

TEST(Insertion, aFilledRowNeverQualifiesAgain) {
    EXPECT_TRUE(beginsWithEmptyTag("[]"));
    // Only the leading mark is replaced, giving [00:00:00][], and a mark further in does not
    // count.
    EXPECT_FALSE(beginsWithEmptyTag(fillEmptyTag("[][]", "[00:00:00]")));
    EXPECT_FALSE(beginsWithEmptyTag(fillEmptyTag("[]", "[100:00:00]")));
}

} // namespace
