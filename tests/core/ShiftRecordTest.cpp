#include "core/LyricDocument.h"
#include "core/TagEdit.h"
#include "core/TagPlacement.h"
#include "core/TagTimes.h"
#include "core/TimeTag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace permina::core;

namespace {

// The tags of rows after the first one a shift changes are kept as the rows and the delta; only
// tags that moving back by the delta would not give back keep their bytes. Whatever the tags,
// the shift must give the bytes a tag-by-tag shift gives, and its undo and redo the exact bytes.
struct ShiftCase {
    const char* name;
    std::string bytes;
    std::size_t from;
    std::int32_t delta;
    bool utf8;
    std::size_t keptTags; // tags of the rows after the first that keep their bytes
};

class ShiftRecord : public testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftRecord, givesTheTagByTagBytesAndTakesThemBackExactly) {
    const ShiftCase& c = GetParam();
    Sheet byTag = Sheet::fromBytes(c.bytes);
    const TagMove expected =
        shiftTags(byTag, c.from, c.delta, (c.utf8 ? Encoding::Utf8 : Encoding::ShiftJis));
    makeEdit(byTag, expected.edit);

    LyricDocument document;
    document.replaceRows(Sheet::fromBytes(c.bytes), c.utf8 ? Encoding::Utf8 : Encoding::ShiftJis);
    const auto moved = document.shift(c.from, c.delta);
    EXPECT_EQ(moved.moved, !expected.edit.empty());
    EXPECT_EQ(moved.clamped, expected.clamped);
    EXPECT_EQ(moved.stuck, expected.stuck);
    const std::string shifted = byTag.toBytes();
    EXPECT_EQ(document.sheet().toBytes(), shifted);
    ASSERT_TRUE(moved.moved);
    EXPECT_EQ(moved.firstRow, expected.edit.firstRow());
    EXPECT_TRUE(document.modified());

    const Edit* undone = document.undo();
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(undone->shift ? undone->shift->kept().size() : 0U, c.keptTags);
    EXPECT_EQ(document.sheet().toBytes(), c.bytes);
    EXPECT_FALSE(document.modified());
    ASSERT_NE(document.redo(), nullptr);
    EXPECT_EQ(document.sheet().toBytes(), shifted);
    EXPECT_TRUE(document.modified());
    // Twice over: a shift taken back leaves the rows as a second undo finds them.
    document.undo();
    document.redo();
    document.undo();
    EXPECT_EQ(document.sheet().toBytes(), c.bytes);
}

const std::string kBom = "\xEF\xBB\xBF";
const std::string kLongVowel = "\x83["; // ー in Shift-JIS: its second byte is '['

INSTANTIATE_TEST_SUITE_P(
    Shifts, ShiftRecord,
    testing::Values(
        ShiftCase{"programTagsMoveByTheDelta",
                  "[00:01:00]a\r\n[00:02:00]b\r\n[00:03:00]c\r\n[59:59:99]d\r\n", 0, 10, true, 0},
        ShiftCase{"earlierFromARowInTheMiddle",
                  "[00:01:00]a\r\n[00:02:00]b\r\n[00:03:00]c\r\n[00:04:00]d\r\n", 1, -10, true, 0},
        ShiftCase{"tagsClampedAtZeroKeepTheirBytes",
                  "[00:01:00]a\r\n[00:00:03]b\r\n[00:00:04]c\r\n[00:00:50]d\r\n[00:02.005]e\r\n", 0,
                  -50, true, 2},
        ShiftCase{"lrcFormsKeepTheirForm",
                  "[00:01.00]a\r\n[00:02.345]b\r\n[00:03.40]c\r\n[01:02.999]d\r\n", 0, 10, true, 0},
        ShiftCase{"aDeltaOfNoWholeHundredthsMovesHundredthsByWholeOnes",
                  "[00:01:00]a\r\n[00:02:00]b\r\n[00:03.40]c\r\n[01:02.999]d\r\n", 0, 15, true, 0},
        ShiftCase{"earlierByNoWholeHundredths",
                  "[00:01:00]a\r\n[00:02:00]b\r\n[00:03.40]c\r\n[01:02.999]d\r\n[00:00:01]e\r\n", 0,
                  -15, true, 1},
        ShiftCase{"minutesThatGainADigit",
                  "[99:59:99]a\r\n[99:59:99]b\r\n[99:59.995]c\r\n[100:00:00]d\r\n", 0, 10, true, 0},
        ShiftCase{"minutesThatLoseADigit",
                  "[100:00:00]a\r\n[100:00:00]b\r\n[100:00.00]c\r\n[99:00:00]d\r\n", 0, -10, true,
                  0},
        ShiftCase{"minutesWrittenWithMoreDigitsThanNeededKeepTheirBytes",
                  "[00:01:00]a\r\n[001:00:00]b\r\n[0000000005:00:00]c\r\n[000:00.000]d\r\n", 0, 10,
                  true, 3},
        ShiftCase{"innerUnitTagsMoveWithTheirRow",
                  "[00:01:00]a[00:01:50]b[00:02:00]\r\n[00:03:00]c[00:03:50]d[00:04:00]\r\n"
                  "x[00:05:00]y\r\n",
                  0, -20, true, 0},
        ShiftCase{"innerTagsClampedAndWidened",
                  "[00:01:00]a\r\n[00:00:01]a[00:00:01]b[00:02]c[00:00:02][00:09:00]\r\n"
                  "[99:59:95]c[99:59.999]d[100:00.000]\r\n",
                  0, -20, true, 2},
        ShiftCase{"rowsThatAreNoTagsAndEmptyTagsStayAsTheyAre",
                  "[00:01:00]a\r\n[]b\r\nplain [x] [1:00:00] [00:1:00] [00:61:00]\r\n\r\n[]\r\n"
                  "[00:02:00][]c\r\n[ab]d\r\n[00:03:00]e\r\n",
                  0, 10, true, 0},
        ShiftCase{"shiftJisTrailBracketIsNoTag",
                  "[00:01:00]a\r\n[00:02:00]" + kLongVowel + "00:01:00][00:03:00]\r\n" +
                      kLongVowel + "00:01:00]\r\n",
                  0, 10, false, 0},
        ShiftCase{"theSameBytesInUtf8HoldAnInnerTag",
                  "[00:01:00]a\r\n[00:02:00]" + kLongVowel + "00:01:00][00:03:00]\r\n" +
                      kLongVowel + "00:01:00]\r\n",
                  0, 10, true, 0},
        ShiftCase{"aByteOrderMarkAndTheLargestReading",
                  kBom + "[00:01:00]a\r\n[35791:23:64]b\r\n[35791:23.647]c\r\n[00:02:00]d\r\n", 0,
                  10, true, 2},
        ShiftCase{"stuckFirstRowsAreNotTheFirstChange",
                  kBom + "[35791:23:64]a\r\n[35791:23:64]b\r\n[00:02:00]c\r\n[00:03:00]d\r\n", 0,
                  10, true, 0},
        ShiftCase{"theWholeRangeOfAReadingEarlier",
                  "[00:01:00]a\r\n[35791:23:64]b\r\n[00:00:00]c\r\n[00:02:00]d\r\n", 0,
                  std::numeric_limits<std::int32_t>::min(), true, 3},
        ShiftCase{"theWholeRangeOfAReadingLater", "[00:00:00]a\r\n[00:00:00]b\r\n[00:01.001]c\r\n",
                  0, std::numeric_limits<std::int32_t>::max(), true, 1}),
    [](const testing::TestParamInfo<ShiftCase>& param) { return std::string(param.param.name); });

// A sheet long enough that a shift rewrites its rows in several parts side by side: rows of every
// kind at uneven steps, so that they fall on either side of the parts' and batches' edges, rows
// replaced and added since the load, and lines ended by CR LF and by LF alone.
std::string manyRows(std::size_t count) {
    std::string bytes = kBom;
    for (std::size_t row = 0; row < count; ++row) {
        if (row % 97 == 5) {
            // an empty row
        } else if (row % 89 == 7) {
            bytes += "[]empty";
        } else if (row % 83 == 11) {
            bytes += "[00:00:03]near zero";
        } else if (row % 79 == 13) {
            bytes += "[99:59:95]wide";
        } else if (row % 73 == 17) {
            bytes += "[00:12.345]lrc";
        } else if (row % 71 == 19) {
            bytes += "[00:10:00]a[00:10:50]b[00:11:00]";
        } else if (row % 67 == 23) {
            bytes += kLongVowel + "00:01:00] trail";
        } else if (row % 61 == 29) {
            bytes += "[001:00:00]kept";
        } else if (row % 4 == 3) {
            bytes += "plain";
        } else {
            bytes += timeTag(static_cast<std::int32_t>(row * 10 % 5999990)) + "row";
        }
        bytes += row % 5 == 0 ? "\n" : "\r\n";
    }
    bytes += "[00:40:00]no line break";
    return bytes;
}

struct LongShiftCase {
    const char* name;
    std::size_t from;
    std::int32_t delta;
    bool utf8;
};

class ShiftOfManyRows : public testing::TestWithParam<LongShiftCase> {};

TEST_P(ShiftOfManyRows, givesTheTagByTagBytesAndTimesAndTakesThemBackExactly) {
    const LongShiftCase& c = GetParam();
    constexpr std::size_t kRows = 200000;
    const std::string loaded = manyRows(kRows);
    // Rows replaced (of another length than before) and added: they lie outside the loaded bytes.
    const auto editRows = [](auto& rows, const Sheet& sheet, auto&& apply) {
        for (const std::size_t row : {1000UL, 65535UL, 65536UL, 65537UL, 131071UL, 150001UL}) {
            apply(rows, Edit::replace(row, sheet.row(row), "[00:20:00]replaced"));
        }
        apply(rows, Edit::append(sheet.count(), "[00:30:00]added"));
        apply(rows, Edit::append(sheet.count(), "added"));
    };
    Sheet byTag = Sheet::fromBytes(loaded);
    editRows(byTag, byTag, [](Sheet& rows, const Edit& edit) { makeEdit(rows, edit); });
    const std::string before = byTag.toBytes();
    const TagMove expected =
        shiftTags(byTag, c.from, c.delta, (c.utf8 ? Encoding::Utf8 : Encoding::ShiftJis));
    makeEdit(byTag, expected.edit);
    const std::string shifted = byTag.toBytes();

    LyricDocument document;
    document.replaceRows(Sheet::fromBytes(loaded), c.utf8 ? Encoding::Utf8 : Encoding::ShiftJis);
    editRows(document, document.sheet(),
             [](LyricDocument& rows, Edit edit) { rows.apply(std::move(edit)); });
    ASSERT_EQ(document.sheet().toBytes(), before);
    document.passedAt(0); // the tags by time are known: the shift writes their new times
    const auto agreesWithAFreshLook = [&] {
        TagTimes fresh;
        for (const std::int32_t reading : {0, 3000, 599990, 1200000, 2000000, 5999990, 99999999}) {
            EXPECT_EQ(document.passedAt(reading), fresh.passedAt(document.sheet(), reading))
                << reading;
        }
    };

    const auto moved = document.shift(c.from, c.delta);
    ASSERT_TRUE(moved.moved);
    EXPECT_EQ(moved.firstRow, expected.edit.firstRow());
    EXPECT_EQ(moved.clamped, expected.clamped);
    EXPECT_EQ(moved.stuck, expected.stuck);
    EXPECT_TRUE(document.sheet().toBytes() == shifted) << "the shifted bytes differ";
    agreesWithAFreshLook();

    const Edit* undone = document.undo();
    ASSERT_NE(undone, nullptr);
    ASSERT_TRUE(undone->shift);
    // The span of rows changed after the first: that of the tag-by-tag changes after its row.
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (const RowChange& change : expected.edit.changes) {
        if (change.row() > moved.firstRow) {
            first = std::min(first.value_or(change.row()), change.row());
            last = std::max(last, change.row());
        }
    }
    ASSERT_TRUE(first);
    EXPECT_EQ(undone->shift->firstChanged(), *first);
    EXPECT_EQ(undone->shift->lastChanged(), last);
    EXPECT_TRUE(document.sheet().toBytes() == before) << "the undo does not give the bytes back";
    agreesWithAFreshLook();
    ASSERT_NE(document.redo(), nullptr);
    EXPECT_TRUE(document.sheet().toBytes() == shifted) << "the redo differs from the shift";
    agreesWithAFreshLook();
    document.undo();
    EXPECT_TRUE(document.sheet().toBytes() == before) << "the second undo differs";
}

INSTANTIATE_TEST_SUITE_P(
    Shifts, ShiftOfManyRows,
    testing::Values(LongShiftCase{"laterFromTheFirstRow", 0, 10, true},
                    LongShiftCase{"earlierFromARowOffTheEdges", 777, -20, false},
                    LongShiftCase{"byNoWholeHundredthsNearAPartsEdge", 65530, 15, true},
                    LongShiftCase{"farEarlierClampingMany", 1, -100000, true},
                    LongShiftCase{"fiftyMinutesLaterWideningMany", 3, 3000000, true}),
    [](const testing::TestParamInfo<LongShiftCase>& param) {
        return std::string(param.param.name);
    });

// A session of taps, nudges, shifts and resets on rows loaded and added: every undo gives back
// the bytes each step began with, every redo those it ended with, the unsaved state follows,
// and the row the next tap fills and the row a song passed last are the ones a fresh look at the
// rows finds.
TEST(ShiftRecord, mixedWithOtherEditsEveryStepComesBackAndForthExactly) {
    const std::string loaded = "[00:01:00]a\r\n[]b\r\n[]c[00:00:30]d\r\n[00:00.05]e\r\n"
                               "[00:04:00]f\r\n[]g\r\n";
    LyricDocument document;
    document.replaceRows(Sheet::fromBytes(loaded), Encoding::Utf8);
    std::vector<std::string> states{loaded};
    const auto agreesWithAFreshLook = [&] {
        EmptyTagFinder fromTheTop;
        EXPECT_EQ(document.nextEmptyRow(), fromTheTop.find(document.sheet()));
        TagTimes fresh;
        for (const std::int32_t reading : {0, 40, 500, 1000, 1990, 2500, 4000, 60000, 99999999}) {
            EXPECT_EQ(document.passedAt(reading), fresh.passedAt(document.sheet(), reading))
                << reading << " in\n"
                << document.sheet().toBytes();
        }
    };
    const std::function<void()> steps[] = {
        [&] { document.tap("[00:02:00]"); },
        [&] { EXPECT_TRUE(document.shift(0, 10).moved); },
        [&] { EXPECT_TRUE(document.nudge(2, -40).moved); },
        [&] { EXPECT_TRUE(document.shift(1, -70).clamped); },
        [&] { document.tap("[00:03:00]"); },
        [&] { document.tap("[00:05:00]"); }, // a row of its own
        [&] { EXPECT_TRUE(document.shift(0, 15).moved); },
        [&] { EXPECT_TRUE(document.reset(4)); },
        [&] { EXPECT_TRUE(document.shift(3, -100000).clamped); },
        [&] { EXPECT_TRUE(document.shift(0, 6000000).moved); }, // to three-digit minutes
    };
    for (const auto& step : steps) {
        step();
        states.push_back(document.sheet().toBytes());
        EXPECT_TRUE(document.modified());
        agreesWithAFreshLook();
    }
    document.markSaved();
    for (std::size_t state = states.size() - 1; state > 0; --state) {
        ASSERT_NE(document.undo(), nullptr);
        EXPECT_EQ(document.sheet().toBytes(), states[state - 1]) << "undo to step " << state - 1;
        EXPECT_TRUE(document.modified());
        agreesWithAFreshLook();
    }
    EXPECT_EQ(document.undo(), nullptr);
    for (std::size_t state = 1; state < states.size(); ++state) {
        ASSERT_NE(document.redo(), nullptr);
        EXPECT_EQ(document.sheet().toBytes(), states[state]) << "redo of step " << state;
        agreesWithAFreshLook();
    }
    EXPECT_FALSE(document.modified()) << "back where it was saved";
}

// The history of a shift holds the rows and the delta, not a change a tag: a shift of many
// rows keeps the first row's change and nothing a row after it, a nudge one small change.
TEST(ShiftRecord, theHistoryOfAShiftGrowsWithTheTagsThatKeepTheirBytesAlone) {
    std::string bytes;
    for (int row = 0; row < 10000; ++row) {
        bytes +=
            row % 4 == 3 ? "plain\r\n" : (row % 100 == 5 ? "[00:00:01]a\r\n" : "[01:23:45]a\r\n");
    }
    LyricDocument document;
    document.replaceRows(Sheet::fromBytes(bytes), Encoding::Utf8);
    ASSERT_TRUE(document.shift(0, -20).clamped);
    const Edit* shift = document.undo();
    ASSERT_NE(shift, nullptr);
    ASSERT_TRUE(shift->shift);
    EXPECT_EQ(shift->changes.size(), 1U);
    EXPECT_EQ(shift->shift->kept().size(), 100U) << "the clamped tags alone";
    EXPECT_EQ(shift->shift->heapBytes(), 100 * sizeof(RowChange));
    EXPECT_EQ(shift->shift->firstChanged(), 1U);
    EXPECT_EQ(shift->shift->lastChanged(), 9998U);
    EXPECT_EQ(document.sheet().toBytes(), bytes);
}

} // namespace
