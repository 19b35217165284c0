/*
 * Checks how a row's time tag is read, moved and reset, and that a change can be undone byte for
 * byte. leadingTag reads the tag; nudgeTag, shiftTags and resetTag work out an edit without
 * touching the sheet, makeEdit then writes it and takeBackEdit restores the old bytes. An edit
 * must therefore be made on the sheet it was worked out for, and taken back while the sheet still
 * stands as the edit left it. Times and deltas are in milliseconds, whichever of the tag forms a
 * row uses.
 */
#include "core/TagEdit.h"
#include "core/Sheet.h"
#include "support/SheetRows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace permina::core;
using namespace std::string_literals;
using permina::testing::rowsOf;

namespace {

// No milliseconds means that the row has no leading tag, and then the form is not looked at. The
// index tells whether a byte order mark may stand in front of the tag: it may on row 0, whereas on
// row 3 the same bytes hide it.
struct ParseCase {
    const char* name;
    std::string row;
    std::size_t index;
    std::optional<std::int32_t> milliseconds;
    TagForm form = TagForm::Program;
};

class ParsingATag : public testing::TestWithParam<ParseCase> {};

// A tag is checked for its time, its form and its extent. "[01:02:34]" is 62 seconds and 34
// hundredths, 62340 milliseconds.
TEST_P(ParsingATag, readsTheProgramsOwnFormAndLrcsAtTheStartOfTheText) {
    const auto tag = leadingTag(GetParam().row, GetParam().index);
    // Whether there is a tag must agree before the expected time is read below, as a refused row
    // has none to read.
    ASSERT_EQ(tag.has_value(), GetParam().milliseconds.has_value());
    if (tag) {
        EXPECT_EQ(tag->milliseconds, *GetParam().milliseconds);
        EXPECT_EQ(tag->form, GetParam().form);
        // Offset and length have to end exactly on the closing bracket, also where a byte order
        // mark pushes the tag three bytes along.
        EXPECT_EQ(GetParam().row.substr(tag->offset, tag->length).back(), ']');
    }
}

// The upper limit is that of a signed 32-bit number, 2147483647. [35791:23:64] is 35791 * 60000 +
// 23640 = 2147483640 and still fits; one hundredth more makes 2147483650 and is refused, not
// wrapped round.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParsingATag,
    testing::Values(
        ParseCase{"zero", "[00:00:00]", 1, 0}, ParseCase{"withLyric", "[01:02:34]歌詞", 1, 62340},
        ParseCase{"threeDigitMinutes", "[100:12:34]x", 1, 6012340},
        ParseCase{"largestReading", "[35791:23:64]", 1, 2147483640},
        ParseCase{"beyondAReading", "[35791:23:65]", 1, std::nullopt},
        ParseCase{"afterAByteOrderMarkOnTheFirstRow", "\xEF\xBB\xBF[00:01:00]a", 0, 1000},
        ParseCase{"byteOrderMarkOnALaterRow", "\xEF\xBB\xBF[00:01:00]a", 3, std::nullopt},
        ParseCase{"oneDigitMinutes", "[1:02:34]", 1, std::nullopt},
        ParseCase{"sixtySeconds", "[00:60:00]", 1, std::nullopt},
        ParseCase{"lrcHundredths", "[00:01.00]", 1, 1000, TagForm::LrcHundredths},
        ParseCase{"lrcMilliseconds", "[01:02.345]x", 1, 62345, TagForm::LrcMilliseconds},
        ParseCase{"lrcThreeDigitMinutes", "[100:12.34]x", 1, 6012340, TagForm::LrcHundredths},
        ParseCase{"lrcAfterAByteOrderMark", "\xEF\xBB\xBF[00:01.50]a", 0, 1500,
                  TagForm::LrcHundredths},
        ParseCase{"lrcOneDigitFraction", "[00:01.5]a", 1, std::nullopt},
        ParseCase{"lrcFourDigitFraction", "[00:01.2345]", 1, std::nullopt},
        ParseCase{"lrcUnclosed", "[00:01.234", 1, std::nullopt},
        ParseCase{"dotForTheMinutes", "[00.01.00]", 1, std::nullopt},
        ParseCase{"threeDigitHundredths", "[00:01:000]", 1, std::nullopt},
        ParseCase{"unclosed", "[00:01:00", 1, std::nullopt},
        ParseCase{"emptyTag", "[]a", 1, std::nullopt},
        ParseCase{"blankInFront", " [00:01:00]", 1, std::nullopt},
        ParseCase{"plainRow", "lyric", 1, std::nullopt},
        ParseCase{"emptyRow", "", 1, std::nullopt}),
    [](const testing::TestParamInfo<ParseCase>& param) { return std::string(param.param.name); });

// Stopping at zero and being stuck at the top differ in their edits. A tag already at zero still
// gives an edit, which writes the same text, and sets clamped; one at the largest time gives no
// edit and sets stuck.
struct NudgeCase {
    const char* name;
    std::string row;
    std::int32_t delta;
    std::optional<std::string> after; // nothing when the row must stay as it is
    bool clamped;
    bool stuck = false; // the tag is already as late as a tag can be
};

class NudgingATag : public testing::TestWithParam<NudgeCase> {};

// The row under test stands second, so an edit that reaches into another row is caught by the row
// numbers of its changes and by the final comparison of all bytes.
TEST_P(NudgingATag, movesTheTagAndKeepsEveryOtherByte) {
    const NudgeCase& c = GetParam();
    Sheet sheet = Sheet::fromBytes("first\r\n" + c.row + "\r\n");
    const TagMove move = nudgeTag(sheet, 1, c.delta, Encoding::Utf8);
    EXPECT_EQ(move.clamped, c.clamped);
    EXPECT_EQ(move.stuck, c.stuck);
    // Without an expected text there must be no edit, and so nothing to make or take back.
    if (!c.after) {
        EXPECT_TRUE(move.edit.empty());
        return;
    }
    ASSERT_FALSE(move.edit.empty());
    for (const RowChange& change : move.edit.changes) {
        EXPECT_EQ(change.row(), 1U);
    }
    makeEdit(sheet, move.edit);
    EXPECT_EQ(sheet.row(1), *c.after);
    takeBackEdit(sheet, move.edit);
    EXPECT_EQ(sheet.toBytes(), "first\r\n" + c.row + "\r\n");
}

// The record of a move keeps the tag's bytes and where they are, not the row: a row of megabytes
// costs its tag's size in the history, and the move is written where the row lies.
TEST(MovingATag, recordsTheTagNotTheRow) {
    const std::string text(std::size_t{8} << 20, 'x');
    Sheet sheet = Sheet::fromBytes("first\r\n[00:01:00]" + text + "\r\n[00:02:00]" + text + "\r\n");
    // Both moves are only worked out here, so they start from the same unchanged sheet. The nudge
    // concerns row 1 alone; the shift also covers row 2.
    for (const TagMove& move :
         {nudgeTag(sheet, 1, 10, Encoding::Utf8), shiftTags(sheet, 1, 10, Encoding::Utf8)}) {
        ASSERT_FALSE(move.edit.empty());
        for (const RowChange& change : move.edit.changes) {
            EXPECT_EQ(change.at(), 0U);
            // Ten bytes of the old tag and ten of the new one, with nothing of the 8 MiB behind
            // them.
            EXPECT_EQ(change.before().size() + change.after().size(), 20U);
        }
    }
    const TagMove shift = shiftTags(sheet, 1, 10, Encoding::Utf8);
    makeEdit(sheet, shift.edit);
    EXPECT_EQ(sheet.row(1).substr(0, 11), "[00:01:01]x");
    EXPECT_EQ(sheet.row(2).substr(0, 11), "[00:02:01]x");
    EXPECT_EQ(sheet.row(2).size(), text.size() + 10);
    takeBackEdit(sheet, shift.edit);
    // Compared inside EXPECT_TRUE, so that a failure does not print both texts of some 16 MiB.
    EXPECT_TRUE(sheet.toBytes() == "first\r\n[00:01:00]" + text + "\r\n[00:02:00]" + text + "\r\n");
}

const std::string kSo = "\x83\x5c"s; // ソ, whose second byte is a backslash

// A delta of 10 is one hundredth of a second. Carrying can change a tag's length: [99:59:99] grows
// by a byte to [100:00:00], and the way back shrinks it. Milliseconds are kept where the form has
// them: 59.995 and 10 more make 60.005, written [01:00.005]. Inner tags move along with the
// leading one.
INSTANTIATE_TEST_SUITE_P(
    Rows, NudgingATag,
    testing::Values(
        NudgeCase{"later", "[00:01:00]a", 10, "[00:01:01]a", false},
        NudgeCase{"earlier", "[00:01:00]a", -10, "[00:00:99]a", false},
        NudgeCase{"carryIntoTheMinutes", "[00:59:99]", 10, "[01:00:00]", false},
        NudgeCase{"borrowFromTheMinutes", "[01:00:00]", -10, "[00:59:99]", false},
        NudgeCase{"intoThreeDigitMinutes", "[99:59:99]", 10, "[100:00:00]", false},
        NudgeCase{"outOfThreeDigitMinutes", "[100:00:00]", -10, "[99:59:99]", false},
        NudgeCase{"clampedAtZero", "[00:00:05]x", -100, "[00:00:00]x", true},
        NudgeCase{"zeroStaysZero", "[00:00:00]x", -10, "[00:00:00]x", true},
        NudgeCase{"shiftJisAfterTheTagKept", "[00:01:00]" + kSo + "\\", 10,
                  "[00:01:01]" + kSo + "\\", false},
        NudgeCase{"secondTagInTheRowMovesWithIt", "[00:01:00][00:09:00]", 10,
                  "[00:01:01][00:09:01]", false},
        NudgeCase{"largestStaysLargest", "[35791:23:64]x", 10, std::nullopt, false, true},
        NudgeCase{"lrcKeepsItsForm", "[00:01.00]a", 10, "[00:01.01]a", false},
        NudgeCase{"lrcMillisecondsKeepTheirs", "[00:59.995]a", 10, "[01:00.005]a", false},
        NudgeCase{"lrcClampedAtZero", "[00:00.05]x", -100, "[00:00.00]x", true},
        NudgeCase{"noTag", "lyric", 10, std::nullopt, false},
        NudgeCase{"emptyTag", "[]lyric", 10, std::nullopt, false},
        NudgeCase{"malformedTag", "[0:01:00]", 10, std::nullopt, false}),
    [](const testing::TestParamInfo<NudgeCase>& param) { return std::string(param.param.name); });

TEST(ShiftingTags, movesThisRowAndEveryLaterTaggedRowAsOneEdit) {
    Sheet sheet = Sheet::fromBytes("[00:01:00]a\r\n[00:02:00]b\r\nplain\r\n[]c\r\n[00:00:03]d\r\n");
    // Row 1 goes from 2000 to 1950 milliseconds. The last row has only 30 to give and stops at
    // zero, and that one tag is enough to mark the whole move as clamped. Row 0 lies before the
    // start and stays.
    const TagMove move = shiftTags(sheet, 1, -50, Encoding::Utf8);
    EXPECT_TRUE(move.clamped) << "the last tag stops at zero";
    makeEdit(sheet, move.edit);
    EXPECT_EQ(rowsOf(sheet), (std::vector<std::string>{"[00:01:00]a", "[00:01:95]b", "plain", "[]c",
                                                       "[00:00:00]d"}));
    // Undoing has to use the recorded bytes: a shift by 50 the other way would turn the clamped
    // tag into [00:00:05] instead of [00:00:03].
    takeBackEdit(sheet, move.edit);
    EXPECT_EQ(sheet.toBytes(), "[00:01:00]a\r\n[00:02:00]b\r\nplain\r\n[]c\r\n[00:00:03]d\r\n");

    // From row 2 on there are a plain row, an empty tag and one real tag, and only the last yields
    // a change.
    EXPECT_TRUE(shiftTags(sheet, 2, 10, Encoding::Utf8).edit.changes.size() == 1U)
        << "only the tagged row";
    // The rows are numbered 0 to 4, so 5 is the first index without a row; it gives an empty edit
    // and no error.
    EXPECT_TRUE(shiftTags(sheet, 5, 10, Encoding::Utf8).edit.empty()) << "past the end";
}

// The rule the user sees: a tag of hundredths moves by whole hundredths, rounded down, whether a
// nudge moves it or a shift (the shift's own fast path among them); LRC's milliseconds move
// exactly.
TEST(MovingATag, aTagOfHundredthsMovesByTheDeltaRoundedDownToHundredths) {
    // The second column is in milliseconds too, as a multiple of ten. Rounding goes down and not
    // towards zero, so -15 becomes -20 and [00:01:00] moves to 980 milliseconds, [00:00:98], while
    // 9 becomes 0 and moves nothing.
    const struct {
        std::int32_t delta;
        std::int64_t hundredths;
        const char* program;         // "[00:01:00]" moved
        const char* lrcMilliseconds; // "[00:01.000]" moved
    } cases[] = {
        {15, 10, "[00:01:01]", "[00:01.015]"},  {-15, -20, "[00:00:98]", "[00:00.985]"},
        {10, 10, "[00:01:01]", "[00:01.010]"},  {9, 0, "[00:01:00]", "[00:01.009]"},
        {-1, -10, "[00:00:99]", "[00:00.999]"}, {0, 0, "[00:01:00]", "[00:01.000]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        EXPECT_EQ(hundredthsDelta(c.delta), c.hundredths);
        for (const std::string tag : {"[00:01:00]", "[00:01.000]"}) {
            const std::string expected = tag == "[00:01:00]" ? c.program : c.lrcMilliseconds;
            // Row 0 and a row the shift's fast path rewrites where it lies.
            std::string bytes = tag;
            bytes.append("a\r\n").append(tag).append("b\r\n");
            Sheet nudged = Sheet::fromBytes(bytes);
            // A delta that rounds to 0 runs through here as well, and making its edit must leave
            // the row as it was.
            makeEdit(nudged, nudgeTag(nudged, 1, c.delta, Encoding::Utf8).edit);
            EXPECT_EQ(nudged.row(1), expected + "b");
            Sheet shifted = Sheet::fromBytes(bytes);
            // Unlike shiftTags, makeShift changes the sheet itself. Starting at row 0 it must move
            // both rows, to the same times as the nudge gives.
            makeShift(shifted, 0, c.delta, Encoding::Utf8);
            EXPECT_EQ(rowsOf(shifted), (std::vector<std::string>{expected + "a", expected + "b"}));
        }
    }
}

TEST(ResettingATag, givesTheRowItsEmptyTagBackAndKeepsTheRest) {
    const std::string bytes =
        "\xEF\xBB\xBF[00:01:00]a\r\n[100:00:00]" + kSo + "\r\nplain\r\n[00:02.345]lrc\r\n";
    Sheet sheet = Sheet::fromBytes(bytes);
    // The three edits are worked out before any is made. That holds because each touches a row of
    // its own, so none moves the bytes another one recorded.
    const Edit first = resetTag(sheet, 0, Encoding::Utf8);
    const Edit second = resetTag(sheet, 1, Encoding::Utf8);
    const Edit lrc = resetTag(sheet, 3, Encoding::Utf8);
    EXPECT_TRUE(resetTag(sheet, 2, Encoding::Utf8).empty());
    // The sheet has rows 0 to 3, so row 4 does not exist and gives an empty edit, as does the
    // plain row above.
    EXPECT_TRUE(resetTag(sheet, 4, Encoding::Utf8).empty());
    makeEdit(sheet, first);
    makeEdit(sheet, second);
    makeEdit(sheet, lrc);
    // The byte order mark stays in front of the new empty tag, and the text after a tag is kept
    // even where its bytes are not UTF-8.
    EXPECT_EQ(rowsOf(sheet),
              (std::vector<std::string>{"\xEF\xBB\xBF[]a", "[]" + kSo, "plain", "[]lrc"}));
    // Taken back in the reverse order, the last edit made first.
    takeBackEdit(sheet, lrc);
    takeBackEdit(sheet, second);
    takeBackEdit(sheet, first);
    EXPECT_EQ(sheet.toBytes(), bytes);
}

} // namespace
