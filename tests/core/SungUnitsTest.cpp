/*
 * Checks how a row of lyrics is split into the pieces that can be timed one by one. The table
 * holds rows in UTF-8 and in Shift-JIS with the units expected of both, and unitTexts turns the
 * byte ranges that sungUnits reports into the texts they cover, so that a wrong bound shows up as
 * a wrong text. Two further tests cover what belongs to one encoding alone: Shift-JIS characters
 * whose second byte looks like ASCII, and the byte order mark of a UTF-8 file.
 */
#include "core/SungUnits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using permina::core::sungUnits;

namespace {

// The units of a row as the texts they cover.
std::vector<std::string> unitTexts(const std::string& row, bool utf8, std::size_t index = 1) {
    // The row index matters only for a byte order mark, which belongs to the first row of a file.
    // The default of 1 therefore stands for an ordinary row, and a test about the mark has to pass
    // 0.
    std::vector<std::string> texts;
    for (const auto& unit :
         sungUnits(row, (utf8 ? permina::core::Encoding::Utf8 : permina::core::Encoding::ShiftJis),
                   index)) {
        // A unit is a range of bytes, not of characters, and its end is one past its last byte. In
        // "[]あなた" the first unit is bytes 2 to 5 in UTF-8 but 2 to 4 in Shift-JIS.
        texts.push_back(row.substr(unit.begin, unit.end - unit.begin));
    }
    return texts;
}

// The expected units leave out tags, spaces and punctuation, so joined together they need not give
// the row again. A small kana such as ゃ belongs to the kana before it, while ッ, ん and ー stand
// alone: キャッチ gives キャ, ッ, チ. The name becomes part of the test's name, so it must be unique and
// made of letters and digits.
struct UnitCase {
    const char* name;
    std::string utf8; // the row in UTF-8
    std::string sjis; // the same row in Shift-JIS
    std::vector<std::string> utf8Units;
    std::vector<std::string> sjisUnits;
};

class SungUnits : public testing::TestWithParam<UnitCase> {};

// Each row gives the same units in both encodings, on the row's own bytes.
TEST_P(SungUnits, splitTheTextAfterTheLeadingTagInBothEncodings) {
    // Both checks are EXPECTs, so a row that fails in UTF-8 is still tried in Shift-JIS, which
    // tells a wrong splitting rule from a wrong decoding.
    const UnitCase& c = GetParam();
    EXPECT_EQ(unitTexts(c.utf8, true), c.utf8Units);
    EXPECT_EQ(unitTexts(c.sjis, false), c.sjisUnits);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, SungUnits,
    testing::Values(
        UnitCase{"kanaOneByOne", "[]あなた", "\x5B\x5D\x82\xA0\x82\xC8\x82\xBD",
                 {"あ", "な", "た"},
                 {"\x82\xA0", "\x82\xC8", "\x82\xBD"}},
        UnitCase{"smallKanaJoins", "[]きゃりーぱみゅぱみゅ", "\x5B\x5D\x82\xAB\x82\xE1\x82\xE8\x81\x5B\x82\xCF\x82\xDD\x82\xE3\x82\xCF\x82\xDD\x82\xE3",
                 {"きゃ", "り", "ー", "ぱ", "みゅ", "ぱ", "みゅ"},
                 {"\x82\xAB\x82\xE1", "\x82\xE8", "\x81\x5B", "\x82\xCF", "\x82\xDD\x82\xE3", "\x82\xCF", "\x82\xDD\x82\xE3"}},
        UnitCase{"katakanaSmallAndSokuon", "[00:01:00]キャッチ", "\x5B\x30\x30\x3A\x30\x31\x3A\x30\x30\x5D\x83\x4C\x83\x83\x83\x62\x83\x60",
                 {"キャ", "ッ", "チ"},
                 {"\x83\x4C\x83\x83", "\x83\x62", "\x83\x60"}},
        UnitCase{"nIsItsOwn", "[]さんぽ", "\x5B\x5D\x82\xB3\x82\xF1\x82\xDB",
                 {"さ", "ん", "ぽ"},
                 {"\x82\xB3", "\x82\xF1", "\x82\xDB"}},
        UnitCase{"kanjiAreUnits", "[]東京タワー", "\x5B\x5D\x93\x8C\x8B\x9E\x83\x5E\x83\x8F\x81\x5B",
                 {"東", "京", "タ", "ワ", "ー"},
                 {"\x93\x8C", "\x8B\x9E", "\x83\x5E", "\x83\x8F", "\x81\x5B"}},
        UnitCase{"wordsAreOneUnit", "[]I'm so happy 2day", "\x5B\x5D\x49\x27\x6D\x20\x73\x6F\x20\x68\x61\x70\x70\x79\x20\x32\x64\x61\x79",
                 {"I'm", "so", "happy", "2day"},
                 {"\x49\x27\x6D", "\x73\x6F", "\x68\x61\x70\x70\x79", "\x32\x64\x61\x79"}},
        UnitCase{"spacesAndPunctuationAreNoUnits", "[]「はい」、　ね！？…〜", "\x5B\x5D\x81\x75\x82\xCD\x82\xA2\x81\x76\x81\x41\x81\x40\x82\xCB\x81\x49\x81\x48\x81\x63\x81\x60",
                 {"は", "い", "ね"},
                 {"\x82\xCD", "\x82\xA2", "\x82\xCB"}},
        UnitCase{"innerTagsAreTags", "[00:12:34]あ[00:12:60]な[00:12:85]た[00:13:40]", "\x5B\x30\x30\x3A\x31\x32\x3A\x33\x34\x5D\x82\xA0\x5B\x30\x30\x3A\x31\x32\x3A\x36\x30\x5D\x82\xC8\x5B\x30\x30\x3A\x31\x32\x3A\x38\x35\x5D\x82\xBD\x5B\x30\x30\x3A\x31\x33\x3A\x34\x30\x5D",
                 {"あ", "な", "た"},
                 {"\x82\xA0", "\x82\xC8", "\x82\xBD"}},
        UnitCase{"lrcInnerTags", "[00:12.34]あ[00:12.60]な", "\x5B\x30\x30\x3A\x31\x32\x2E\x33\x34\x5D\x82\xA0\x5B\x30\x30\x3A\x31\x32\x2E\x36\x30\x5D\x82\xC8",
                 {"あ", "な"},
                 {"\x82\xA0", "\x82\xC8"}},
        UnitCase{"bracketThatIsNoTag", "[]あ[い]", "\x5B\x5D\x82\xA0\x5B\x82\xA2\x5D",
                 {"あ", "い"},
                 {"\x82\xA0", "\x82\xA2"}},
        UnitCase{"untaggedRowFromItsStart", "ラララ", "\x83\x89\x83\x89\x83\x89",
                 {"ラ", "ラ", "ラ"},
                 {"\x83\x89", "\x83\x89", "\x83\x89"}},
        UnitCase{"smallKanaAfterASpace", "[] ゃ", "\x5B\x5D\x20\x82\xE1",
                 {"ゃ"},
                 {"\x82\xE1"}},
        UnitCase{"mixedWordAndKana", "[]LOVEあい", "\x5B\x5D\x4C\x4F\x56\x45\x82\xA0\x82\xA2",
                 {"LOVE", "あ", "い"},
                 {"\x4C\x4F\x56\x45", "\x82\xA0", "\x82\xA2"}}),
    [](const testing::TestParamInfo<UnitCase>& param) { return std::string(param.param.name); });
// clang-format on

// A Shift-JIS character whose second byte is "[" (0x5B) or "\\" (0x5C) is one character: it is
// neither cut nor taken for the start of a tag.
TEST(SungUnitsOfShiftJis, neverSplitACharacterWhoseSecondByteLooksLikeASymbol) {
    // The tag follows directly on the byte 0x5C and must still be seen as a tag. A scan byte by
    // byte would also meet 0x5B inside ー and ゼ and look for tags there.
    const std::string row = "[]\x83\x5C[00:01:00]\x81\x5B\x83\x5B"; // ソ, a tag, ー, ゼ
    EXPECT_EQ(unitTexts(row, false),
              (std::vector<std::string>{"\x83\x5C", "\x81\x5B", "\x83\x5B"}));
}

TEST(SungUnitsOfUtf8, theFirstRowsByteOrderMarkIsNoText) {
    const std::string row = "\xEF\xBB\xBF[]\xE3\x81\x82"; // あ
    // Index 0 makes the three bytes of the mark count as one. The empty tag behind it is still the
    // leading tag, so the only unit is bytes 5 to 8.
    EXPECT_EQ(unitTexts(row, true, 0), (std::vector<std::string>{"\xE3\x81\x82"}));
}

} // namespace
