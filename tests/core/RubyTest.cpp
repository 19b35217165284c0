/*
 * Checks ruby lines through their whole round: rows are parsed into `RubyLine` values, written
 * back as rows, placed over the lyric characters their times take in, built from wanted readings,
 * and turned into an edit of a sheet. The expectations are written once in UTF-8, and helpers turn
 * them into the bytes of the encoding under test, so byte offsets have to be worked out after that
 * conversion. `timed` makes the stripped text and sung units that placement works on, and `placed`
 * reports its results by character. The tests share constants and helpers but no changing state,
 * so they can run in any order.
 */
#include "core/Ruby.h"

#include "ShiftJisText.h"
#include "core/Kana.h"
#include "core/TagEdit.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using permina::core::coversTimes;
using permina::core::Encoding;
using permina::core::isRubyLine;
using permina::core::LyricRowText;
using permina::core::nextRubyNumber;
using permina::core::occurrencesOf;
using permina::core::parseRubyLine;
using permina::core::placeRuby;
using permina::core::RubyLine;
using permina::core::rubyLinesFor;
using permina::core::RubyOccurrence;
using permina::core::RubyTag;
using permina::core::RubyTime;
using permina::core::SungSpan;
using permina::core::TagForm;
using permina::core::WantedReading;
using permina::core::writeRubyLine;
using permina::test::shiftJis;

namespace {

// The text in the encoding a case runs in.
std::string in(Encoding encoding, const std::string& utf8) {
    // Test literals are UTF-8, so only the Shift-JIS run converts. Offsets and lengths must be
    // taken from the result: し is 3 bytes in UTF-8 and 2 in Shift-JIS.
    return encoding == Encoding::Utf8 ? utf8 : shiftJis(utf8);
}

// Running a case under both catches code that assumes a width per character, since a kana or kanji
// here takes 3 bytes in one encoding and 2 in the other.
constexpr Encoding kBoth[] = {Encoding::Utf8, Encoding::ShiftJis};

// A tag inside a reading, written as the part of the reading before it.
struct TagAfter {
    // The part of the reading before the tag, in UTF-8. Its converted length becomes the tag's
    // offset, which is why no number is stored here. An empty string puts the tag before the first
    // character.
    std::string before;
    std::int32_t milliseconds;
    TagForm form = TagForm::Program;
};

// The cases fill this by position, so the order of the fields must stay as it is.
struct Expected {
    std::string parent;
    std::string reading;
    std::vector<TagAfter> tags;
    // Both times are in milliseconds, and empty when the row leaves the field out. [01:24:77]
    // counts hundredths after the second colon: 60000 + 24000 + 770 = 84770.
    std::optional<std::int32_t> start;
    std::optional<std::int32_t> end;
};

// Builds the line a case expects, in the bytes of one encoding. `timeForm` is for the start and
// end only; each tag inside the reading brings its own form.
RubyLine lineIn(Encoding encoding, const Expected& e, TagForm timeForm = TagForm::Program) {
    RubyLine line{in(encoding, e.parent), in(encoding, e.reading), {}, {}, {}};
    for (const TagAfter& tag : e.tags) {
        // The offset counts bytes of the reading without its tags. For よぞ before ら it is 6 in
        // UTF-8 and 4 in Shift-JIS.
        line.tags.push_back({in(encoding, tag.before).size(), {tag.milliseconds, tag.form}});
    }
    if (e.start) {
        line.start = RubyTime{*e.start, timeForm};
    }
    if (e.end) {
        line.end = RubyTime{*e.end, timeForm};
    }
    return line;
}

struct ParseCase {
    const char* name;
    std::string row;
    std::optional<Expected> line; // nothing: not a readable ruby line
    // Must match the form in which the row writes its start and end, as in the LRC case with
    // [00:10.00], or the comparison is made with another form than the row's.
    TagForm timeForm = TagForm::Program;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of the
// raw bytes of the struct, so it has to stay in the namespace of its type.
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.name;
}

class RubyLineParse : public testing::TestWithParam<ParseCase> {};

// A row that cannot be read must give nothing at all, not a line with some fields filled: a fifth
// field or a start that is no tag rejects the whole row. Empty fields at the end are no fault, so
// "かえ,," equals a line without times.
TEST_P(RubyLineParse, readsTheFieldsInBothEncodings) {
    const ParseCase& c = GetParam();
    for (const Encoding encoding : kBoth) {
        SCOPED_TRACE(encoding == Encoding::Utf8 ? "UTF-8" : "Shift-JIS");
        const auto parsed = parseRubyLine(in(encoding, c.row), encoding);
        if (!c.line) {
            EXPECT_FALSE(parsed.has_value());
            // Goes on to the other encoding, as there is no line to compare.
            continue;
        }
        // Leaves the test when nothing was parsed, so the dereference below never meets an empty
        // optional.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, lineIn(encoding, *c.line, c.timeForm));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, RubyLineParse,
    testing::Values(
        ParseCase{"startAndEnd", "@Ruby1=帰,かえ,[00:53:19],[01:24:77]", Expected{"帰", "かえ", {}, 53190, 84770}},
        ParseCase{"startOnly", "@Ruby1=帰,かえ,[01:24:77]", Expected{"帰", "かえ", {}, 84770, {}}},
        ParseCase{"endOnly", "@Ruby1=帰,かえ,,[01:24:77]", Expected{"帰", "かえ", {}, {}, 84770}},
        ParseCase{"readingOnly", "@Ruby12=帰,かえ", Expected{"帰", "かえ", {}, {}, {}}},
        ParseCase{"parentOnly", "@Ruby2=夜空", Expected{"夜空", "", {}, {}, {}}},
        ParseCase{"emptyReadingFromATime", "@Ruby3=為替,,[02:00:00]", Expected{"為替", "", {}, 120000, {}}},
        ParseCase{"emptyTrailingFields", "@Ruby1=帰,かえ,,", Expected{"帰", "かえ", {}, {}, {}}},
        ParseCase{"anyCase", "@rUBY7=島,しま", Expected{"島", "しま", {}, {}, {}}},
        ParseCase{"tagInTheReading", "@Ruby1=島,し[00:00:50]ま,,[00:02:00]", Expected{"島", "しま", {{"し", 500}}, {}, 2000}},
        ParseCase{"lrcTagsInTheReading", "@Ruby1=夜空,[00:00.00]よ[00:00.40]ぞ[00:00.75]ら,[00:10.00]",
                  Expected{"夜空", "よぞら", {{"", 0, TagForm::LrcHundredths}, {"よ", 400, TagForm::LrcHundredths}, {"よぞ", 750, TagForm::LrcHundredths}}, 10000, {}},
                  TagForm::LrcHundredths},
        ParseCase{"fullWidthCommasAreText", "@Ruby1=一，二,いち、に，", Expected{"一，二", "いち、に，", {}, {}, {}}},
        ParseCase{"prolongedMarkInTheReading", "@Ruby1=拉麺,らーめん[00:01:00]", Expected{"拉麺", "らーめん", {{"らーめん", 1000}}, {}, {}}},
        ParseCase{"spacesAroundTimes", "@Ruby1=帰,かえ, [00:01:00] ", Expected{"帰", "かえ", {}, 1000, {}}},
        ParseCase{"noEqualsSign", "@Ruby1 帰,かえ", std::nullopt},
        ParseCase{"noNumber", "@Ruby=帰,かえ", std::nullopt},
        ParseCase{"emptyParent", "@Ruby1=,かえ", std::nullopt},
        ParseCase{"startNotATag", "@Ruby1=帰,かえ,soon", std::nullopt},
        ParseCase{"aFifthField", "@Ruby1=帰,かえ,,[00:01:00],x", std::nullopt},
        ParseCase{"otherMetadata", "@Title=帰り道", std::nullopt},
        ParseCase{"aLyricRow", "[00:17:97]帰[00:18:37]り[00:18:55]道", std::nullopt}),
    [](const testing::TestParamInfo<ParseCase>& param) { return std::string(param.param.name); });
// clang-format on

TEST(RubyLineParse, knowsARubyLineByItsMarkAndNumber) {
    EXPECT_TRUE(isRubyLine("@Ruby1=帰,かえ"));
    // Being a ruby line asks for less than being a readable one: the mark in any case and a number
    // are enough, without "=" or fields. `parseRubyLine` turns down some rows that pass here, such
    // as one whose start is no tag.
    EXPECT_TRUE(isRubyLine("@RUBY10"));
    // EF BB BF is the UTF-8 byte order mark. It may stand before the "@", unlike the space in the
    // row refused below.
    EXPECT_TRUE(isRubyLine("\xEF\xBB\xBF@Ruby1=a,b", 0)); // after the first row's mark
    EXPECT_FALSE(isRubyLine("@Ruby"));
    EXPECT_FALSE(isRubyLine("@Rubyx=帰,かえ"));
    EXPECT_FALSE(isRubyLine(" @Ruby1=帰,かえ"));
    EXPECT_FALSE(isRubyLine(""));
}

// A Shift-JIS character whose second byte is ',' cannot be: but one whose second byte is '['
// can (ー is 81 5B), and it is no tag even before digits.
TEST(RubyLineParse, aShiftJisSecondByteIsNoTag) {
    // Read byte by byte, the second byte of ー and the digits after it would look like the tag
    // [00:01:00]. The literal is in two parts because a hex escape takes every hex digit that
    // follows, so \x5B directly before 00 would be read as one longer escape.
    const std::string row = "@Ruby1=\x88\xEA,\x82\xA2\x81\x5B"
                            "00:01:00]";
    const auto line = parseRubyLine(row, Encoding::ShiftJis);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->reading, "\x82\xA2\x81\x5B"
                             "00:01:00]");
    // The digits and the closing bracket stay in the reading as text; a tag found here would have
    // cut ー in half.
    EXPECT_TRUE(line->tags.empty());
}

struct WriteCase {
    const char* name;
    Expected line;
    // The number is handed to the writer separately, since a `RubyLine` does not hold one. That is
    // why the line read back can equal the first whatever its number.
    std::uint32_t number;
    std::string row;
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

class RubyLineWrite : public testing::TestWithParam<WriteCase> {};

// Written, and read back to the same line, in both encodings.
TEST_P(RubyLineWrite, leavesEmptyFieldsAtTheEndOut) {
    const WriteCase& c = GetParam();
    for (const Encoding encoding : kBoth) {
        SCOPED_TRACE(encoding == Encoding::Utf8 ? "UTF-8" : "Shift-JIS");
        const RubyLine line = lineIn(encoding, c.line);
        // The writer takes no encoding: the parent and reading are already bytes of the right one,
        // and what it adds around them is ASCII.
        const std::string row = writeRubyLine(line, c.number);
        EXPECT_EQ(row, in(encoding, c.row));
        // Compares an optional with a line, so a row that cannot be read back fails here too. The
        // tag offsets must survive the trip: in tagsWhereTheyStand the tags are written between
        // the characters and then taken out again.
        EXPECT_EQ(parseRubyLine(row, encoding), line);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lines, RubyLineWrite,
    testing::Values(
        WriteCase{"allFields", {"帰", "かえ", {}, 53190, 84770}, 1, "@Ruby1=帰,かえ,[00:53:19],[01:24:77]"},
        WriteCase{"startOnly", {"帰", "かえ", {}, 84770, {}}, 2, "@Ruby2=帰,かえ,[01:24:77]"},
        WriteCase{"endOnly", {"帰", "かえ", {}, {}, 84770}, 3, "@Ruby3=帰,かえ,,[01:24:77]"},
        WriteCase{"readingOnly", {"帰", "かえ", {}, {}, {}}, 4, "@Ruby4=帰,かえ"},
        WriteCase{"noReading", {"為替", "", {}, 120000, {}}, 5, "@Ruby5=為替,,[02:00:00]"},
        WriteCase{"tagsWhereTheyStand", {"夜空", "よぞら", {{"よ", 400}, {"よぞ", 750}}, {}, {}}, 6, "@Ruby6=夜空,よ[00:00:40]ぞ[00:00:75]ら"}),
    [](const testing::TestParamInfo<WriteCase>& param) { return std::string(param.param.name); });
// clang-format on

TEST(RubyLineWrite, keepsTheFormOfEachTime) {
    // One line mixes two forms, so a writer with a single form for the whole row would fail. The
    // tag at offset 1 stands after "b" and has three digits after the point, the start only two.
    RubyLine line{"a",
                  "b",
                  {{1, {500, TagForm::LrcMilliseconds}}},
                  RubyTime{1000, TagForm::LrcHundredths},
                  {}};
    EXPECT_EQ(writeRubyLine(line, 1), "@Ruby1=a,b[00:00.500],[00:01.00]");
}

TEST(RubyLineWrite, numbersOnFromTheLargestKept) {
    const std::vector<std::string_view> none;
    EXPECT_EQ(nextRubyNumber(none), 1u);
    // The largest number is neither first nor last, and its mark is in small letters, so the
    // result 8 needs a maximum over all rows and a match in any case. The lyric row adds nothing.
    const std::vector<std::string_view> kept = {"@Ruby2=a,b", "[00:01:00]x", "@ruby7=c,d",
                                                "@Ruby3"};
    EXPECT_EQ(nextRubyNumber(kept), 8u);
}

// A tagged row as the timing model gives it: the text without tags, and each character between
// two tags as a unit from the first to the second.
struct Timed {
    // The text without its tags. The offsets in `units` count bytes of this string, not of the
    // tagged row.
    std::string text;
    std::vector<SungSpan> units;
    LyricRowText row() const { return {text, units}; }
};

// Copies the text between tags and times each piece by the tags on either side.
// "[00:01:00]夜[00:01:50]空[00:02:00]" in UTF-8 becomes 夜空 with the units 0-3 at 1000-1500 ms and
// 3-6 at 1500-2000 ms. A piece of several characters would be one unit.
Timed timed(const std::string& row, Encoding encoding) {
    Timed result;
    const auto tags = permina::core::rowTags(row, 1, encoding);
    std::size_t from = 0;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const std::size_t begin = result.text.size();
        result.text += row.substr(from, tags[i].offset - from);
        // Text before the first tag has no start and two tags side by side have nothing between
        // them, so neither makes a unit.
        if (i > 0 && result.text.size() > begin) {
            result.units.push_back(
                {begin, result.text.size(), tags[i - 1].milliseconds, tags[i].milliseconds});
        }
        from = tags[i].offset + tags[i].length;
    }
    // Text after the last tag is kept without a unit, as it has no end. A row without tags comes
    // out whole and untimed by this line alone.
    result.text += row.substr(from);
    return result;
}

// Rows that do not parse are skipped, so an index into the result counts readable ruby lines and
// not rows of the sheet.
std::vector<RubyLine> rubyLines(const std::vector<std::string>& rows, Encoding encoding) {
    std::vector<RubyLine> lines;
    for (const std::string& row : rows) {
        if (auto line = parseRubyLine(in(encoding, row), encoding)) {
            lines.push_back(std::move(*line));
        }
    }
    return lines;
}

// The reading over each occurrence placed: "row:character:reading", counting characters.
std::vector<std::string> placed(const std::vector<std::string>& rows, Encoding encoding) {
    std::vector<Timed> sheet;
    sheet.reserve(rows.size());
    for (const std::string& row : rows) {
        // Ruby and metadata rows go in as well, which keeps `occurrence.row` equal to the index in
        // `rows`. Placement itself has to pass over them, though 島 also stands in "@Ruby1=島,しま".
        sheet.push_back(timed(in(encoding, row), encoding));
    }
    std::vector<LyricRowText> timedRows;
    timedRows.reserve(sheet.size());
    for (const Timed& row : sheet) {
        timedRows.push_back(row.row());
    }
    const auto lines = rubyLines(rows, encoding);
    std::vector<std::string> result;
    for (const auto& placement : placeRuby(lines, timedRows, encoding)) {
        const std::string_view text = sheet[placement.occurrence.row].text;
        std::size_t character = 0;
        // Turns the byte offset into a count of characters, so that one expected string serves
        // both encodings: the second 島 begins at byte 3 or 2 but is character 1 in each. It steps
        // from the start of the row because the second byte of a Shift-JIS character cannot be
        // told from a character by itself.
        for (std::size_t at = 0; at < placement.occurrence.begin; ++character) {
            at += permina::core::characterLength(text, at, encoding);
        }
        // Only the text is reported, not the tags within it; the lines of tagsInTheReadings differ
        // in their tags and yet all show しま.
        std::string reading = lines[placement.line].reading;
        result.push_back(std::to_string(placement.occurrence.row) + ":" +
                         std::to_string(character) + ":" + reading);
    }
    return result;
}

struct CoverCase {
    const char* name;
    std::vector<std::string> rows;   // lyric rows and ruby lines, as in a file
    std::vector<std::string> placed; // row:character:reading (reading in UTF-8)
};

void PrintTo(const CoverCase& c, std::ostream* out) {
    *out << c.name;
}

class RubyCover : public testing::TestWithParam<CoverCase> {};

// Where lines meet, the later one holds: 夜空 takes over from 空, and an empty reading clears what an
// earlier line gave. In anEmptyReadingTakesTheReadingAway the 為替 at 1 s keeps かわせ, while the one
// at 121 s also falls under the second line, from 120 s on, and ends with none.
TEST_P(RubyCover, placesEachReadingOverTheOccurrencesItsTimesTakeIn) {
    const CoverCase& c = GetParam();
    for (const Encoding encoding : kBoth) {
        SCOPED_TRACE(encoding == Encoding::Utf8 ? "UTF-8" : "Shift-JIS");
        std::vector<std::string> expected;
        for (const std::string& entry : c.placed) {
            // The part up to the last colon is ASCII and is kept as it is; only the reading is
            // converted. This relies on no expected reading holding a colon.
            const std::size_t colon = entry.rfind(':');
            expected.push_back(entry.substr(0, colon + 1) + in(encoding, entry.substr(colon + 1)));
        }
        EXPECT_EQ(placed(c.rows, encoding), expected);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sheets, RubyCover,
    testing::Values(
        CoverCase{"threeReadingsByTime",
                  {"[00:01:00]島[00:02:00]島[00:03:00]島[00:04:00]",
                   "@Ruby1=島,しま,,[00:02:00]", "@Ruby2=島,じま,[00:02:00],[00:03:00]", "@Ruby3=島,とう,[00:03:00]"},
                  {"0:0:しま", "0:1:じま", "0:2:とう"}},
        CoverCase{"tagsInTheReadings",
                  {"[00:01:00]島[00:02:00]島[00:03:00]島[00:04:00]",
                   "@Ruby1=島,し[00:00:40]ま,,[00:02:00]", "@Ruby2=島,し[00:00:50]ま,[00:02:00],[00:03:00]", "@Ruby3=島,し[00:00:60]ま,[00:03:00]"},
                  {"0:0:しま", "0:1:しま", "0:2:しま"}},
        CoverCase{"rowsWithoutTimesTakeLinesWithoutTimes",
                  {"カラオケ", "@Ruby1=カ,か", "@Ruby2=ラ,ら", "@Ruby3=オ,お", "@Ruby4=ケ,け"},
                  {"0:0:か", "0:1:ら", "0:2:お", "0:3:け"}},
        CoverCase{"readingsOverOtherRows",
                  {"[00:01:00]島[00:02:00]", "[00:03:00]島[00:04:00]", "[00:05:00]島[00:06:00]",
                   "@Ruby1=島,しま,,[00:02:00]", "@Ruby2=島,じま,[00:03:00],[00:04:00]", "@Ruby3=島,とう,[00:05:00]"},
                  {"0:0:しま", "1:0:じま", "2:0:とう"}},
        CoverCase{"aReadingEqualToItsParentIsNone", {"[00:01:00]島[00:02:00]", "@Ruby1=島,島"}, {}},
        CoverCase{"aTimedLineLeavesUntimedRows", {"島", "@Ruby1=島,しま,[00:00:00]"}, {}},
        CoverCase{"anEmptyReadingTakesTheReadingAway",
                  {"[00:01:00]為[00:01:50]替[00:02:00]", "[02:01:00]為[02:01:50]替[02:02:00]",
                   "@Ruby1=為替,かわせ", "@Ruby2=為替,,[02:00:00]"},
                  {"0:0:かわせ"}},
        CoverCase{"theLaterLineHoldsSharedCharacters",
                  {"[00:01:00]夜[00:01:50]空[00:02:00]", "@Ruby1=空,そら", "@Ruby2=夜空,よぞら"},
                  {"0:0:よぞら"}},
        CoverCase{"metadataRowsHoldNoOccurrence", {"@Title=島", "[00:01:00]島[00:02:00]", "@Ruby1=島,しま"},
                  {"1:0:しま"}}),
    [](const testing::TestParamInfo<CoverCase>& param) { return std::string(param.param.name); });
// clang-format on

// 院 is 89 40 and 蘭 is 97 9F in Shift-JIS; "@" (40) cannot start a parent inside 院.
TEST(RubyCover, aParentNeverBeginsInsideACharacter) {
    // A plain byte search for 40 97 would match at offset 1, across the second byte of 院 and the
    // first of 蘭.
    const std::string text = "\x89\x40\x97\x9F"; // 院蘭
    const std::vector<LyricRowText> rows = {{text, {}}};
    EXPECT_TRUE(occurrencesOf("\x40\x97", rows, Encoding::ShiftJis).empty());
    EXPECT_EQ(occurrencesOf("\x97\x9F", rows, Encoding::ShiftJis).size(), 1u);
    // Under UTF-8 the byte 40 is a character by itself, so the same search matches. The encoding
    // passed in decides where characters begin.
    EXPECT_EQ(occurrencesOf("\x40\x97", rows, Encoding::Utf8).size(), 1u); // bytes of no UTF-8 text
}

TEST(RubyCover, anOccurrenceIsSungFromItsFirstUnitToItsLast) {
    // Gives 夜 the unit 1000-1400 and 空 the unit 1400-2000. を follows the last tag and has none, so
    // the occurrence ends with the last unit it does have.
    const Timed row = timed("[00:01:00]夜[00:01:40]空[00:02:00]を", Encoding::Utf8);
    const std::vector<LyricRowText> rows = {row.row()};
    const auto found = occurrencesOf("夜空を", rows, Encoding::Utf8);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].start, 1000);
    EXPECT_EQ(found[0].finish, 2000); // を is not timed
    const RubyOccurrence untimed{0, 0, 3, std::nullopt, std::nullopt};
    EXPECT_TRUE(coversTimes(RubyLine{"夜", "よ", {}, {}, {}}, untimed));
    // A single bound is enough to leave out untimed characters, even an end with no start: there
    // is no time to hold against it.
    EXPECT_FALSE(coversTimes(RubyLine{"夜", "よ", {}, {}, RubyTime{5000}}, untimed));
}

// Occurrences of 島 at 1-2, 2-3, 3-4, 4-5 s.
std::vector<WantedReading>
islands(const std::vector<std::pair<std::string, std::vector<RubyTag>>>& readings) {
    std::vector<WantedReading> wanted;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const auto start = static_cast<std::int32_t>(1000 * (i + 1));
        // The offsets step by 3, the length of 島 in UTF-8, so these occurrences fit UTF-8 cases
        // only. For i = 1 the bytes are 3-6 and the times 2000-3000.
        wanted.push_back({RubyOccurrence{0, 3 * i, 3 * i + 3, start, start + 1000},
                          readings[i].first, readings[i].second});
    }
    return wanted;
}

// Numbers the rows from 1 in the order given. No lines and a refusal both come out as an empty
// list, so a test that expects no rows has to check `has_value` first.
std::vector<std::string> written(const std::optional<std::vector<RubyLine>>& lines) {
    std::vector<std::string> rows;
    if (lines) {
        std::uint32_t number = 1;
        for (const RubyLine& line : *lines) {
            rows.push_back(writeRubyLine(line, number++));
        }
    }
    return rows;
}

struct LinesCase {
    const char* name;
    // An empty reading, or one equal to 島, asks for no ruby over that occurrence, even when it
    // comes with tags.
    std::vector<std::pair<std::string, std::vector<RubyTag>>> readings; // over 島 at 1, 2, 3, 4 s
    std::vector<std::string> rows;
};

void PrintTo(const LinesCase& c, std::ostream* out) {
    *out << c.name;
}

class RubyLinesFor : public testing::TestWithParam<LinesCase> {};

// A run of equal readings becomes one line, and its times are written only where another run
// borders it. With tags at 400, 500, 500, 400 the middle line runs from 2 s to 4 s, and the last
// run gets its own line although it equals the first. An occurrence without a reading leaves a
// gap: the line before ends at 2 s and the next begins at 3 s.
TEST_P(RubyLinesFor, mergesOccurrencesThatFollowWithTheSameReading) {
    const LinesCase& c = GetParam();
    const auto wanted = islands(c.readings);
    const auto lines = rubyLinesFor("島", wanted);
    // Tells an empty list of lines, which is right for noneAnywhere, from a refusal.
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(written(lines), c.rows);
}

// Offset 3 is the end of し in UTF-8, so しま is written し[00:00:40]ま.
const std::vector<RubyTag> kAt400 = {{3, {400}}};
const std::vector<RubyTag> kAt500 = {{3, {500}}};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Readings, RubyLinesFor,
    testing::Values(
        LinesCase{"oneReadingEverywhere", {{"しま", {}}, {"しま", {}}, {"しま", {}}}, {"@Ruby1=島,しま"}},
        LinesCase{"threeReadings", {{"しま", {}}, {"じま", {}}, {"とう", {}}},
                  {"@Ruby1=島,しま,,[00:02:00]", "@Ruby2=島,じま,[00:02:00],[00:03:00]", "@Ruby3=島,とう,[00:03:00]"}},
        LinesCase{"sameTagsMergeOnlyWhenTheyFollow", {{"しま", kAt400}, {"しま", kAt500}, {"しま", kAt500}, {"しま", kAt400}},
                  {"@Ruby1=島,し[00:00:40]ま,,[00:02:00]", "@Ruby2=島,し[00:00:50]ま,[00:02:00],[00:04:00]", "@Ruby3=島,し[00:00:40]ま,[00:04:00]"}},
        LinesCase{"anOccurrenceWithout", {{"しま", {}}, {"", {}}, {"しま", {}}},
                  {"@Ruby1=島,しま,,[00:02:00]", "@Ruby2=島,しま,[00:03:00]"}},
        LinesCase{"noneAnywhere", {{"", {}}, {"島", {}}, {"", kAt400}}, {}}),
    [](const testing::TestParamInfo<LinesCase>& param) { return std::string(param.param.name); });
// clang-format on

// The lines written for a sheet give back, read again, the readings they were written for.
TEST(RubyLinesFor, placeWhatWasWanted) {
    const std::string row = "[00:01:00]島[00:02:00]島[00:03:00]島[00:04:00]島[00:05:00]";
    for (const Encoding encoding : kBoth) {
        const Timed sheet = timed(in(encoding, row), encoding);
        const std::vector<LyricRowText> rows = {sheet.row()};
        const std::string parent = in(encoding, "島");
        std::vector<WantedReading> wanted;
        // The last reading is empty, so the しま line must end at 4 s; left open, it would also
        // cover the fourth 島 and add an entry at 4000.
        const char* readings[] = {"とう", "しま", "しま", ""};
        const auto found = occurrencesOf(parent, rows, encoding);
        // The loop below indexes `readings` by occurrence, so there must not be more than the four
        // it holds.
        ASSERT_EQ(found.size(), 4u);
        wanted.reserve(found.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            wanted.push_back({found[i], in(encoding, readings[i]), {}});
        }
        const auto lines = rubyLinesFor(parent, wanted);
        ASSERT_TRUE(lines.has_value());
        std::vector<std::string> got;
        for (const auto& placement : placeRuby(*lines, rows, encoding)) {
            got.push_back((*lines)[placement.line].reading + "@" +
                          std::to_string(*placement.occurrence.start));
        }
        EXPECT_EQ(got, (std::vector<std::string>{in(encoding, "とう") + "@1000",
                                                 in(encoding, "しま") + "@2000",
                                                 in(encoding, "しま") + "@3000"}));
    }
}

TEST(RubyLinesFor, refusesWhatNoLinesCanSay) {
    // Sung at the same times with two readings.
    const RubyOccurrence twin{0, 0, 3, 1000, 2000};
    const std::vector<WantedReading> twins = {{twin, "しま", {}},
                                              {{0, 3, 6, 1000, 2000}, "とう", {}}};
    EXPECT_FALSE(rubyLinesFor("島", twins).has_value());
    // Untimed characters with two readings.
    const std::vector<WantedReading> untimed = {{{0, 0, 3, {}, {}}, "しま", {}},
                                                {{1, 0, 3, {}, {}}, "とう", {}}};
    EXPECT_FALSE(rubyLinesFor("島", untimed).has_value());
}

// Occurrences that begin together cannot share lines; a line each, with its own times, can say
// it when the narrower span comes later.
TEST(RubyLinesFor, fallsBackToALinePerOccurrence) {
    // The wider span has to be written first, in the reverse of the order given here. The line for
    // 1-3 s takes in both occurrences, then the one for 1-2 s takes back the narrower; the wider
    // ends at 3 s and keeps しま. In the other order しま would cover both.
    const std::vector<WantedReading> wanted = {{{0, 0, 3, 1000, 2000}, "とう", {}},
                                               {{1, 0, 3, 1000, 3000}, "しま", {}}};
    EXPECT_EQ(written(rubyLinesFor("島", wanted)),
              (std::vector<std::string>{"@Ruby1=島,しま,[00:01:00],[00:03:00]",
                                        "@Ruby2=島,とう,[00:01:00],[00:02:00]"}));
}

// The sheet after an edit, made as a caller would: the removed rows out, the new rows in.
std::vector<std::string> edited(const std::vector<std::string>& sheet,
                                const permina::core::RubyBlockEdit& edit) {
    std::vector<std::string> result;
    // The blank row belongs to the insertion, so it lands directly above the new ruby rows.
    const auto insert = [&] {
        if (edit.blankRowFirst) {
            result.emplace_back();
        }
        result.insert(result.end(), edit.rows.begin(), edit.rows.end());
    };
    // Without a row to follow, the block goes in before the first row.
    if (!edit.after) {
        insert();
    }
    for (std::size_t row = 0; row < sheet.size(); ++row) {
        // Removed rows and `after` are indexes into the sheet as it was before the edit, so the
        // loop walks the old rows and never shifts an index.
        if (std::find(edit.removed.begin(), edit.removed.end(), row) == edit.removed.end()) {
            result.push_back(sheet[row]);
        }
        // Stands outside the test for removal, so the block still goes in when the row it follows
        // is itself taken out. An empty `after` equals no row.
        if (edit.after == row) {
            insert();
        }
    }
    return result;
}

struct BlockCase {
    const char* name;
    std::vector<std::string> sheet;
    std::vector<std::string> expected; // after 島 is given しま everywhere
};

void PrintTo(const BlockCase& c, std::ostream* out) {
    *out << c.name;
}

class RubyBlock : public testing::TestWithParam<BlockCase> {};

// Kept lines hold their bytes and numbers, and the new line counts on from them: with 1 and 5 kept
// it becomes 6 and stands after the last of them, before the title. With none kept it starts at 1
// again. A line that cannot be read is not counted as one of the parent's and stays, but its
// number 1 is taken, so the new line is 2.
TEST_P(RubyBlock, replacesTheParentsLinesAndKeepsEveryOtherRow) {
    const BlockCase& c = GetParam();
    for (const Encoding encoding : kBoth) {
        SCOPED_TRACE(encoding == Encoding::Utf8 ? "UTF-8" : "Shift-JIS");
        std::vector<std::string> sheet;
        sheet.reserve(c.sheet.size());
        for (const std::string& row : c.sheet) {
            sheet.push_back(in(encoding, row));
        }
        // These views point into `sheet`, which must not change while they are in use; `edited`
        // builds a new list instead.
        const std::vector<std::string_view> views(sheet.begin(), sheet.end());
        const std::vector<RubyLine> lines = {
            {in(encoding, "島"), in(encoding, "しま"), {}, {}, {}}};
        const auto edit = permina::core::rubyBlockEdit(views, in(encoding, "島"), lines, encoding);
        std::vector<std::string> expected;
        expected.reserve(c.expected.size());
        for (const std::string& row : c.expected) {
            expected.push_back(in(encoding, row));
        }
        EXPECT_EQ(edited(sheet, edit), expected);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sheets, RubyBlock,
    testing::Values(
        BlockCase{"aFirstBlockAfterABlankRow", {"[00:01:00]島", "[00:02:00]空"},
                  {"[00:01:00]島", "[00:02:00]空", "", "@Ruby1=島,しま"}},
        BlockCase{"noSecondBlankRow", {"[00:01:00]島", ""}, {"[00:01:00]島", "", "@Ruby1=島,しま"}},
        BlockCase{"otherLinesKeepTheirBytes",
                  {"[00:01:00]島", "", "@ruby1=空,そら,,", "@Ruby2=島,とう,[00:00:00]", "@RUBY5=海,うみ", "@Title=島"},
                  {"[00:01:00]島", "", "@ruby1=空,そら,,", "@RUBY5=海,うみ", "@Ruby6=島,しま", "@Title=島"}},
        BlockCase{"whereTheOnlyLinesWere",
                  {"[00:01:00]島", "", "@Ruby1=島,とう", "@Ruby2=島,じま,[00:05:00]", "[00:09:00]end"},
                  {"[00:01:00]島", "", "@Ruby1=島,しま", "[00:09:00]end"}},
        BlockCase{"unreadableLinesStay", {"島", "@Ruby1=島,しま,soon"}, {"島", "@Ruby1=島,しま,soon", "@Ruby2=島,しま"}}),
    [](const testing::TestParamInfo<BlockCase>& param) { return std::string(param.param.name); });
// clang-format on

} // namespace
