#include "core/UnitTiming.h"
#include "ShiftJisText.h"
#include "core/LyricDocument.h"
#include "support/SheetRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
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
    EXPECT_EQ(rowUnits(GetParam().row, Encoding::Utf8, 1).started, GetParam().started);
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
        document.replaceRows(Sheet::fromBytes(c.file),
                             c.utf8 ? Encoding::Utf8 : Encoding::ShiftJis);
        for (const std::int32_t ms : {12340, 12600, 12850}) {
            document.tapUnit(tag(ms));
        }
        ASSERT_NE(document.endUnit(tag(13400)), nullptr);
        EXPECT_EQ(document.endUnit(tag(13500)), nullptr) << "never two tags side by side";
        document.tapUnit(tag(13800));
        ASSERT_NE(document.endUnit(tag(14100)), nullptr);
        document.tapUnit(tag(15000)); // the row is done: the next row's "[]"
        document.tapUnit(tag(15200));
        EXPECT_EQ(rowsOf(document.sheet()), c.timed);

        // One tap, one step: undone into the first row, the next tap goes where it went before.
        document.undo();
        document.undo();
        document.undo();
        document.tapUnit(tag(14100));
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
    document.replaceRows(Sheet::fromBytes("[00:01:00]done\r\n"), Encoding::Utf8);
    EXPECT_EQ(document.endUnit(tag(500)), nullptr);
    const Edit& edit = document.tapUnit(tag(2000));
    EXPECT_TRUE(edit.changes.front().added());
    EXPECT_EQ(rowsOf(document.sheet()), (Rows{"[00:01:00]done", "[00:02:00]"}));
}

// A line edit elsewhere (a nudge of another row) does not move the row being timed.
TEST(UnitTaps, aNudgeOfAnotherRowLeavesTheRowBeingTimed) {
    LyricDocument document;
    document.replaceRows(Sheet::fromBytes("[00:00:50]line\r\n[]あい\r\n"), Encoding::Utf8);
    document.tapUnit(tag(1000));
    document.nudge(0, 10);
    document.tapUnit(tag(1500));
    EXPECT_EQ(rowsOf(document.sheet()), (Rows{"[00:00:51]line", "[00:01:00]あ[00:01:50]い"}));
}

// The row a unit tap times, in both encodings: the row the user chose while it has a unit left,
// else the first row in order that has; a line tag is its first unit's start, which the row's
// first tap replaces; no row is added while a row has a unit left to time.
TEST(UnitTaps, takeTheChosenRowElseTheFirstWithAUnitLeftAndRetimeLineTags) {
    const std::string a = "\xE3\x81\x82", i = "\xE3\x81\x84"; // あ い
    const std::string sa = "\x82\xA0", si = "\x82\xA2";
    const struct {
        const char* name;
        bool utf8;
        std::string file;
        std::optional<std::size_t> chosen;
        std::vector<std::int32_t> taps;
        Rows timed;
    } cases[] = {
        {"lineTaggedRowsRetimedInOrder",
         true,
         "[00:01:00]" + a + i + "\r\n[00:03:00]" + a + i + "\r\n",
         std::nullopt,
         {1100, 1500, 3100},
         {"[00:01:10]" + a + "[00:01:50]" + i, "[00:03:10]" + a + i}},
        {"shiftJisLineTags",
         false,
         "[00:01:00]" + sa + si + "\r\n[00:03:00]" + sa + si + "\r\n",
         std::nullopt,
         {1100, 1500, 3100},
         {"[00:01:10]" + sa + "[00:01:50]" + si, "[00:03:10]" + sa + si}},
        {"chosenRowFirst",
         false,
         "[00:01:00]" + sa + si + "\r\n[00:03:00]" + sa + si + "\r\n",
         1,
         {3100, 3500},
         {"[00:01:00]" + sa + si, "[00:03:10]" + sa + "[00:03:50]" + si}},
        {"chosenRowDoneTakesTheFirstLeft",
         true,
         "[00:01:00]" + a + "[00:01:50]" + i + "\r\n[00:03:00]" + a + i + "\r\n",
         0,
         {3100},
         {"[00:01:00]" + a + "[00:01:50]" + i, "[00:03:10]" + a + i}},
        {"lineTagsBeforeEmptyTagsComeFirst",
         true,
         "[00:01:00]" + a + i + "\r\n[]" + a + "\r\n",
         std::nullopt,
         {1100, 1500, 2000},
         {"[00:01:10]" + a + "[00:01:50]" + i, "[00:02:00]" + a}},
        {"oneUnitLineRowHasNothingLeft",
         true,
         "[00:01:00]" + a + "\r\nplain\r\n[]" + i + "\r\n",
         std::nullopt,
         {2000},
         {"[00:01:00]" + a, "plain", "[00:02:00]" + i}},
        {"appendsOnlyWhenNoRowHasAUnitLeft",
         true,
         "[00:01:00]" + a + i + "\r\n",
         std::nullopt,
         {1100, 1500, 2000},
         {"[00:01:10]" + a + "[00:01:50]" + i, "[00:02:00]"}},
        {"lrcLineTagReplacedByTheTapsForm",
         true,
         "[00:01.00]" + a + i + "\r\n",
         std::nullopt,
         {1100},
         {"[00:01:10]" + a + i}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LyricDocument document;
        document.replaceRows(Sheet::fromBytes(c.file),
                             c.utf8 ? Encoding::Utf8 : Encoding::ShiftJis);
        for (const std::int32_t ms : c.taps) {
            const auto place = document.nextUnitPlace(c.chosen);
            const Edit& edit = document.tapUnit(tag(ms), c.chosen);
            if (place && !edit.changes.front().added()) {
                EXPECT_EQ(edit.firstRow(), place->row) << "the marks show where the tap lands";
            }
        }
        EXPECT_EQ(rowsOf(document.sheet()), c.timed);
        while (document.undo() != nullptr) {
        }
        EXPECT_EQ(document.sheet().toBytes(), c.file);
    }
}

// Taking back a row's first tap gives the row its line tag and starts it anew: the next tap
// replaces that tag again rather than timing the second unit; a later tap taken back does not.
TEST(UnitTaps, takingBackTheFirstTapStartsTheRowAnew) {
    LyricDocument document;
    document.replaceRows(Sheet::fromBytes("[00:01:00]あいう\r\n"), Encoding::Utf8);
    const auto place = document.nextUnitPlace();
    ASSERT_TRUE(place);
    EXPECT_TRUE(place->afresh);
    EXPECT_EQ(place->units.nextUnstarted(), 0U) << "the tap goes before the first unit";
    document.tapUnit(tag(1100));
    EXPECT_FALSE(document.nextUnitPlace()->afresh);
    document.undo();
    document.tapUnit(tag(1200));
    EXPECT_EQ(document.row(0), "[00:01:20]あいう");
    document.tapUnit(tag(1500));
    document.undo();
    document.tapUnit(tag(1600));
    EXPECT_EQ(document.row(0), "[00:01:20]あ[00:01:60]いう");
}

// Split, join and the even spread, each on a row of either encoding: the edit made, and undo
// giving back the row's bytes; where the row offers no such edit, none.
TEST(UnitEdits, splitJoinAndSpreadEditOnlyTheTagsOfTheRow) {
    const std::string sa = "\x82\xA0", si = "\x82\xA2", sya = "\x82\xAB\x82\xE1"; // あ い きゃ
    const struct {
        const char* name;
        bool utf8;
        std::string row;
        std::function<std::optional<Edit>(const Sheet&, Encoding)> edit;
        std::string after; // empty: no edit
    } cases[] = {
        {"splitAWord", true, "[00:01:00]love[00:02:00]",
         [](const Sheet& s, Encoding e) { return splitUnit(s, 0, 0, e); },
         "[00:01:00]l[00:01:50]ove[00:02:00]"},
        {"splitAWordInShiftJis", false, "[00:01:00]ab[00:02:00]",
         [](const Sheet& s, Encoding e) { return splitUnit(s, 0, 0, e); },
         "[00:01:00]a[00:01:50]b[00:02:00]"},
        {"joinInShiftJis", false,
         "[00:01:00]" + sya + "[00:01:50]" + sa + "[00:01:70]" + sa + "[00:02:00]",
         [](const Sheet& s, Encoding e) { return joinUnits(s, 0, 0, e); },
         "[00:01:00]" + sya + sa + "[00:01:70]" + sa + "[00:02:00]"},
        {"oneMoraCannotSplit", false, "[00:01:00]" + sya + "[00:02:00]",
         [](const Sheet& s, Encoding e) { return splitUnit(s, 0, 0, e); }, ""},
        {"joinTakesOutTheTagBetween", true, "[00:01:00]あ[00:01:50]い[00:01:70]う[00:02:00]",
         [](const Sheet& s, Encoding e) { return joinUnits(s, 0, 0, e); },
         "[00:01:00]あい[00:01:70]う[00:02:00]"},
        {"joinWithoutATagBetweenIsNone", true, "[00:01:00]あい[00:02:00]",
         [](const Sheet& s, Encoding e) { return joinUnits(s, 0, 0, e); }, ""},
        {"joinTheLastIsNone", true, "[00:01:00]あ[00:01:50]い[00:02:00]",
         [](const Sheet& s, Encoding e) { return joinUnits(s, 0, 1, e); }, ""},
        {"joinNeedsATagAfterTheNext", true, "[00:01:00]あ[00:01:50]い",
         [](const Sheet& s, Encoding e) { return joinUnits(s, 0, 0, e); }, ""},
        {"joinOverAPause", true, "[00:01:00]あ[00:01:40]　[00:01:50]い[00:01:70]う[00:02:00]",
         [](const Sheet& s, Encoding e) { return joinUnits(s, 0, 0, e); },
         "[00:01:00]あ　い[00:01:70]う[00:02:00]"},
        {"joinBeforeAnUntimedRest", false,
         "[00:01:00]" + sa + "[00:01:50]" + si + "[00:02:00]" + sa + si,
         [](const Sheet& s, Encoding e) { return joinUnits(s, 0, 0, e); },
         "[00:01:00]" + sa + si + "[00:02:00]" + sa + si},
        {"spreadByMoraeKeepsAJoinedUnit", true, "[00:01:00]きゃあい[00:01:20]う[00:02:20]！",
         [](const Sheet& s, Encoding e) { return spreadUnits(s, 0, e); },
         "[00:01:00]きゃあい[00:01:90]う[00:02:20]！"},
        {"spreadShiftJisLrcForm", false, "[00:01.00]" + sa + si + "[00:02.00]",
         [](const Sheet& s, Encoding e) { return spreadUnits(s, 0, e); },
         "[00:01.00]" + sa + "[00:01.50]" + si + "[00:02.00]"},
        {"spreadNeedsAnEndTag", true, "[00:01:00]あい",
         [](const Sheet& s, Encoding e) { return spreadUnits(s, 0, e); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LyricDocument document;
        document.replaceRows(Sheet::fromBytes(c.row + "\r\n"),
                             c.utf8 ? Encoding::Utf8 : Encoding::ShiftJis);
        const auto edit = c.edit(document.sheet(), document.encoding());
        ASSERT_EQ(edit.has_value(), !c.after.empty());
        if (!edit) {
            continue;
        }
        document.apply(*edit);
        EXPECT_EQ(document.row(0), c.after);
        document.undo();
        EXPECT_EQ(document.row(0), c.row);
    }
}

// The units of a row as its tags make them, in both encodings: text between two tags is one
// unit (a join), each character after the last tag one. The taps, the unit cursor (the row's
// timing) and the spread all read these: a tap never lands inside a joined unit.
TEST(JoinedUnits, areOneUnitForTheTapsAndTheCursor) {
    const struct {
        const char* name;
        std::string row;
        std::string units; // as "a|b"
        std::vector<bool> started;
        std::int32_t tap;
        std::string tapped; // the row after a tap at `tap`; empty when the tap goes elsewhere
    } cases[] = {
        {"joinedThenUntimed",
         "[00:01:00]あい[00:02:00]うえ",
         "あい|う|え",
         {true, true, false},
         2500,
         "[00:01:00]あい[00:02:00]う[00:02:50]え"},
        {"joinedWithSmallKana",
         "[00:01:00]きゃあ[00:02:00]ぃう[00:03:00]",
         "きゃあ|ぃう",
         {true, true},
         3500,
         ""},
        {"aPauseBeforeAJoinedUnit",
         "[00:01:00]あ[00:01:50]　いう[00:03:00]",
         "あ|いう",
         {true, false},
         1800,
         "[00:01:00]あ[00:01:50]　[00:01:80]いう[00:03:00]"},
        {"wordsBetweenTwoTags",
         "[00:01:00]la la[00:02:00]oh[00:03:00]！",
         "la la|oh",
         {true, true},
         3500,
         ""},
        {"aLineTagSaysNothing", "[00:01:00]あい", "あ|い", {true, false}, 1500, "[00:01:50]あい"},
        // A cue read from a subtitle file, or a row ended with E: still a line, to time anew.
        {"norDoesALineWithAnEndTag",
         "[00:01:00]la la[00:02:00]！",
         "la|la",
         {true, false},
         1500,
         "[00:01:50]la la[00:02:00]！"},
    };
    for (const Encoding encoding : permina::test::kBothEncodings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (encoding == Encoding::Utf8 ? " UTF-8" : " SJIS"));
            const std::string row = permina::test::in(encoding, c.row);
            const RowUnits units = rowUnits(row, encoding, 1);
            const RowTiming timing = rowTiming(row, 1, encoding);
            std::string shape;
            std::string cursor;
            for (std::size_t unit = 0; unit < units.units.size(); ++unit) {
                const SungUnit& u = units.units[unit];
                shape += (unit == 0 ? "" : "|") + row.substr(u.begin, u.end - u.begin);
            }
            for (std::size_t unit = 0; unit < timing.units.size(); ++unit) {
                const TextRange& u = timing.units[unit].text;
                cursor += (unit == 0 ? "" : "|") + row.substr(u.begin, u.end - u.begin);
            }
            EXPECT_EQ(shape, permina::test::in(encoding, c.units));
            EXPECT_EQ(cursor, shape) << "the cursor counts the units the taps count";
            EXPECT_EQ(units.started, c.started);

            LyricDocument document;
            document.replaceRows(Sheet::fromBytes(row + "\r\n"), encoding);
            document.tapUnit(tag(c.tap), 0);
            EXPECT_EQ(document.row(0),
                      c.tapped.empty() ? row : permina::test::in(encoding, c.tapped));
        }
    }
}

// A join that would leave no tag between units makes the row a line again, which is split by
// character: it is refused rather than undone by the next reading of the row.
TEST(JoinedUnits, aJoinThatWouldLeaveALineIsRefused) {
    for (const Encoding encoding : permina::test::kBothEncodings) {
        SCOPED_TRACE(encoding == Encoding::Utf8 ? "UTF-8" : "SJIS");
        const Sheet two =
            Sheet::fromBytes(permina::test::in(encoding, "[00:01:00]あ[00:02:00]い[00:03:00]\r\n"));
        EXPECT_FALSE(joinUnits(two, 0, 0, encoding).has_value());
        const std::string three =
            permina::test::in(encoding, "[00:01:00]あ[00:02:00]い[00:02:50]う[00:03:00]\r\n");
        const auto joined = joinUnits(Sheet::fromBytes(three), 0, 0, encoding);
        ASSERT_TRUE(joined.has_value());
        LyricDocument document;
        document.replaceRows(Sheet::fromBytes(three), encoding);
        document.apply(*joined);
        EXPECT_EQ(document.row(0),
                  permina::test::in(encoding, "[00:01:00]あい[00:02:50]う[00:03:00]"));
    }
}

// Alt+K at a chosen place: every place between the unit's morae, in both encodings, the tag at
// the point of the unit's span as far in by morae; a byte that is no place, a unit of one mora or
// past the row's units is no split.
TEST(SplitAtAPlace, putsTheTagAtItsShareOfTheSpanByMorae) {
    const struct {
        const char* name;
        std::string row;
        std::size_t unit;
        std::vector<std::string> splits; // the row split at each of the unit's places in turn
    } cases[] = {
        {"joinedUnitOfThreeMorae",
         "[00:01:00]あいう[00:01:60]え[00:02:00]",
         0,
         {"[00:01:00]あ[00:01:20]いう[00:01:60]え[00:02:00]",
          "[00:01:00]あい[00:01:40]う[00:01:60]え[00:02:00]"}},
        {"smallKanaStayWithTheirMora",
         "[00:01:00]あ[00:01:00]きゃあ[00:01:30]",
         1,
         {"[00:01:00]あ[00:01:00]きゃ[00:01:15]あ[00:01:30]"}},
        {"aWordInLrcForm",
         "[00:01.00]love[00:02.00]",
         0,
         {"[00:01.00]l[00:01.25]ove[00:02.00]", "[00:01.00]lo[00:01.50]ve[00:02.00]",
          "[00:01.00]lov[00:01.75]e[00:02.00]"}},
        {"aJoinedUnitWithASpace",
         "[00:01:00]la la[00:02:00]oh[00:03:00]",
         0,
         {"[00:01:00]l[00:01:25]a la[00:02:00]oh[00:03:00]",
          "[00:01:00]la [00:01:50]la[00:02:00]oh[00:03:00]",
          "[00:01:00]la l[00:01:75]a[00:02:00]oh[00:03:00]"}},
        {"oneMoraHasNoPlace", "[00:01:00]きゃ[00:02:00]", 0, {}},
        {"pastTheUnits", "[00:01:00]あい[00:02:00]", 1, {}},
    };
    for (const Encoding encoding : permina::test::kBothEncodings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (encoding == Encoding::Utf8 ? " UTF-8" : " SJIS"));
            const std::string row = permina::test::in(encoding, c.row);
            LyricDocument document;
            document.replaceRows(Sheet::fromBytes(row + "\r\n"), encoding);
            const std::vector<std::size_t> places = splitPlaces(row, 0, encoding, c.unit);
            ASSERT_EQ(places.size(), c.splits.size());
            for (std::size_t place = 0; place < places.size(); ++place) {
                const auto edit = splitUnit(document.sheet(), 0, c.unit, encoding, places[place]);
                ASSERT_TRUE(edit);
                document.apply(*edit);
                EXPECT_EQ(document.row(0), permina::test::in(encoding, c.splits[place]));
                document.undo();
                EXPECT_EQ(document.row(0), row) << "one step";
                const std::size_t next = places[place] + 1;
                if (std::find(places.begin(), places.end(), next) == places.end()) {
                    EXPECT_FALSE(splitUnit(document.sheet(), 0, c.unit, encoding, next))
                        << "a byte inside a character is no place";
                }
            }
            if (places.empty()) {
                EXPECT_FALSE(splitUnit(document.sheet(), 0, c.unit, encoding));
            } else {
                EXPECT_FALSE(splitUnit(document.sheet(), 0, c.unit, encoding,
                                       rowTiming(row, 0, encoding).units[c.unit].text.begin))
                    << "the unit's start is no place inside it";
            }
        }
    }
}

// Alt+M with a run of units: only the tags between the run's first tag and the next tag after it
// are written again, by morae, in both encodings; the rest of the row keeps its bytes. A run of
// one, one whose first unit has no tag of its own, or with no tag after it is no spread.
TEST(SpreadRun, spreadsOnlyBetweenTheRunsFirstTagAndTheTagAfterIt) {
    const struct {
        const char* name;
        std::string row;
        UnitRun run;
        std::string after; // empty: no spread
    } cases[] = {
        {"middleRun",
         "[00:01:00]あ[00:02:00]い[00:02:10]う[00:02:20]え[00:05:00]お[00:06:00]",
         {1, 3},
         "[00:01:00]あ[00:02:00]い[00:03:00]う[00:04:00]え[00:05:00]お[00:06:00]"},
        {"runChosenBackwards",
         "[00:01:00]あ[00:02:00]い[00:02:10]う[00:02:20]え[00:05:00]お",
         {3, 1},
         "[00:01:00]あ[00:02:00]い[00:03:00]う[00:04:00]え[00:05:00]お"},
        {"joinedUnitWeighsItsMorae",
         "[00:01:00]あ[00:02:00]きゃあ[00:02:10]う[00:05:00]！",
         {1, 2},
         "[00:01:00]あ[00:02:00]きゃあ[00:04:00]う[00:05:00]！"},
        {"lrcFormFromTheStart",
         "[00:01.00]あ[00:01.10]い[00:03.00]う",
         {0, 1},
         "[00:01.00]あ[00:02.00]い[00:03.00]う"},
        {"oneUnitIsNoRun", "[00:01:00]あ[00:02:00]い[00:03:00]", {1, 1}, ""},
        {"noTagAfterTheRun", "[00:01:00]あ[00:02:00]いう", {0, 2}, ""},
        {"firstWithoutItsOwnTag", "[00:01:00]あ[00:01:50]　いう[00:02:00]え[00:03:00]", {1, 2}, ""},
        {"pastTheUnits", "[00:01:00]あ[00:02:00]い[00:03:00]", {0, 5}, ""},
    };
    for (const Encoding encoding : permina::test::kBothEncodings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (encoding == Encoding::Utf8 ? " UTF-8" : " SJIS"));
            const std::string row = permina::test::in(encoding, c.row);
            LyricDocument document;
            document.replaceRows(Sheet::fromBytes(row + "\r\n"), encoding);
            const auto edit = spreadRun(document.sheet(), 0, c.run, encoding);
            ASSERT_EQ(edit.has_value(), !c.after.empty());
            if (!edit) {
                continue;
            }
            document.apply(*edit);
            EXPECT_EQ(document.row(0), permina::test::in(encoding, c.after));
            document.undo();
            EXPECT_EQ(document.row(0), row);
        }
    }
}

// The tags of a row are found where characters begin: in Shift-JIS a '[' may be the second byte
// of a character (ー is 81 5B, ソ is 83 5C), and such a byte is never the start of a tag.
TEST(RowTags, areFoundOnlyWhereACharacterBegins) {
    const struct {
        const char* name;
        bool utf8;
        std::string row;
        std::vector<std::size_t> offsets;
    } cases[] = {
        {"leadingOnly", true, "[00:01:00]あいう", {0}},
        {"innerTags", true, "[00:01:00]あ[00:01:50]い[00:02:00]", {0, 13, 26}},
        {"lrcInner", true, "[00:01.00]a [00:01.500]b", {0, 12}},
        {"noLeading", true, "[]あ[00:01:00]い", {5}},
        {"byteOrderMark", true, "\xEF\xBB\xBF[00:01:00]a[00:02:00]", {3, 14}},
        // ー then a real tag: the 5B inside ー does not start one.
        {"prolongedMarkBeforeTag", false, "[00:01:00]\x81\x5B[00:01:50]x[00:02:00]", {0, 12, 23}},
        // ー followed by text that reads like a tag without its '[': 81 5B is one character.
        {"secondByteLooksLikeBracket", false, "[00:01:00]\x81[00:01:50]", {0}},
        {"soBeforeTag", false, "[00:01:00]\x83\x5C[00:01:50]", {0, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> offsets;
        for (const LeadingTag& found :
             rowTags(c.row, c.name == std::string("byteOrderMark") ? 0 : 1,
                     (c.utf8 ? Encoding::Utf8 : Encoding::ShiftJis))) {
            offsets.push_back(found.offset);
        }
        EXPECT_EQ(offsets, c.offsets);
    }
}

// Rows timed unit by unit move as a whole: a nudge or a shift moves every tag of the row, in the
// form each has, clamping at zero without reordering; Delete gives back "[]" and the bare text.
// Every command is one step that undo takes back to the loaded bytes.
TEST(InnerTags, nudgeShiftAndResetTakeEveryTagOfTheRow) {
    const std::string sjisRow = "[00:01:00]\x81\x5B[00:01:50]\x82\xA0[00:02.00]"; // ーあ
    const struct {
        const char* name;
        bool utf8;
        std::string file;
        std::function<void(LyricDocument&)> command;
        Rows after;
        bool clamped;
    } cases[] = {
        {"nudgeLater",
         true,
         "[00:01:00]あ[00:01:50]い[00:02:00]\r\n[00:03:00]x\r\n",
         [](LyricDocument& d) { EXPECT_TRUE(d.nudge(0, 10).moved); },
         {"[00:01:01]あ[00:01:51]い[00:02:01]", "[00:03:00]x"},
         false},
        {"shiftEarlierClamps",
         true,
         "[00:00:30]a[00:00:50]b[00:00:90]\r\n[00:03:00]x\r\n",
         [](LyricDocument& d) { EXPECT_TRUE(d.shift(0, -600).moved); },
         {"[00:00:00]a[00:00:00]b[00:00:30]", "[00:02:40]x"},
         true},
        {"shiftJisKeepsFormsAndCharacters",
         false,
         sjisRow + "\r\n",
         [](LyricDocument& d) { EXPECT_TRUE(d.nudge(0, 1000).moved); },
         {"[00:02:00]\x81\x5B[00:02:50]\x82\xA0[00:03.00]"},
         false},
        {"minuteGrowsToThreeDigits",
         true,
         "[99:59:50]a[99:59:90]b[99:59:95]\r\n",
         [](LyricDocument& d) { EXPECT_TRUE(d.nudge(0, 500).moved); },
         {"[100:00:00]a[100:00:40]b[100:00:45]"},
         false},
        {"resetTakesOutInnerTags",
         true,
         "[00:01:00]あ[00:01:50]　い[00:02:00]\r\n",
         [](LyricDocument& d) { EXPECT_TRUE(d.reset(0)); },
         {"[]あ　い"},
         false},
        {"resetShiftJis",
         false,
         sjisRow + "\r\n",
         [](LyricDocument& d) { EXPECT_TRUE(d.reset(0)); },
         {"[]\x81\x5B\x82\xA0"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LyricDocument document;
        document.replaceRows(Sheet::fromBytes(c.file),
                             c.utf8 ? Encoding::Utf8 : Encoding::ShiftJis);
        c.command(document);
        EXPECT_EQ(rowsOf(document.sheet()), c.after);
        ASSERT_NE(document.undo(), nullptr);
        EXPECT_EQ(document.undo(), nullptr) << "one command, one step";
        EXPECT_EQ(document.sheet().toBytes(), c.file);
    }
    LyricDocument document;
    document.replaceRows(Sheet::fromBytes("[00:00:30]a[00:00:50]b\r\n"), Encoding::Utf8);
    EXPECT_TRUE(document.nudge(0, -400).clamped);
}

// A row of megabytes is looked through for tags once, not at every nudge; a tag put into it
// afterwards is moved by the next nudge all the same, and undo still gives the loaded bytes.
TEST(InnerTags, aLongRowKnownToHoldOneTagTakesATagPutInLater) {
    const std::string blank(std::size_t{1} << 20, ' ');
    const std::string file = "[]" + blank + "あい\r\n";
    LyricDocument document;
    document.replaceRows(Sheet::fromBytes(file), Encoding::Utf8);
    document.tapUnit(tag(1000));
    document.nudge(0, 10);
    document.nudge(0, 10);
    document.tapUnit(tag(2000));
    document.nudge(0, 10);
    EXPECT_EQ(document.row(0), "[00:01:03]" + blank + "あ[00:02:01]い");
    while (document.undo() != nullptr) {
    }
    EXPECT_EQ(document.sheet().toBytes(), file);
}

// The check names each row whose tags cannot be right, in row order.
TEST(TagCheck, findsBackwardTagsEarlyUnitsAndRunsWithoutEnd) {
    const std::string file = "[00:05:00]first\r\n"
                             "[00:04:00]earlier than the row above\r\n"
                             "[00:06:00]a[00:05:50]b[00:07:00]\r\n"
                             "[00:08:00]a[00:09:00]b[00:08:50]c[00:10:00]\r\n"
                             "[00:11:00]あ[00:11:50]い\r\n"
                             "[00:12:00]a[00:12:50]b[00:13:00] c\r\n"
                             "[]untimed\r\n"
                             "[00:14:00]line timed rows need no end\r\n";
    const std::vector<TagProblem> expected = {
        {1, TagFault::earlierThanRowBefore},
        {2, TagFault::unitBeforeStart},
        {3, TagFault::unitsBackwards},
        {4, TagFault::noEnd},
    };
    EXPECT_EQ(checkTags(Sheet::fromBytes(file), Encoding::Utf8), expected);
    EXPECT_TRUE(
        checkTags(Sheet::fromBytes("[00:01:00]a[00:02:00]\r\n[00:03:00]b\r\n"), Encoding::Utf8)
            .empty());
}

} // namespace
