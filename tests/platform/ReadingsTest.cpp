/*
 * Checks how word readings from a dictionary become readings over the kanji of a lyric row. Some
 * tests feed suggestReadings a scripted word source, so the expected result depends on no
 * installed dictionary; the others go through a fixture that opens MeCab with IPADIC and skip when
 * it is missing. Results come back as byte ranges, which a helper cuts out of the row so that
 * tests compare text instead of offsets. The last test scores a table of lines against a pass
 * mark.
 */
#include "platform/Readings.h"

#include "core/ShiftJisText.h"
#include "support/ReadingSet.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

using permina::core::Encoding;
using permina::core::ReadWord;
using permina::platform::Dictionary;
using permina::platform::openMecabDictionary;
using permina::platform::openMecabReadings;
using permina::platform::suggestReadings;
using permina::platform::WordReadings;
using permina::test::shiftJis;

namespace {

// Words as a dictionary would cut them, found by their text.
class ScriptedReadings final : public WordReadings {
public:
    explicit ScriptedReadings(std::vector<std::pair<std::string, std::string>> words)
        : words_(std::move(words)) {}
    std::vector<ReadWord> words(std::string_view utf8) override {
        seen.emplace_back(utf8);
        std::vector<ReadWord> result;
        // The cursor only moves forward, so the scripted words must be listed in row order, and a
        // word listed twice matches two successive occurrences. Text between matches, such as "、",
        // yields no word.
        std::size_t at = 0;
        for (const auto& [word, reading] : words_) {
            at = utf8.find(word, at);
            // After a miss the cursor is npos, from which no later word could be found either.
            if (at == std::string_view::npos) {
                break;
            }
            // Offsets are UTF-8 bytes with an exclusive end: in "夕焼けの空", の is {9, 12} because
            // three characters of three bytes precede it.
            result.push_back({at, at + word.size(), reading});
            at += word.size();
        }
        return result;
    }
    std::vector<std::string> seen;

private:
    std::vector<std::pair<std::string, std::string>> words_;
};

// The text must be the very string given to suggestReadings: the offsets count bytes in its
// encoding, and substr throws if a range begins past its end.
std::vector<std::pair<std::string, std::string>>
over(const std::string& text, const std::vector<permina::core::SuggestedReading>& readings) {
    std::vector<std::pair<std::string, std::string>> result;
    result.reserve(readings.size());
    for (const auto& reading : readings) {
        result.emplace_back(text.substr(reading.begin, reading.end - reading.begin),
                            reading.reading);
    }
    return result;
}

// The dictionary reads UTF-8; a Shift-JIS row gets its readings on its own bytes and in its own
// encoding.
TEST(SuggestedReadings, comeBackOnTheBytesOfAShiftJisRow) {
    ScriptedReadings source(
        {{"夕焼け", "ユウヤケ"}, {"の", "ノ"}, {"空", "ソラ"}, {"ヴ", "ヴ"}, {"字", "ゔ"}});
    const std::string row = shiftJis("夕焼けの空、ヴ字");
    const auto readings = suggestReadings(source, row, Encoding::ShiftJis);
    ASSERT_EQ(source.seen.size(), 1u);
    // The source is asked once, with the whole row converted to UTF-8, not with Shift-JIS bytes.
    EXPECT_EQ(source.seen[0], "夕焼けの空、ヴ字");
    // ゔ has no place in code page 932: that reading is left out, not written as "?".
    EXPECT_EQ(over(row, readings),
              (std::vector<std::pair<std::string, std::string>>{
                  {shiftJis("夕焼"), shiftJis("ゆうや")}, {shiftJis("空"), shiftJis("そら")}}));
}

TEST(SuggestedReadings, keepTheBytesOfAUtf8Row) {
    ScriptedReadings source({{"抱きしめ", "ダキシメ"}, {"た", "タ"}});
    const std::string row = "抱きしめた";
    // The kana ending きしめ is dropped from both word and reading, leaving 抱 with だ; た is all kana
    // and gets nothing.
    EXPECT_EQ(over(row, suggestReadings(source, row, Encoding::Utf8)),
              (std::vector<std::pair<std::string, std::string>>{{"抱", "だ"}}));
}

// MeCab as installed (script/setup installs it with IPADIC).
class Mecab : public testing::Test {
protected:
    void SetUp() override {
        opened_ = openMecabReadings(Dictionary::ipadic);
        if (!opened_.source) {
            // A missing dictionary skips the test, but one that fails to open without a reason is
            // a failure.
            ASSERT_FALSE(opened_.why.isEmpty());
            GTEST_SKIP() << opened_.why.toStdString();
        }
    }
    // Valid in test bodies because SetUp skips or fails them when there is no source.
    WordReadings& source() { return *opened_.source; }

private:
    permina::platform::OpenedReadings opened_;
};

// A folder without a dictionary, or with a broken one, gives no source and says why.
TEST_F(Mecab, saysWhyADictionaryCannotBeOpened) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto empty = openMecabDictionary(folder.path());
    EXPECT_EQ(empty.source, nullptr);
    EXPECT_TRUE(empty.why.contains(folder.path())) << empty.why.toStdString();

    for (const char* name : {"sys.dic", "matrix.bin", "char.bin", "unk.dic", "dicrc"}) {
        // Declared inside the loop so that its destructor flushes and closes each file before the
        // folder is opened as a dictionary.
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a dictionary");
    }
    const auto broken = openMecabDictionary(folder.path());
    EXPECT_EQ(broken.source, nullptr);
    EXPECT_FALSE(broken.why.isEmpty());
}

TEST_F(Mecab, readsARowTheSameInBothEncodings) {
    const std::string row = "夕焼けの空に明日を見た";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"夕焼", "ゆうや"}, {"空", "そら"}, {"明日", "あした"}, {"見", "み"}};
    EXPECT_EQ(over(row, suggestReadings(source(), row, Encoding::Utf8)), expected);
    std::vector<std::pair<std::string, std::string>> inShiftJis;
    inShiftJis.reserve(expected.size());
    // Only the texts need converting: 夕焼 spans six bytes in UTF-8 and four in Shift-JIS, but both
    // cut out the same characters.
    for (const auto& [characters, reading] : expected) {
        inShiftJis.emplace_back(shiftJis(characters), shiftJis(reading));
    }
    const std::string sjisRow = shiftJis(row);
    EXPECT_EQ(over(sjisRow, suggestReadings(source(), sjisRow, Encoding::ShiftJis)), inShiftJis);
}

TEST_F(Mecab, suggestsNothingOverKanaOrAnEmptyRow) {
    EXPECT_TRUE(suggestReadings(source(), "ラララ　ハッピー", Encoding::Utf8).empty());
    EXPECT_TRUE(suggestReadings(source(), "", Encoding::Utf8).empty());
}

// The goal the suggestions are held to: of the lines whose readings are IPADIC's own, 85 % get
// every reading right (bench/ReadingsBench.cpp prints the figures of each dictionary).
TEST_F(Mecab, getsMostLinesOfTheDictionaryRight) {
    const auto cases = permina::test::readingCases(PERMINA_TEST_DATA "/readings.tsv");
    // An empty table would otherwise pass below as 0 >= 0.
    ASSERT_GE(cases.size(), 40u);
    const auto score = permina::test::scoreReadings(source(), cases);
    for (const std::string& miss : score.misses) {
        std::printf("missed %s\n", miss.c_str());
    }
    // Multiplying both sides avoids integer division: 34 of 40 gives 3400 >= 3400 and passes, 33
    // of 40 gives 3300 and fails.
    EXPECT_GE(100 * score.dictionaryExact, 85 * score.dictionaryLines);
}

} // namespace
