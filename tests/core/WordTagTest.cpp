// Word tags of enhanced LRC, "<mm:ss.xx>", inside a row of a tagged-text file: read, moved and
// exported as the tags in square brackets are, each keeping its own form.
#include "ShiftJisText.h"
#include "core/Export.h"
#include "core/LyricDocument.h"
#include "core/LyricTiming.h"
#include "core/TagEdit.h"
#include "core/UnitTiming.h"
#include "core/formats/ReadText.h"
#include "support/SheetRows.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace permina::core;
using permina::test::in;
using permina::test::kBothEncodings;
using permina::testing::rowsOf;
using Rows = std::vector<std::string>;

namespace {

const char* nameOf(Encoding encoding) {
    return encoding == Encoding::Utf8 ? "UTF-8" : "Shift-JIS";
}

Rows rowsIn(Encoding encoding, const Rows& rows) {
    Rows result;
    for (const std::string& row : rows) {
        result.push_back(in(encoding, row));
    }
    return result;
}

// What reads as a tag inside a row's text, in which form, and what stays text; a leading tag is
// never one in angle brackets.
TEST(WordTags, readOnlyWhereTheyHoldATimeAndWriteBackInTheirForm) {
    const struct {
        const char* text;
        std::optional<std::int32_t> milliseconds;
        TagForm form = TagForm::WordHundredths;
    } cases[] = {
        {"<00:43.10>く", 43100},
        {"<01:02.345>", 62345, TagForm::WordMilliseconds},
        {"<00:01:50>", 1500, TagForm::WordProgram},
        {"<100:00.00>", 6000000},
        {"[00:01.50]", 1500, TagForm::LrcHundredths},
        {"<0:01.00>", std::nullopt},
        {"<00:60.00>", std::nullopt},
        {"<00:01.5>", std::nullopt},
        {"<00:01.2345>", std::nullopt},
        {"<00:01.00]", std::nullopt},
        {"[00:01.00>", std::nullopt},
        {"<00:01.00", std::nullopt},
        {"<>", std::nullopt},
        {"<b>", std::nullopt},
        {"<35791:23.648>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<LeadingTag> tag = innerTagAt(c.text);
        ASSERT_EQ(tag.has_value(), c.milliseconds.has_value());
        if (tag) {
            EXPECT_EQ(tag->offset, 0U);
            EXPECT_EQ(tag->milliseconds, *c.milliseconds);
            EXPECT_EQ(tag->form, c.form);
            EXPECT_EQ(timeTag(tag->milliseconds, tag->form),
                      std::string_view(c.text).substr(0, tag->length));
        }
    }
    EXPECT_FALSE(leadingTag("<00:01.00>a", 1)) << "a row's leading tag is in square brackets";
    EXPECT_FALSE(rowTiming("<00:01.00>a", 1, Encoding::Utf8).timed());
}

// The pieces every reader of timing sees (the preview, the marks, the tag check through
// RowTiming; the exports through readTimedRow), in both encodings; text that only looks like a
// tag stays in its piece.
TEST(WordTags, startPiecesAndEndTheRowInBothReadings) {
    const struct {
        const char* name;
        std::string row;
        Rows pieces;
        std::vector<std::int32_t> starts;
        std::optional<std::int32_t> end;
    } cases[] = {
        {"wordTagsAfterASquareOne",
         "[00:42:72]さ<00:43.10>く<00:43.50>ら",
         {"さ", "く", "ら"},
         {42720, 43100, 43500},
         std::nullopt},
        {"mixedFormsAndAnEnd",
         "[00:01.00]あー<00:01.500>い[00:02:00]う<00:02:50>",
         {"あー", "い", "う"},
         {1000, 1500, 2000},
         2500},
        {"anEndBeforePunctuation",
         "[00:01:00]あ<00:01.50>い<00:02.00>。",
         {"あ", "い"},
         {1000, 1500},
         2000},
        {"textThatLooksLikeATag",
         "[00:01:00]a <b> <0:01.00> <00:01.00]c",
         {"a <b> <0:01.00> <00:01.00]c"},
         {1000},
         std::nullopt},
    };
    for (const Encoding encoding : kBothEncodings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + nameOf(encoding));
            const std::string row = in(encoding, c.row);
            const RowTiming timing = rowTiming(row, 1, encoding);
            ASSERT_EQ(timing.pieces.size(), c.pieces.size());
            for (std::size_t i = 0; i < c.pieces.size(); ++i) {
                const TextRange& text = timing.pieces[i].text;
                EXPECT_EQ(row.substr(text.begin, text.end - text.begin), in(encoding, c.pieces[i]));
                EXPECT_EQ(timing.pieces[i].start, c.starts[i]);
            }
            EXPECT_EQ(timing.end, c.end);
            EXPECT_EQ(timing.tags.size(), c.pieces.size() + (c.end ? 1 : 0));

            if (encoding == Encoding::Utf8) { // the exports read UTF-8
                TimedRow timed;
                ASSERT_TRUE(readTimedRow(row, timed));
                ASSERT_EQ(timed.pieces.size(), c.pieces.size());
                for (std::size_t i = 0; i < c.pieces.size(); ++i) {
                    EXPECT_EQ(timed.pieces[i].text, c.pieces[i]);
                    EXPECT_EQ(timed.pieces[i].start, c.starts[i]);
                }
                EXPECT_EQ(timed.end, c.end ? std::optional<std::int64_t>(*c.end) : std::nullopt);
            }
        }
    }
}

// A nudge, Delete and the unit cursor's move (setTag) take the word tags with the rest, each in
// its own form: hundredths by whole hundredths, milliseconds exactly; undo gives the bytes back.
TEST(WordTags, nudgeResetAndTheUnitCursorKeepEachTagsForm) {
    const std::string row = "[00:42:72]さー<00:43.10>く<00:43.505>ら<00:44:00>";
    const struct {
        const char* name;
        std::function<bool(LyricDocument&)> command;
        std::string after;
    } cases[] = {
        {"nudgeLater", [](LyricDocument& d) { return d.nudge(1, 10).moved; },
         "[00:42:73]さー<00:43.11>く<00:43.515>ら<00:44:01>"},
        {"nudgeEarlier", [](LyricDocument& d) { return d.nudge(1, -15).moved; },
         "[00:42:70]さー<00:43.08>く<00:43.490>ら<00:43:98>"},
        {"nudgeIntoThreeDigitMinutes",
         [](LyricDocument& d) { return d.nudge(1, 99 * 60000).moved; },
         "[99:42:72]さー<99:43.10>く<99:43.505>ら<99:44:00>"},
        {"reset", [](LyricDocument& d) { return d.reset(1); }, "[]さーくら"},
        {"unitCursorLater", [](LyricDocument& d) { return d.setTag(1, 1, 43110) != nullptr; },
         "[00:42:72]さー<00:43.11>く<00:43.505>ら<00:44:00>"},
        {"unitCursorMilliseconds",
         [](LyricDocument& d) { return d.setTag(1, 2, 43506) != nullptr; },
         "[00:42:72]さー<00:43.10>く<00:43.506>ら<00:44:00>"},
    };
    for (const Encoding encoding : kBothEncodings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + nameOf(encoding));
            const std::string file = in(encoding, "title\r\n" + row + "\r\n");
            LyricDocument document;
            document.replaceRows(Sheet::fromBytes(file), encoding);
            ASSERT_TRUE(c.command(document));
            EXPECT_EQ(rowsOf(document.sheet()), rowsIn(encoding, {"title", c.after}));
            ASSERT_NE(document.undo(), nullptr);
            EXPECT_EQ(document.sheet().toBytes(), file);
        }
    }
}

// A row's word tag as it reads after a shift by `delta`, in each form.
std::string wordRow(std::int32_t base, std::int32_t delta) {
    const auto at = [&](std::int32_t ms, TagForm form) {
        return timeTag(
            movedTime(ms, inMilliseconds(form) ? delta : hundredthsDelta(delta)).milliseconds,
            form);
    };
    return at(base, TagForm::Program) + "あ" + at(base + 300, TagForm::WordHundredths) + "い" +
           at(base + 505, TagForm::WordMilliseconds) + "う" + at(base + 800, TagForm::WordProgram);
}

std::string commonRow(std::int32_t base, std::int32_t delta) {
    return timeTag(movedTime(base, hundredthsDelta(delta)).milliseconds) + "x";
}

// A shift over many rows, most of them the common rows it rewrites together, some holding word
// tags (which it must not take for common rows) or a '<' that is no tag: every tag moves, each
// in its form, both ways; undo and redo give the bytes of either side.
TEST(WordTags, aShiftOverManyRowsMovesEveryWordTagBothWays) {
    constexpr std::int32_t kRows = 600;
    const auto sheetOf = [&](std::int32_t delta) {
        Rows rows{"title"};
        for (std::int32_t i = 1; i < kRows; ++i) {
            const std::int32_t base = 60000 + i * 1000;
            rows.push_back(i % 97 == 0   ? wordRow(base, delta)
                           : i % 89 == 0 ? commonRow(base, delta) + " <b>"
                                         : commonRow(base, delta));
        }
        return rows;
    };
    for (const Encoding encoding : kBothEncodings) {
        for (const std::int32_t delta : {1230, -1235, -120000}) {
            SCOPED_TRACE(std::string(nameOf(encoding)) + " " + std::to_string(delta));
            std::string file;
            for (const std::string& row : rowsIn(encoding, sheetOf(0))) {
                file += row + "\r\n";
            }
            LyricDocument document;
            document.replaceRows(Sheet::fromBytes(file), encoding);
            const LyricDocument::Moved moved = document.shift(1, delta);
            EXPECT_TRUE(moved.moved);
            EXPECT_EQ(moved.clamped, delta == -120000);
            const Rows shifted = rowsOf(document.sheet());
            EXPECT_EQ(shifted, rowsIn(encoding, sheetOf(delta)));
            ASSERT_NE(document.undo(), nullptr);
            EXPECT_TRUE(document.sheet().toBytes() == file);
            ASSERT_NE(document.redo(), nullptr);
            EXPECT_EQ(rowsOf(document.sheet()), shifted);
        }
    }
}

// In the per-character mode a word tag is a unit's start, or with a space after it an end, as a
// tag in square brackets is: the next tap lands after it, and no end goes right before one.
TEST(WordTags, startAndEndUnitsForTheTaps) {
    for (const Encoding encoding : kBothEncodings) {
        SCOPED_TRACE(nameOf(encoding));
        EXPECT_EQ(rowUnits(in(encoding, "[00:01:00]あ<00:01.50>いう"), encoding, 1).started,
                  (std::vector<bool>{true, true, false}));
        EXPECT_EQ(rowUnits(in(encoding, "[00:01:00]あ<00:01.50>　いう"), encoding, 1).started,
                  (std::vector<bool>{true, false, false}));
        const Sheet paused = Sheet::fromBytes(in(encoding, "[00:01:00]あ<00:01.50>　いう\r\n"));
        EXPECT_FALSE(endLastUnit(paused, 0, timeTag(1400), encoding))
            << "a word tag already ends the unit";

        const std::string file = in(encoding, "[00:01:00]あ<00:01.50>いう\r\n");
        LyricDocument document;
        document.replaceRows(Sheet::fromBytes(file), encoding);
        document.tapUnit(timeTag(2000), 0);
        EXPECT_EQ(document.row(0), in(encoding, "[00:01:00]あ<00:01.50>い[00:02:00]う"));
        ASSERT_NE(document.endUnit(timeTag(2500)), nullptr);
        EXPECT_EQ(document.row(0), in(encoding, "[00:01:00]あ<00:01.50>い[00:02:00]う[00:02:50]"));
        EXPECT_EQ(rowTiming(document.row(0), 0, encoding).end, 2500);
        while (document.undo() != nullptr) {
        }
        EXPECT_EQ(document.sheet().toBytes(), file);
    }
}

// Every export reads a row with word tags as it reads the same row with tags in square brackets.
TEST(WordTags, everyExportTakesThemAsUnitTags) {
    const Rows words = {"[ti:Song]", "[00:42:72]さ<00:43.10>く<00:43.505>ら<00:44:00>",
                        "[00:45.00]a <b> c"};
    const Rows squares = {"[ti:Song]", "[00:42:72]さ[00:43.10]く[00:43.505]ら[00:44:00]",
                          "[00:45.00]a <b> c"};
    for (const ExportFormat format :
         {ExportFormat::lrc, ExportFormat::enhancedLrc, ExportFormat::ass, ExportFormat::srt,
          ExportFormat::webVtt, ExportFormat::ttml, ExportFormat::assKaraoke}) {
        SCOPED_TRACE(static_cast<int>(format));
        EXPECT_EQ(exportLyrics(format, words, {}, {}), exportLyrics(format, squares, {}, {}));
    }
    const std::string lrc = exportLyrics(ExportFormat::enhancedLrc, words, {}, {});
    EXPECT_NE(lrc.find("[00:42.72]<00:42.72>さ<00:43.10>く<00:43.50>ら<00:44.00>"),
              std::string::npos)
        << lrc;
}

// Text a reader takes from a file keeps a '<' that would begin a word tag text, as it keeps a '['.
TEST(WordTags, readersKeepTextThatLooksLikeOneText) {
    const struct {
        const char* text;
        const char* row;
    } cases[] = {
        {"a <00:01.00>b", "a <\xE2\x81\xA0"
                          "00:01.00>b"},
        {"<01:02.345>", "<\xE2\x81\xA0"
                        "01:02.345>"},
        {"<00:01:00> [00:01.00]", "<\xE2\x81\xA0"
                                  "00:01:00> [\xE2\x81\xA0"
                                  "00:01.00]"},
        {"<b> <0:01.00> <00:01.00] a<b", "<b> <0:01.00> <00:01.00] a<b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        formats::appendLyricText(out, c.text);
        EXPECT_EQ(out, c.row);
        const RowTiming timing = rowTiming("[00:01:00]" + out, 1, Encoding::Utf8);
        EXPECT_EQ(timing.tags.size(), 1U) << "no tag but the leading one";
    }
}

} // namespace
