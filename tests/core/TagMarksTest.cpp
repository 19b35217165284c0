/*
 * Checks how the time tags of a lyric sheet are listed, moved and kept in step with edits. Sheets
 * are built from bytes, and the expected marks are written as row, tag within the row and
 * milliseconds. One group moves single tags through a document and looks at the limits, the
 * rewritten bytes and the undo. The other attaches an observer that passes each edit on to an
 * index, then compares that index with one rebuilt from the finished sheet. The index therefore
 * has to be rebuilt once before the first edit, and the observer attached before the edits begin.
 */
#include "core/TagMarks.h"
#include "core/LyricDocument.h"
#include "support/SheetRows.h"

#include "ShiftJisText.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

using namespace permina::core;
using permina::testing::rowsOf;
using Rows = std::vector<std::string>;

namespace {

TEST(TagMarks, everyTagOfTheSheetInRowOrderWithTheTagsInsideARow) {
    const Sheet sheet =
        Sheet::fromBytes("\xEF\xBB\xBF[00:01:00]one\r\n"
                         "[]two\r\n"
                         "plain [text]\r\n"
                         "[00:03:00]\xE3\x81\x82[00:03:50]\xE3\x81\x84[00:04.125]\r\n"
                         "[00:02.50]back\r\n");
    EXPECT_EQ(tagMarks(sheet, Encoding::Utf8),
              (std::vector<TagMark>{
                  {0, 0, 1000}, {3, 0, 3000}, {3, 1, 3500}, {3, 2, 4125}, {4, 0, 2500}}));
}

// One request to move a tag, with times in milliseconds. A range of nullopt means that there is no
// timed tag at that row and index. The name becomes part of the test's name, so it must be unique
// and made of letters and digits.
struct SetCase {
    const char* name;
    std::vector<std::string> rows;
    std::size_t row;
    std::size_t tag;
    std::int32_t to;
    std::optional<TagRange> range;
    Rows after; // empty: no edit
};

class SettingATag : public testing::TestWithParam<SetCase> {};

// The time asked for may lie outside the range: setTag brings it to the nearer limit and writes it
// with the tag's own separators and number of digits. The range is read before the edit, because
// its limits come from the times in the sheet.
TEST_P(SettingATag, movesItWithinItsNeighboursAndKeepsItsForm) {
    const SetCase& c = GetParam();
    std::string bytes;
    for (const std::string& row : c.rows) {
        bytes += row + "\r\n";
    }
    LyricDocument document;
    document.replaceRows(Sheet::fromBytes(bytes), Encoding::Utf8);
    EXPECT_EQ(tagRange(document.sheet(), c.row, c.tag, Encoding::Utf8), c.range);
    const Edit* edit = document.setTag(c.row, c.tag, c.to);
    // A refused or needless move must leave no trace: no edit, the same rows, and a document that
    // still counts as unmodified.
    if (c.after.empty()) {
        EXPECT_EQ(edit, nullptr);
        EXPECT_EQ(rowsOf(document.sheet()), c.rows);
        EXPECT_FALSE(document.modified());
        return;
    }
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->changes.size(), 1U) << "the tag's bytes only";
    EXPECT_EQ(rowsOf(document.sheet()), c.after);
    EXPECT_TRUE(document.modified());
    // Undoing the single edit must bring back the exact rows and also clear the modified state.
    ASSERT_NE(document.undo(), nullptr) << "one step";
    EXPECT_EQ(rowsOf(document.sheet()), c.rows);
    EXPECT_FALSE(document.modified());
}

// Row 1 holds an empty tag without a time, so the neighbours of row 2 are rows 0 and 3, which
// gives it the range 1000 to 9000.
const Rows kThree = {"[00:01:00]a", "[]b", "[00:05:00]c", "[00:09:00]d"};

// Limits are inclusive: 12000 becomes 9000, equal to the next tag. In hundredths a lower limit of
// 1235 must be written as 1.24, as 1.23 would fall before the neighbour. A tag already out of
// order has its own time as the limit: at 3000 after 5000 it gets the range 3000 to 9000, so
// asking for 0 changes nothing. 5004 is no edit either, because in hundredths it is still 5.00.
// Minutes run past 59 without an hours field, so 3600000 is written as 60:00:00.
INSTANTIATE_TEST_SUITE_P(
    Tags, SettingATag,
    testing::Values(SetCase{"withinItsNeighbours",
                            kThree,
                            2,
                            0,
                            6420,
                            TagRange{1000, 9000},
                            {"[00:01:00]a", "[]b", "[00:06:42]c", "[00:09:00]d"}},
                    SetCase{"stopsAtTheNextTaggedRow",
                            kThree,
                            2,
                            0,
                            12000,
                            TagRange{1000, 9000},
                            {"[00:01:00]a", "[]b", "[00:09:00]c", "[00:09:00]d"}},
                    SetCase{"stopsAtTheTaggedRowAboveOverAnUntaggedOne",
                            kThree,
                            2,
                            0,
                            10,
                            TagRange{1000, 9000},
                            {"[00:01:00]a", "[]b", "[00:01:00]c", "[00:09:00]d"}},
                    SetCase{"theFirstTagStopsAtZero",
                            kThree,
                            0,
                            0,
                            -500,
                            TagRange{0, 5000},
                            {"[00:00:00]a", "[]b", "[00:05:00]c", "[00:09:00]d"}},
                    SetCase{"theLastTagHasNoLimitAbove",
                            kThree,
                            3,
                            0,
                            3600000,
                            TagRange{5000, std::numeric_limits<std::int32_t>::max()},
                            {"[00:01:00]a", "[]b", "[00:05:00]c", "[60:00:00]d"}},
                    SetCase{
                        "aTagInsideARowStopsAtTheRowsOwnTags",
                        {"[00:01:00]x", "[00:02:00]\xE3\x81\x82[00:02.500]\xE3\x81\x84[00:03:00]",
                         "[00:04:00]y"},
                        1,
                        1,
                        3500,
                        TagRange{2000, 3000},
                        {"[00:01:00]x", "[00:02:00]\xE3\x81\x82[00:03.000]\xE3\x81\x84[00:03:00]",
                         "[00:04:00]y"}},
                    SetCase{"aRowsLeadingTagStopsAtItsFirstInnerTag",
                            {"[00:01:00]x", "[00:02:00]\xE3\x81\x82[00:02:50]", "[00:04:00]y"},
                            1,
                            0,
                            3000,
                            TagRange{1000, 2500},
                            {"[00:01:00]x", "[00:02:50]\xE3\x81\x82[00:02:50]", "[00:04:00]y"}},
                    SetCase{"hundredthsRoundUpRatherThanPassTheTagBefore",
                            {"[00:01.235]x", "[00:02:00]y"},
                            1,
                            0,
                            0,
                            TagRange{1235, 2147483647},
                            {"[00:01.235]x", "[00:01:24]y"}},
                    SetCase{"aTagOutOfOrderMayComeBackButNoFurther",
                            {"[00:05:00]x", "[00:03:00]y", "[00:09:00]z"},
                            1,
                            0,
                            0,
                            TagRange{3000, 9000},
                            {}},
                    SetCase{"theSameTimeIsNoEdit", kThree, 2, 0, 5004, TagRange{1000, 9000}, {}},
                    SetCase{"noSuchTag", kThree, 1, 0, 3000, std::nullopt, {}},
                    SetCase{"noSuchRow", kThree, 9, 0, 3000, std::nullopt, {}}),
    [](const testing::TestParamInfo<SetCase>& param) { return std::string(param.param.name); });

} // namespace

namespace {

// The index followed through edits, made and taken back, is what reading the sheet anew gives:
// the marks, and where their times go backwards. The marks that went and came are told.
TEST(TagMarkIndex, followsEditsRowByRowAsAFreshReadingOfTheSheetWouldGiveIt) {
    // The sheet starts with times that already go backwards twice, from 5000 to 3000 at row 2 and
    // from 4000 to 2000 at row 4, so descents has something to follow from the first edit on.
    LyricDocument document;
    document.replaceRows(
        Sheet::fromBytes("[00:05:00]a\r\n[]b\r\n[00:03:00]c[00:03:50]d[00:04:00]\r\n"
                         "plain\r\n[00:02:00]e\r\n[00:09:00]f\r\n"),
        Encoding::Utf8);
    TagMarkIndex index;
    // The rows were put in before an observer was attached, so the index has to be filled by hand
    // here.
    index.rebuild(document.sheet(), Encoding::Utf8);
    int counted = 0;
    // Adds the size of each span times its step, so the total is a signed balance and not a number
    // of calls.
    const auto count = [&counted](std::span<const TagMark> marks, int step) {
        counted += step * static_cast<int>(marks.size());
    };
    // The commands run in this order on one document and build on each other. Each returns the
    // last edit it made or took back, and a null result fails the test, so a command that did
    // nothing cannot pass unnoticed.
    const std::function<const Edit*()> edits[] = {
        [&] { return &document.tap("[00:01:00]"); },
        [&] {
            // The observer hears three edits here: the nudge, its undo and its redo.
            document.nudge(2, 150);
            return document.undo() != nullptr ? document.redo() : nullptr;
        },
        [&] {
            // The shift is left undone so that the next command has something to redo.
            document.shift(0, -40);
            return document.undo();
        },
        [&] { return document.redo(); },
        [&] { return document.reset(2) ? document.undo() : nullptr; },
        [&] { return document.setTag(2, 1, 3200); },
    };
    // Some commands make more than one edit: the index hears of each, as a view does.
    struct Hearing final : DocumentObserver {
        TagMarkIndex* index = nullptr;
        LyricDocument* document = nullptr;
        std::function<void(std::span<const TagMark>, int)> count;
        // With all rows replaced there is no edit to follow, so the index is read anew.
        void rowsReplaced() override { index->rebuild(document->sheet(), Encoding::Utf8); }
        // The direction is not needed: follow gets the same arguments for an edit made and one
        // taken back, with the sheet as it stands after the change.
        void rowsEdited(const Edit& edit, bool /*takenBack*/) override {
            index->follow(
                document->sheet(), edit, Encoding::Utf8,
                [this](std::size_t row) { return document->knownTime(row); }, count);
        }
        void modifiedChanged(bool /*modified*/) override {}
    } hearing;
    hearing.index = &index;
    hearing.document = &document;
    hearing.count = count;
    document.setObserver(&hearing);
    std::size_t step = 0;
    for (const auto& edit : edits) {
        SCOPED_TRACE("command " + std::to_string(step++));
        ASSERT_NE(edit(), nullptr);
        // Checked after every command, so a failure names the first command at which the followed
        // index parts from a fresh one.
        TagMarkIndex fresh;
        fresh.rebuild(document.sheet(), Encoding::Utf8);
        EXPECT_EQ(index.marks(), fresh.marks());
        EXPECT_EQ(index.descents(), fresh.descents());
        EXPECT_EQ(index.marks(), tagMarks(document.sheet(), Encoding::Utf8));
    }
    // The observer is declared after the document and so is destroyed before it; detaching it
    // keeps the document from holding a pointer to a dead object.
    document.setObserver(nullptr);
    EXPECT_NE(counted, 0) << "the marks that went and came were counted";
}

} // namespace

namespace {

// The morae timed in a ruby line are marks of their own at their times in the song, for every
// occurrence the line covers; they follow the rows' times through edits (the tags in the line
// are relative), as a fresh reading of the sheet gives them, and go with the line.
TEST(TagMarkIndex, marksTheMoraeTheRubyLinesTimeAndFollowsThem) {
    // The ruby tags count from the start of the word they cover. The word starts at 1000 in row 0
    // and at 5000 in row 1, so the offsets 400 and 700 give 1400, 1700, 5400 and 5700. The first
    // mora has no tag of its own and gets no mark. Both encodings must give the same marks.
    for (const Encoding encoding : permina::test::kBothEncodings) {
        SCOPED_TRACE(encoding == Encoding::Utf8 ? "utf8" : "sjis");
        LyricDocument document;
        document.replaceRows(Sheet::fromBytes(permina::test::sheetBytes(
                                 encoding, {"[00:01:00]夜空[00:02:00]を", "[00:05:00]夜空", "",
                                            "@Ruby1=夜空,よ[00:00:40]ぞ[00:00:70]ら"})),
                             encoding);
        TagMarkIndex index;
        struct Hearing final : DocumentObserver {
            TagMarkIndex* index = nullptr;
            LyricDocument* document = nullptr;
            Encoding encoding = Encoding::Utf8;
            // Overwritten by every edit, so it tells only of the latest one.
            bool moraeChanged = false;
            void rowsReplaced() override { index->rebuild(document->sheet(), encoding); }
            void rowsEdited(const Edit& edit, bool /*takenBack*/) override {
                moraeChanged = index
                                   ->follow(
                                       document->sheet(), edit, encoding,
                                       [this](std::size_t row) { return document->knownTime(row); },
                                       [](std::span<const TagMark>, int) {})
                                   .moraeChanged;
            }
            void modifiedChanged(bool /*modified*/) override {}
        } hearing;
        hearing.index = &index;
        hearing.document = &document;
        hearing.encoding = encoding;
        document.setObserver(&hearing);
        index.rebuild(document.sheet(), encoding);
        EXPECT_EQ(index.moraMarks(),
                  (std::vector<MoraMark>{{0, 1400}, {0, 1700}, {1, 5400}, {1, 5700}}));

        const auto fresh = [&] {
            TagMarkIndex again;
            again.rebuild(document.sheet(), encoding);
            return again.moraMarks();
        };
        // Shifting from row 1 on moves the marks of row 1 by 1000 and leaves those of row 0. The
        // ruby line lies below row 1, yet its offsets stay 400 and 700; were they shifted too, the
        // marks would move twice.
        document.shift(1, 1000);
        EXPECT_TRUE(hearing.moraeChanged);
        EXPECT_EQ(index.moraMarks(),
                  (std::vector<MoraMark>{{0, 1400}, {0, 1700}, {1, 6400}, {1, 6700}}));
        EXPECT_EQ(index.moraMarks(), fresh());
        document.undo();
        EXPECT_EQ(index.moraMarks(), fresh());
        EXPECT_EQ(index.moraMarks()[2], (MoraMark{1, 5400}));

        // The line's own tags changed, and the line taken out.
        document.apply(Edit::replace(3, document.row(3),
                                     permina::test::in(encoding, "@Ruby1=夜空,よぞ[00:00:80]ら")));
        // Only one tag is left in the ruby line, at 800, so each occurrence keeps a single mark:
        // 1000 + 800 and 5000 + 800.
        EXPECT_EQ(index.moraMarks(), (std::vector<MoraMark>{{0, 1800}, {1, 5800}}));
        document.apply(Edit::replace(3, document.row(3), ""));
        EXPECT_TRUE(index.moraMarks().empty());
        EXPECT_TRUE(hearing.moraeChanged);
        // The flag is still true from the edit before, so a false afterwards shows that this edit
        // set it anew.
        document.apply(Edit::replace(2, "", "[00:09:00]x"));
        EXPECT_FALSE(hearing.moraeChanged) << "no ruby, nothing read";
    }
}

} // namespace
