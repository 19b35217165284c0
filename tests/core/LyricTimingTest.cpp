// The one reading of what a row sings when, on the sheet's own bytes.
#include "core/LyricTiming.h"
#include "core/EditRecord.h"
#include "core/Sheet.h"
#include "core/UnitTiming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using permina::core::Edit;
using permina::core::LyricTiming;
using permina::core::readTimedRow;
using permina::core::rowTiming;
using permina::core::RowTiming;
using permina::core::TimedRow;

// A row's pieces as "start-end:text" joined by "|", its end after "->".
std::string shape(const RowTiming& timing, std::string_view row) {
    std::string text;
    for (const RowTiming::Piece& piece : timing.pieces) {
        text += std::to_string(piece.start) + "-" + std::to_string(piece.end) + ":" +
                std::string(row.substr(piece.text.begin, piece.text.end - piece.text.begin)) +
                (piece.pause() ? "(pause)" : "") + "|";
    }
    if (timing.end) {
        text += "->" + std::to_string(*timing.end);
    }
    return text;
}

TEST(RowTiming, givesEachPieceItsTextRangeStartAndEndAsTheExportReadsIt) {
    const struct {
        std::string row;
        std::string shape; // empty: not a timed row
    } cases[] = {
        {"[00:12:34]line", "12340-12340:line|"},
        {"[00:12:34]あ[00:12:60]な[00:12:85]た[00:13:40]",
         "12340-12600:あ|12600-12850:な|12850-13400:た|->13400"},
        {"[00:01:00]a[00:02:00][00:03:00]b", "1000-2000:a|2000-3000:(pause)|3000-3000:b|"},
        {"[00:01.00]a[00:01.500]b", "1000-1500:a|1500-1500:b|"},
        {"[00:01:00]a[]b[00:61:00]c", "1000-1000:a[]b[00:61:00]c|"},
        // Punctuation or spaces alone after the last tag are not sung: the tag ends the row.
        {"[00:21:00]ラ[00:22:60]う[00:22:78]！", "21000-22600:ラ|22600-22780:う|->22780"},
        {"[00:21:00]う[00:22:78]」。 ", "21000-22780:う|->22780"},
        {"[00:21:00]う[00:22:78]…あ", "21000-22780:う|22780-22780:…あ|"},
        {"[00:21:00]！", "21000-21000:！|"},
        {"[00:01:00]", ""},
        {"[]not yet", ""},
        {" [00:01:00]blank in front", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const RowTiming timing = rowTiming(c.row, 1, permina::core::Encoding::Utf8);
        TimedRow exported;
        ASSERT_EQ(timing.timed(), readTimedRow(c.row, exported));
        EXPECT_EQ(shape(timing, c.row), c.shape);
        if (!timing.timed()) {
            continue;
        }
        // The same pieces, times and end as the export's reading of the same text.
        EXPECT_EQ(timing.start(), exported.start);
        ASSERT_EQ(timing.pieces.size(), exported.pieces.size());
        for (std::size_t i = 0; i < timing.pieces.size(); ++i) {
            EXPECT_EQ(timing.pieces[i].start, exported.pieces[i].start);
            EXPECT_EQ(c.row.data() + timing.pieces[i].text.begin, exported.pieces[i].text.data());
        }
        EXPECT_EQ(timing.end.has_value(), exported.end.has_value());
        ASSERT_EQ(timing.tail.end - timing.tail.begin, exported.tail.size());
        if (!exported.tail.empty()) {
            EXPECT_EQ(c.row.data() + timing.tail.begin, exported.tail.data());
        }
        EXPECT_EQ(timing.byUnit(), exported.hasUnitTags);
    }
}

// In Shift-JIS too: ！ (81 49) and 」 (81 76) after the end tag are no units of their own.
TEST(RowTiming, punctuationAfterTheEndTagOfAShiftJisRowIsNotSung) {
    const std::string row = "[00:21:00]\x82\xA4[00:22:78]\x81\x49\x81\x76";
    const RowTiming timing = rowTiming(row, 1, permina::core::Encoding::ShiftJis);
    EXPECT_EQ(shape(timing, row), "21000-22780:\x82\xA4|->22780");
    EXPECT_EQ(timing.units.size(), 1U);
    EXPECT_EQ(timing.tail.begin, 22U);
    EXPECT_EQ(timing.tail.end, row.size());
}

TEST(RowTiming, aRowIsSungUpToItsFirstTagStillToComeAndALineRowHasNoWipe) {
    const std::string row = "[00:01:00]あ[00:02:00]い[00:03:00]";
    const RowTiming timing = rowTiming(row, 1, permina::core::Encoding::Utf8);
    EXPECT_EQ(timing.sungUntil(1500, row.size()), row.find("[00:02:00]"));
    EXPECT_EQ(timing.sungUntil(2000, row.size()), row.find("[00:03:00]"));
    EXPECT_EQ(timing.sungUntil(3000, row.size()), row.size());
    EXPECT_EQ(rowTiming("[00:01:00]line", 1, permina::core::Encoding::Utf8).sungUntil(5000, 14),
              std::nullopt);
}

// Each sung unit lies in the piece it is sung in, and has its own start where a tag stands right
// before it: the marks of the next unit and the check read this. Text between two tags is one
// unit, the row's tags winning over the split of its characters.
TEST(RowTiming, placesEachSungUnitInItsPieceWithItsOwnStartWhereATagStandsBeforeIt) {
    const std::string row = "[00:01:00]あい[00:02:00]う　[00:03:00]えお";
    const RowTiming timing = rowTiming(row, 1, permina::core::Encoding::Utf8);
    std::string shape;
    for (const RowTiming::Unit& unit : timing.units) {
        shape += row.substr(unit.text.begin, unit.text.end - unit.text.begin) + ":" +
                 std::to_string(timing.pieces[unit.piece].start) + (unit.started ? "*" : "") + " ";
    }
    EXPECT_EQ(shape, "あい:1000* う:2000* え:3000* お:3000 ")
        << "the tags make あい one unit; after the last tag each character is one";
    // As the unit taps see it: the first unit starts with the row, a space before it or not.
    for (const std::string& text : {std::string("[00:01:00]　あ[00:01:50]　いう"),
                                    std::string("[00:01:00]あ[00:01:50]い[00:02:00]")}) {
        SCOPED_TRACE(text);
        std::vector<bool> started;
        for (const RowTiming::Unit& unit :
             rowTiming(text, 1, permina::core::Encoding::Utf8).units) {
            started.push_back(unit.started);
        }
        EXPECT_EQ(started, permina::core::rowUnits(text, permina::core::Encoding::Utf8, 1).started);
    }
}

// Shift-JIS: a '[' that is a character's second byte starts no tag.
TEST(RowTiming, readsTagsOnCharactersOfTheRowsEncoding) {
    const std::string row = "[00:01:00]\x83[00:02:00]"; // 0x83 0x5B is one character
    EXPECT_FALSE(rowTiming(row, 1, permina::core::Encoding::ShiftJis).byUnit());
    EXPECT_TRUE(rowTiming(row, 1, permina::core::Encoding::Utf8).byUnit());
}

// Kept row by row: a row is read again once an edit touched it, and a shift's rows once it moved
// them; other rows keep their reading.
TEST(LyricTiming, readsARowAgainOnlyAfterAnEditTouchedIt) {
    permina::core::Sheet sheet =
        permina::core::Sheet::fromBytes("[00:01:00]a\r\n[00:02:00]b[00:02:50]\r\n[]c\r\n");
    LyricTiming timing;
    EXPECT_EQ(timing.row(sheet, 0, permina::core::Encoding::Utf8).start(), 1000);
    EXPECT_TRUE(timing.row(sheet, 1, permina::core::Encoding::Utf8).byUnit());
    EXPECT_FALSE(timing.row(sheet, 2, permina::core::Encoding::Utf8).timed());

    const Edit edit = Edit::replace(1, sheet.row(1), "[00:04:00]b");
    permina::core::makeEdit(sheet, edit);
    timing.rowsEdited(edit);
    EXPECT_FALSE(timing.row(sheet, 1, permina::core::Encoding::Utf8).byUnit());
    EXPECT_EQ(timing.row(sheet, 1, permina::core::Encoding::Utf8).start(), 4000);
    EXPECT_EQ(timing.row(sheet, 0, permina::core::Encoding::Utf8).start(), 1000);

    permina::core::Sheet other = permina::core::Sheet::fromBytes("[00:09:00]z\r\n");
    timing.rowsReplaced();
    EXPECT_EQ(timing.row(other, 0, permina::core::Encoding::Utf8).start(), 9000);
}

} // namespace
