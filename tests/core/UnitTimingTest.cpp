#include "core/UnitTiming.h"
#include "core/LyricDocument.h"
#include "support/SheetRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace permina::core;
using permina::testing::rowsOf;
using Rows = std::vector<std::string>;

namespace {

struct StartCase {
    const char* name;
    std::string row;
    std::vector<bool> started;
};

class UnitStarts : public testing::TestWithParam<StartCase> {};

// A unit has a start when the row's leading tag (the first unit) or a tag right before it says
// so; a tag with a space after it ends the unit before.
TEST_P(UnitStarts, followTheTagsBeforeEachUnit) {
    EXPECT_EQ(rowUnits(GetParam().row, true, 1).started, GetParam().started);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnitStarts,
    testing::Values(StartCase{"emptyTag", "[]あいう", {false, false, false}},
                    StartCase{"lineTagged", "[00:01:00]あいう", {true, false, false}},
                    StartCase{"twoStarted", "[00:01:00]あ[00:01:50]いう", {true, true, false}},
                    StartCase{"endThenPause", "[00:01:00]あ[00:01:50]　いう", {true, false, false}},
                    StartCase{"lrcTags", "[00:01.00]あ[00:01.50]い", {true, true}},
                    StartCase{"noUnits", "[00:01:00]、。", {}}),
    [](const testing::TestParamInfo<StartCase>& param) { return std::string(param.param.name); });

std::string tag(std::int32_t ms) {
    return timeTag(ms);
}

// Taps a unit at a time, with ends, across two rows, in both encodings: each tap lands before
// the next unit without a start, the end goes after the last tapped unit, the rows are taken in
// the order a line tap takes them, and taking everything back gives the loaded bytes.
TEST(UnitTaps, tagEachUnitEndRunsAndMoveOnRowByRow) {
    const struct {
        bool utf8;
        std::string file;
        Rows timed;
    } cases[] = {
        {true,
         "[]あなた　に\r\nplain\r\n[]つぎ\r\n",
         {"[00:12:34]あ[00:12:60]な[00:12:85]た[00:13:40]　[00:13:80]に[00:14:10]", "plain",
          "[00:15:00]つ[00:15:20]ぎ"}},
        {false,
         "[]\x82\xA0\x82\xC8\x82\xBD\x81\x40\x82\xC9\r\nplain\r\n[]\x83\x5C\x83\x5C\r\n",
         {"[00:12:34]\x82\xA0[00:12:60]\x82\xC8[00:12:85]\x82\xBD[00:13:40]\x81\x40[00:13:80]"
          "\x82\xC9[00:14:10]",
          "plain", "[00:15:00]\x83\x5C[00:15:20]\x83\x5C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8 ? "UTF-8" : "Shift-JIS");
        LyricDocument document;
        document.replaceRows(Sheet::fromBytes(c.file));
        for (const std::int32_t ms : {12340, 12600, 12850}) {
            document.tapUnit(tag(ms), c.utf8);
        }
        ASSERT_NE(document.endUnit(tag(13400), c.utf8), nullptr);
        EXPECT_EQ(document.endUnit(tag(13500), c.utf8), nullptr) << "never two tags side by side";
        document.tapUnit(tag(13800), c.utf8);
        ASSERT_NE(document.endUnit(tag(14100), c.utf8), nullptr);
        document.tapUnit(tag(15000), c.utf8); // the row is done: the next row's "[]"
        document.tapUnit(tag(15200), c.utf8);
        EXPECT_EQ(rowsOf(document.sheet()), c.timed);

        // One tap, one step: undone into the first row, the next tap goes where it went before.
        document.undo();
        document.undo();
        document.undo();
        document.tapUnit(tag(14100), c.utf8);
        const std::string untimed = rowsOf(Sheet::fromBytes(c.file))[2];
        EXPECT_EQ(document.row(2), "[00:14:10]" + untimed.substr(2))
            << "the first row had no unit left: the tap goes to the next row";
        while (document.undo() != nullptr) {
        }
        EXPECT_EQ(document.sheet().toBytes(), c.file);
        EXPECT_FALSE(document.modified());
    }
}

// With no "[]" row left, a unit tap adds a row of its own, as a line tap does; an end with
// nothing tapped is nothing.
TEST(UnitTaps, withNothingLeftATapAddsARowAndAnEndDoesNothing) {
    LyricDocument document;
    document.replaceRows(Sheet::fromBytes("[00:01:00]done\r\n"));
    EXPECT_EQ(document.endUnit(tag(500), true), nullptr);
    const Edit& edit = document.tapUnit(tag(2000), true);
    EXPECT_TRUE(edit.changes.front().added);
    EXPECT_EQ(rowsOf(document.sheet()), (Rows{"[00:01:00]done", "[00:02:00]"}));
}

// A line edit elsewhere (a nudge of another row) does not move the row being timed.
TEST(UnitTaps, aNudgeOfAnotherRowLeavesTheRowBeingTimed) {
    LyricDocument document;
    document.replaceRows(Sheet::fromBytes("[00:00:50]line\r\n[]あい\r\n"));
    document.tapUnit(tag(1000), true);
    document.nudge(0, 10);
    document.tapUnit(tag(1500), true);
    EXPECT_EQ(rowsOf(document.sheet()), (Rows{"[00:00:51]line", "[00:01:00]あ[00:01:50]い"}));
}

} // namespace
