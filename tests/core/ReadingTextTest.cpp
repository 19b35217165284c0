/*
 * Checks the text helpers behind ruby and taps against tables of cases: cutting a reading into
 * morae, taking inline ruby out of rows, sharing a word's reading out over its characters, and
 * turning katakana into hiragana. The table texts are UTF-8; the mora and inline ruby tests run
 * each case in UTF-8 and again in Shift-JIS, with input and expected text converted alike. The
 * splitting tests take no encoding and work on the UTF-8 text as it stands. Morae and split
 * readings come back as byte ranges, which the tests cut out of the source text so that a failure
 * shows characters instead of offsets.
 */
#include "core/InlineRuby.h"
#include "core/Kana.h"
#include "core/Morae.h"
#include "core/ReadingSplit.h"

#include "ShiftJisText.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

using permina::core::convertInlineRuby;
using permina::core::Encoding;
using permina::core::morae;
using permina::core::ReadWord;
using permina::core::splitReading;
using permina::core::splitReadings;
using permina::core::toHiragana;
using permina::test::shiftJis;

namespace {

// Input and expected text must both pass through here, or the Shift-JIS round would compare bytes
// of two encodings.
std::string in(Encoding encoding, const std::string& utf8) {
    return encoding == Encoding::Utf8 ? utf8 : shiftJis(utf8);
}

constexpr Encoding kBoth[] = {Encoding::Utf8, Encoding::ShiftJis};

// Both encodings run inside one test, so without this name in the trace a failure would not tell
// which round it came from.
const char* nameOf(Encoding encoding) {
    return encoding == Encoding::Utf8 ? "UTF-8" : "Shift-JIS";
}

struct MoraCase {
    // Becomes the end of the test's name in gtest, so it must be unique within its table and hold
    // letters, digits or underscores, no spaces or hyphens.
    const char* name;
    std::string reading;
    std::vector<std::string> morae;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of the case
// type; without it a failure prints the raw bytes of the struct.
void PrintTo(const MoraCase& c, std::ostream* out) {
    *out << c.name;
}

class Morae : public testing::TestWithParam<MoraCase> {};

TEST_P(Morae, areTheTapsOfAReadingInBothEncodings) {
    const MoraCase& c = GetParam();
    for (const Encoding encoding : kBoth) {
        SCOPED_TRACE(nameOf(encoding));
        const std::string reading = in(encoding, c.reading);
        std::vector<std::string> got;
        // The offsets count bytes of the converted reading, so the cut is made there and not in
        // c.reading: ぞ of よぞら is bytes 3 to 6 in UTF-8 but 2 to 4 in Shift-JIS.
        for (const auto& mora : morae(reading, encoding)) {
            got.push_back(reading.substr(mora.begin, mora.end - mora.begin));
        }
        std::vector<std::string> expected;
        expected.reserve(c.morae.size());
        for (const std::string& mora : c.morae) {
            expected.push_back(in(encoding, mora));
        }
        EXPECT_EQ(got, expected);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Readings, Morae,
    testing::Values(
        MoraCase{"oneKanaEach", "よぞら", {"よ", "ぞ", "ら"}},
        MoraCase{"smallKanaJoin", "きょうしゅう", {"きょ", "う", "しゅ", "う"}},
        MoraCase{"nSokuonAndLongMarkStandAlone", "がっこうらーめんさん", {"が", "っ", "こ", "う", "ら", "ー", "め", "ん", "さ", "ん"}},
        MoraCase{"katakanaAndSmallKe", "ヴァイオリンヵヶ", {"ヴァ", "イ", "オ", "リ", "ンヵヶ"}},
        MoraCase{"smallKatakanaJoin", "ティッシュ", {"ティ", "ッ", "シュ"}},
        MoraCase{"aSmallKanaFirstStandsAlone", "ゃあ", {"ゃ", "あ"}},
        MoraCase{"spacesAreNoMorae", "ら ぶ　ゅ", {"ら", "ぶ", "ゅ"}},
        MoraCase{"empty", "", {}}),
    [](const testing::TestParamInfo<MoraCase>& param) { return std::string(param.param.name); });
// clang-format on

struct InlineCase {
    const char* name;
    std::string row;
    std::string converted;
    // Both strings are free of time tags even where the row keeps them: 夜[00:01:50]空 has the
    // parent 夜空. An empty list means the row is expected back with no readings, as when a bracket
    // is never closed.
    std::vector<std::pair<std::string, std::string>> readings; // parent, reading
};

void PrintTo(const InlineCase& c, std::ostream* out) {
    *out << c.name;
}

class InlineRuby : public testing::TestWithParam<InlineCase> {};

TEST_P(InlineRuby, takesTheNotationOutOfTheRowInBothEncodings) {
    const InlineCase& c = GetParam();
    for (const Encoding encoding : kBoth) {
        SCOPED_TRACE(nameOf(encoding));
        // Tags before the bar, within the parent and after the closing bracket stay in the row;
        // one inside the brackets goes with the reading, as [00:02:00] does in tagsOnTheMarksGo.
        const auto converted = convertInlineRuby(in(encoding, c.row), encoding);
        EXPECT_EQ(converted.row, in(encoding, c.converted));
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& reading : converted.readings) {
            // The range stands over the parent's bytes in the converted row (tags kept there).
            EXPECT_LE(reading.end, converted.row.size());
            got.emplace_back(reading.parent, reading.reading);
        }
        std::vector<std::pair<std::string, std::string>> expected;
        expected.reserve(c.readings.size());
        for (const auto& [parent, reading] : c.readings) {
            expected.emplace_back(in(encoding, parent), in(encoding, reading));
        }
        EXPECT_EQ(got, expected);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, InlineRuby,
    testing::Values(
        InlineCase{"barAndBrackets", "[]｜夜空《よぞら》を見上げて", "[]夜空を見上げて", {{"夜空", "よぞら"}}},
        InlineCase{"asciiBar", "|明日《あした》へ", "明日へ", {{"明日", "あした"}}},
        InlineCase{"barOverAnyCharacters", "｜ＬＯＶＥ《らぶ》", "ＬＯＶＥ", {{"ＬＯＶＥ", "らぶ"}}},
        InlineCase{"bracketsAfterKanji", "君の笑顔《えがお》", "君の笑顔", {{"笑顔", "えがお"}}},
        InlineCase{"parentheses", "本気(まじ)で恋(こい)してる", "本気で恋してる", {{"本気", "まじ"}, {"恋", "こい"}}},
        InlineCase{"fullWidthParentheses", "運命（さだめ）", "運命", {{"運命", "さだめ"}}},
        InlineCase{"katakanaReading", "地球（ホシ）", "地球", {{"地球", "ホシ"}}},
        InlineCase{"tagsOnTheMarksGo", "[00:01:00]｜[00:01:20]夜[00:01:50]空《[00:02:00]よぞら》[00:02:40]",
                   "[00:01:00][00:01:20]夜[00:01:50]空[00:02:40]", {{"夜空", "よぞら"}}},
        InlineCase{"parenthesesAfterKanaStay", "ありがとう(ございます)", "ありがとう(ございます)", {}},
        InlineCase{"parenthesesWithOtherTextStay", "愛(Love)して", "愛(Love)して", {}},
        InlineCase{"aBarWithoutBracketsStays", "A｜B", "A｜B", {}},
        InlineCase{"anUnclosedBracketStays", "｜夜空《よぞら", "｜夜空《よぞら", {}},
        InlineCase{"metadataStays", "@Title=｜夜空《よぞら》", "@Title=｜夜空《よぞら》", {}}),
    [](const testing::TestParamInfo<InlineCase>& param) { return std::string(param.param.name); });
// clang-format on

TEST(InlineRuby, aSheetGivesALinePerParentAndKeepsSecondReadingsAside) {
    for (const Encoding encoding : kBoth) {
        SCOPED_TRACE(nameOf(encoding));
        // Row 1 has no notation, so the changed rows are 0, 2 and 3. 今日 is read きょう twice, which
        // gives one line, and 明日 gives the second; こんにち comes later for a parent that already has
        // a reading, so it lands in the conflicts.
        const std::vector<std::string> rows = {
            in(encoding, "｜今日《きょう》も"), in(encoding, "晴れ"),
            in(encoding, "今日(きょう)と明日(あした)"), in(encoding, "今日(こんにち)は")};
        // The views point into the strings of rows, which must outlive them and stay unchanged.
        const std::vector<std::string_view> views(rows.begin(), rows.end());
        const auto sheet = convertInlineRuby(views, encoding);
        // The sizes are asserted, not just expected, because the lines after them index into the
        // lists.
        ASSERT_EQ(sheet.changedRows.size(), 3u);
        EXPECT_EQ(sheet.changedRows[0].first, 0u);
        EXPECT_EQ(sheet.changedRows[1].second, in(encoding, "今日と明日"));
        ASSERT_EQ(sheet.lines.size(), 2u);
        EXPECT_EQ(sheet.lines[0].parent, in(encoding, "今日"));
        EXPECT_EQ(sheet.lines[0].reading, in(encoding, "きょう"));
        EXPECT_EQ(sheet.lines[1].reading, in(encoding, "あした"));
        ASSERT_EQ(sheet.conflicts.size(), 1u);
        EXPECT_EQ(sheet.conflicts[0].reading, in(encoding, "こんにち"));
    }
}

// The reading goes in as katakana and the expected parts are hiragana. Characters that are kana in
// the written word are left out of the expected list, so a word of kana alone expects nothing.
struct SplitCase {
    const char* name;
    std::string written;
    std::string reading;                                       // as the dictionary gives it
    std::vector<std::pair<std::string, std::string>> readings; // characters, reading
};

void PrintTo(const SplitCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadingSplit : public testing::TestWithParam<SplitCase> {};

// Kana found in both strings anchor the split: in 取り戻す and トリモドス, り and す match, which leaves と
// for 取 and もど for 戻. A part must not be left without kana: 言い合い has one split only because 言 may
// not be empty, else 合 could also take いあ. Where the kana do not match, as in 見た and ミル, nothing
// is given.
TEST_P(ReadingSplit, peelsTheKanaBothShare) {
    const SplitCase& c = GetParam();
    std::vector<std::pair<std::string, std::string>> got;
    // The range lies in the written word, not in the reading: for お祭り it is bytes 3 to 6, which is
    // 祭.
    for (const auto& reading : splitReading(c.written, c.reading)) {
        got.emplace_back(c.written.substr(reading.begin, reading.end - reading.begin),
                         reading.reading);
    }
    EXPECT_EQ(got, c.readings);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Words, ReadingSplit,
    testing::Values(
        SplitCase{"okuriganaAtTheEnd", "抱きしめた", "ダキシメタ", {{"抱", "だ"}}},
        SplitCase{"kanaAtTheEndOnly", "夕焼け", "ユウヤケ", {{"夕焼", "ゆうや"}}},
        SplitCase{"jukujikunStaysWhole", "明日", "アシタ", {{"明日", "あした"}}},
        SplitCase{"kanaInsideSplits", "取り戻す", "トリモドス", {{"取", "と"}, {"戻", "もど"}}},
        SplitCase{"kanaInFront", "お祭り", "オマツリ", {{"祭", "まつ"}}},
        SplitCase{"kanaOnly", "ありがとう", "アリガトウ", {}},
        SplitCase{"katakanaWord", "カラオケ", "カラオケ", {}},
        SplitCase{"symbolsAndLatinLetters", "　♪ＬＯＶＥ", "　♪ラブ", {}},
        SplitCase{"aReadingThatDoesNotFit", "見た", "ミル", {}},
        SplitCase{"kanaInsideAndAtTheEnd", "言い合い", "イイアイ", {{"言", "い"}, {"合", "あ"}}},
        // 一 = し, 二 = しし or 一 = しし, 二 = し: no way to choose.
        SplitCase{"aSplitOfTwoWaysStaysWhole", "一し二", "しししし", {{"一し二", "しししし"}}},
        SplitCase{"numbers", "2人", "フタリ", {{"2人", "ふたり"}}},
        SplitCase{"repeatMark", "人々", "ヒトビト", {{"人々", "ひとびと"}}}),
    [](const testing::TestParamInfo<SplitCase>& param) { return std::string(param.param.name); });
// clang-format on

TEST(ReadingSplit, wordsOfATextKeepTheirPlaces) {
    // Each character here takes three bytes in UTF-8, which is where the word bounds below come
    // from.
    const std::string text = "君と夕焼けを";
    // 君 | と | 夕焼け | を, as a dictionary cuts it; と has no reading to give.
    const std::vector<ReadWord> words = {
        {0, 3, "キミ"}, {3, 6, ""}, {6, 15, "ユウヤケ"}, {15, 18, "ヲ"}};
    // Ranges must come back as places in the text, not in the word: 夕焼 is bytes 0 to 6 of its
    // word, which starts at 6, so 6 to 12 here. と has an empty reading and を is kana, so two
    // readings remain.
    const auto readings = splitReadings(text, words);
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(text.substr(readings[0].begin, readings[0].end - readings[0].begin), "君");
    EXPECT_EQ(readings[0].reading, "きみ");
    EXPECT_EQ(text.substr(readings[1].begin, readings[1].end - readings[1].begin), "夕焼");
    EXPECT_EQ(readings[1].reading, "ゆうや");
}

TEST(ReadingSplit, katakanaBecomeHiragana) {
    // The middle dot and the long mark pass through unchanged, while ヴ and the small ヵ and ヶ do
    // have hiragana forms.
    EXPECT_EQ(toHiragana("ヴァイオリン・ラーメンヵヶ"), "ゔぁいおりん・らーめんゕゖ");
    // ヷ has no single hiragana character of its own, so it stays, like kanji and ASCII.
    EXPECT_EQ(toHiragana("ヷ漢字abc"), "ヷ漢字abc");
}

} // namespace
