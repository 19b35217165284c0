// The readings of the sheet's ruby lines as the rows' timing carries them.
#include "core/LyricTiming.h"

#include "ShiftJisText.h"
#include "core/EditRecord.h"
#include "core/Sheet.h"
#include "core/SungUnits.h"
#include "core/TagEdit.h"
#include "core/UnitTiming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using permina::core::Edit;
using permina::core::Encoding;
using permina::core::LyricTiming;
using permina::core::Reading;
using permina::core::Sheet;

using permina::test::in;
using permina::test::sheetBytes;
constexpr const auto& kBoth = permina::test::kBothEncodings;

// A reading as "the row's bytes under it=its text", each timed character after it as
// "/the reading before it:ms", then "#" and the row of its line.
std::string described(const Reading& reading, std::string_view row) {
    std::string text =
        std::string(row.substr(reading.over.begin, reading.over.end - reading.over.begin)) + "=" +
        reading.text;
    for (const Reading::Start& start : reading.starts) {
        text += "/" + reading.text.substr(0, start.at) + ":" + std::to_string(start.milliseconds);
    }
    return text + "#" + std::to_string(reading.line);
}

std::vector<std::string> readingsOf(LyricTiming& timing, const Sheet& sheet, std::size_t row,
                                    Encoding encoding) {
    std::vector<std::string> found;
    for (const Reading& reading : timing.row(sheet, row, encoding).readings) {
        found.push_back(described(reading, sheet.row(row)));
    }
    return found;
}

// Which rows each line reads over, and where its relative tags fall, in both encodings.
TEST(RubyReadings, placeEachLineOverTheOccurrencesItsTimesTakeIn) {
    const struct {
        const char* name;
        std::vector<std::string> rows;
        std::size_t row;
        std::vector<std::string> readings; // UTF-8
    } cases[] = {
        {"relativeTagsFromTheOccurrencesStart",
         {"[00:01:00]島[00:02:00]へ[00:03:00]", "@Ruby1=島,し[00:00:50]ま,,[00:02:00]"},
         0,
         {"島=しま/し:1500#1"}},
        {"lrcFormInTheReading",
         {"[00:01:00]島[00:02:00]", "@ruby1=島,し[00:00.50]ま"},
         0,
         {"島=しま/し:1500#1"}},
        {"overTheTagBetweenItsCharacters",
         {"[00:01:00]夜[00:01:30]空[00:02:00]", "@Ruby1=夜空,よぞら"},
         0,
         {"夜[00:01:30]空=よぞら#1"}},
        {"everyOccurrenceOfARow",
         {"[00:01:00]空と空", "", "@Ruby1=空,そら"},
         0,
         {"空=そら#2", "空=そら#2"}},
        {"notAfterItsEnd",
         {"[00:01:00]為替", "[00:03:00]為替", "@Ruby1=為替,かわせ,,[00:02:00]"},
         1,
         {}},
        {"withinItsEnd",
         {"[00:01:00]為替[00:01:50]", "[00:03:00]為替", "@Ruby1=為替,かわせ,,[00:02:00]"},
         0,
         {"為替=かわせ#2"}},
        {"aLaterEmptyLineTakesItAway",
         {"[00:01:00]為替", "[02:01:00]為替", "@Ruby1=為替,かわせ", "@Ruby2=為替,,[02:00:00]"},
         1,
         {}},
        {"untimedRowsTakeLinesWithoutTimes",
         {"[]夜空", "@Ruby1=夜空,よぞら"},
         0,
         {"夜空=よぞら#1"}},
        {"untimedRowsTakeNoLineWithTimes", {"[]夜空", "@Ruby1=夜空,よぞら,[00:00:00]"}, 0, {}},
        {"aReadingThatIsItsParentIsNone", {"[00:01:00]空", "@Ruby1=空,空"}, 0, {}},
        {"aFullWidthCommaIsText",
         {"[00:01:00]夜，空", "@Ruby1=夜，空,よぞら"},
         0,
         {"夜，空=よぞら#1"}},
        {"theRubyLineItselfHasNone", {"[00:01:00]空", "@Ruby1=空,そら"}, 1, {}},
        {"norAnyRowOfTheAtForm", {"@Title=空", "@Ruby1=空,そら"}, 0, {}},
        {"anUnreadableLineGivesNone", {"[00:01:00]空", "@Ruby1=空,そら,soon"}, 0, {}},
    };
    for (const auto& c : cases) {
        for (const Encoding encoding : kBoth) {
            SCOPED_TRACE(std::string(c.name) + (encoding == Encoding::Utf8 ? " utf8" : " sjis"));
            const Sheet sheet = Sheet::fromBytes(sheetBytes(encoding, c.rows));
            LyricTiming timing;
            std::vector<std::string> expected;
            expected.reserve(c.readings.size());
            for (const std::string& reading : c.readings) {
                expected.push_back(in(encoding, reading));
            }
            EXPECT_EQ(readingsOf(timing, sheet, c.row, encoding), expected);
        }
    }
}

// The readings follow the document's edits: of the ruby line, of the rows' times, and the
// shifts; an edit elsewhere changes none.
TEST(RubyReadings, followTheEditsOfTheSheet) {
    for (const Encoding encoding : kBoth) {
        SCOPED_TRACE(encoding == Encoding::Utf8 ? "utf8" : "sjis");
        Sheet sheet =
            Sheet::fromBytes(sheetBytes(encoding, {"[00:01:00]島[00:02:00]へ", "[00:05:00]島", "",
                                                   "@Ruby1=島,し[00:00:50]ま,,[00:03:00]"}));
        LyricTiming timing;
        const auto edited = [&](const Edit& edit) {
            permina::core::makeEdit(sheet, edit);
            timing.rowsEdited(edit);
        };
        ASSERT_EQ(readingsOf(timing, sheet, 0, encoding).size(), 1U);
        EXPECT_TRUE(readingsOf(timing, sheet, 1, encoding).empty());

        // The line's end moved past the second row: it reads over both.
        edited(Edit::replace(3, sheet.row(3), in(encoding, "@Ruby1=島,し[00:00:50]ま")));
        EXPECT_EQ(readingsOf(timing, sheet, 1, encoding),
                  std::vector<std::string>{in(encoding, "島=しま/し:5500#3")});

        // A nudge of a row moves the absolute times of its reading with it.
        edited(permina::core::nudgeTag(sheet, 1, 100, encoding).edit);
        EXPECT_EQ(readingsOf(timing, sheet, 1, encoding),
                  std::vector<std::string>{in(encoding, "島=しま/し:5600#3")});

        // A row that becomes a ruby line gives its readings at once.
        edited(Edit::replace(2, sheet.row(2), in(encoding, "@Ruby2=へ,え")));
        EXPECT_EQ(
            readingsOf(timing, sheet, 0, encoding),
            (std::vector<std::string>{in(encoding, "島=しま/し:1500#3"), in(encoding, "へ=え#2")}));
    }
}

// Inline ruby marks are never sung: they take no tag until they are converted to ruby lines.
TEST(RubyReadings, inlineMarksAreNoUnits) {
    for (const Encoding encoding : kBoth) {
        const std::string row = in(encoding, "[]｜夜空《よぞら》");
        std::vector<std::string> units;
        for (const auto& unit : permina::core::sungUnits(row, encoding)) {
            units.push_back(row.substr(unit.begin, unit.end - unit.begin));
        }
        std::vector<std::string> expected;
        for (const char* unit : {"夜", "空", "よ", "ぞ", "ら"}) {
            expected.push_back(in(encoding, unit));
        }
        EXPECT_EQ(units, expected);
    }
}

} // namespace

namespace {

// The check names ruby lines over nothing, readings timed past their parent and morae that go
// backwards, in row order with the other faults.
TEST(RubyCheck, findsLinesOverNothingTagsOutsideTheParentAndMoraeBackwards) {
    using permina::core::TagFault;
    using permina::core::TagProblem;
    for (const Encoding encoding : kBoth) {
        SCOPED_TRACE(encoding == Encoding::Utf8 ? "utf8" : "sjis");
        const Sheet sheet = Sheet::fromBytes(sheetBytes(
            encoding, {"[00:01:00]夜空[00:02:00]", "[00:03:00]島[00:03:50]", "[00:04:00]海", "",
                       "@Ruby1=夜空,よ[00:00:40]ぞ[00:00:70]ら", "@Ruby2=島,し[00:00:80]ま",
                       "@Ruby3=海,う[00:00:50]み", "@Ruby4=川,かわ", "@Ruby5=空,そ[00:00:90]ら"}));
        const std::vector<TagProblem> expected = {
            {1, TagFault::readingOutsideParent},
            {7, TagFault::rubyParentNowhere},
        };
        EXPECT_EQ(permina::core::checkTags(sheet, encoding), expected);

        const Sheet backwards = Sheet::fromBytes(sheetBytes(
            encoding, {"[00:01:00]夜空[00:02:00]", "@Ruby1=夜空,よ[00:00:70]ぞ[00:00:40]ら"}));
        EXPECT_EQ(permina::core::checkTags(backwards, encoding),
                  (std::vector<TagProblem>{{1, TagFault::moraeBackwards}}));
    }
}

} // namespace
