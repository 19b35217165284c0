// Corrections of the tags keep every reading on the characters it was on.
#include "core/LyricDocument.h"

#include "ShiftJisText.h"
#include "core/LyricTiming.h"
#include "core/Ruby.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using permina::core::Encoding;
using permina::core::LyricDocument;
using permina::core::Sheet;

using permina::test::in;
using permina::test::sheetBytes;
constexpr const auto& kBoth = permina::test::kBothEncodings;

// What each row reads, whatever its times: "row:characters=reading", the reading's tags as
// their line writes them (relative to the occurrence).
std::vector<std::string> readings(const LyricDocument& document, bool withTags = true) {
    const auto& sheet = document.sheet();
    const Encoding encoding = document.encoding();
    // Gathered once for the whole sheet, since ruby lines stand in rows of their own and apply to
    // the other rows.
    const auto ruby = permina::core::sheetRuby(sheet, encoding);
    std::vector<std::string> found;
    for (std::size_t row = 0; row < sheet.count(); ++row) {
        // A ruby line can be bounded in time, so which reading a row gets depends on the row's own
        // times.
        const auto timing = permina::core::rowTiming(sheet.row(row), row, encoding);
        for (const auto& reading :
             permina::core::rowReadings(sheet.row(row), row, timing, ruby, encoding)) {
            std::string over(
                sheet.row(row).substr(reading.over.begin, reading.over.end - reading.over.begin));
            std::string plain;
            std::size_t from = 0;
            // Time tags between the characters are cut out, since a shift changes them and the
            // snapshots would then differ. With 夜[00:01:50]空 in UTF-8, the tag is at 3 and 10
            // bytes long: 夜 is copied, from becomes 13, and 空 follows after the loop.
            for (const auto& tag : permina::core::rowTags(over, 1, encoding)) {
                plain += over.substr(from, tag.offset - from);
                from = tag.offset + tag.length;
            }
            // Adds what follows the last tag, or the whole text when there was none.
            plain += over.substr(from);
            std::string text = std::to_string(row) + ":" + plain + "=" + reading.text;
            const auto line = permina::core::parseRubyLine(sheet.row(reading.line), encoding);
            for (const auto& tag : line->tags) {
                if (withTags) {
                    // The time is in milliseconds, so し[00:00:50]ま ends in "+500".
                    text +=
                        "/" + std::to_string(tag.at) + "+" + std::to_string(tag.time.milliseconds);
                }
            }
            found.push_back(text);
        }
    }
    return found;
}

// After each correction the same characters read the same (the tags of a row that Delete takes
// out of its reading aside), the ruby rows are as given, and undo gives the loaded bytes back.
TEST(RubyCorrections, keepEveryReadingOnItsCharactersAndUndoGivesTheBytesBack) {
    // In the first case row 1 moves from 3000 to 1500 ms, which the line's end of 2000 would now
    // take in. The end therefore drops to 1000, the time of row 0, which still reads かわせ because a
    // bound includes its own time.
    const struct {
        const char* name;
        std::vector<std::string> rows;
        // Returns true when the correction went as the case expects; for the ruby line that means
        // both calls were refused.
        std::function<bool(LyricDocument&)> correct;
        std::vector<std::string> after; // the whole sheet, UTF-8
        // Set where the correction strips the tags from the reading, so that only the characters
        // and the plain reading are compared.
        bool tagsOfResetRowGo = false;
    } cases[] = {
        {"aShiftIntoALinesTimesMovesItsEnd",
         {"[00:01:00]為替", "[00:03:00]為替", "", "@Ruby1=為替,かわせ,,[00:02:00]"},
         [](LyricDocument& d) { return d.shift(1, -1500).moved; },
         {"[00:01:00]為替", "[00:01:50]為替", "", "@Ruby1=為替,かわせ,,[00:01:00]"}},
        {"aShiftOfEveryOccurrenceOutOfItsTimes",
         {"[00:01:00]為替", "[00:03:00]為替", "", "@Ruby1=為替,かわせ,,[00:02:00]"},
         [](LyricDocument& d) { return d.shift(0, 1500).moved; },
         {"[00:02:50]為替", "[00:04:50]為替", "", "@Ruby1=為替,かわせ,,[00:02:50]"}},
        {"aShiftThatKeepsTheOccurrencesLeavesTheLine",
         {"[00:01:00]為替", "[00:03:00]為替", "", "@Ruby1=為替,かわせ,,[00:02:00]"},
         [](LyricDocument& d) { return d.shift(0, 500).moved; },
         {"[00:01:50]為替", "[00:03:50]為替", "", "@Ruby1=為替,かわせ,,[00:02:00]"}},
        {"aShiftMovesNoTagOfTheReading",
         {"[00:01:00]島[00:02:00]", "@Ruby1=島,し[00:00:50]ま"},
         [](LyricDocument& d) { return d.shift(0, 1000).moved; },
         {"[00:02:00]島[00:03:00]", "@Ruby1=島,し[00:00:50]ま"}},
        {"aNudgePastTheStartOfALine",
         {"[00:01:00]空", "[00:05:00]空", "@Ruby1=空,そら,[00:04:00]"},
         [](LyricDocument& d) { return d.nudge(0, 3500).moved; },
         {"[00:04:50]空", "[00:05:00]空", "@Ruby1=空,そら,[00:05:00]"}},
        {"aMarkerDraggedOutOfALine",
         {"[00:01:00]空", "[00:02:00]空", "@Ruby1=空,そら,,[00:01:50]"},
         [](LyricDocument& d) { return d.setTag(0, 0, 1800) != nullptr; },
         {"[00:01:80]空", "[00:02:00]空", "@Ruby1=空,そら,,[00:01:80]"}},
        {"deleteTakesOutTheRowsReadingTags",
         {"[00:01:00]島[00:02:00]", "@Ruby1=島,し[00:00:50]ま"},
         [](LyricDocument& d) { return d.reset(0); },
         {"[]島", "@Ruby1=島,しま"},
         true},
        {"aRubyLineIsNoRowToNudge",
         {"[00:01:00]島", "@Ruby1=島,し[00:00:50]ま,[00:00:10],[00:09:00]"},
         [](LyricDocument& d) { return !d.nudge(1, 100).moved && !d.reset(1); },
         {"[00:01:00]島", "@Ruby1=島,し[00:00:50]ま,[00:00:10],[00:09:00]"}},
    };
    for (const auto& c : cases) {
        for (const Encoding encoding : kBoth) {
            SCOPED_TRACE(std::string(c.name) + (encoding == Encoding::Utf8 ? " utf8" : " sjis"));
            const std::string loaded = sheetBytes(encoding, c.rows);
            LyricDocument document;
            document.replaceRows(Sheet::fromBytes(loaded), encoding);
            // Must be taken before the correction runs. It holds strings of its own, so later
            // edits to the sheet cannot change it.
            const auto before = readings(document, !c.tagsOfResetRowGo);
            // Stops the whole test, later cases included: if the correction did not go as
            // expected, the comparisons below would mean little.
            ASSERT_TRUE(c.correct(document));
            EXPECT_EQ(document.sheet().toBytes(), sheetBytes(encoding, c.after));
            // The bytes above show what was written; this shows that the rewritten bounds still
            // choose the same reading for every row.
            EXPECT_EQ(readings(document, !c.tagsOfResetRowGo), before);
            // Undoes until nothing is left, however many steps the correction took. Loading must
            // not count as a step, or this would go back past the loaded sheet.
            while (document.undo() != nullptr) {
            }
            EXPECT_EQ(document.sheet().toBytes(), loaded);
        }
    }
}

} // namespace
