// Karaoke timing of units under a reading: a tap a mora of the reading.
#include "core/LyricDocument.h"

#include "ShiftJisText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using permina::core::Encoding;
using permina::core::LyricDocument;
using permina::core::Sheet;

using permina::test::in;
using permina::test::sheetBytes;
constexpr const auto& kBoth = permina::test::kBothEncodings;

// A tap ("T" then its tag) or an end ("E" then its tag), and the sheet after it.
struct Step {
    std::string key;
    std::vector<std::string> sheet;
};

void play(const char* name, const std::vector<std::string>& rows, const std::vector<Step>& steps) {
    for (const Encoding encoding : kBoth) {
        SCOPED_TRACE(std::string(name) + (encoding == Encoding::Utf8 ? " utf8" : " sjis"));
        const std::string loaded = sheetBytes(encoding, rows);
        LyricDocument document;
        document.replaceRows(Sheet::fromBytes(loaded), encoding);
        std::vector<std::string> seen{loaded};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.key);
            const std::string tag = step.key.substr(1);
            if (step.key[0] == 'T') {
                document.tapUnit(tag);
            } else {
                ASSERT_NE(document.endUnit(tag), nullptr);
            }
            EXPECT_EQ(document.sheet().toBytes(), sheetBytes(encoding, step.sheet));
            seen.push_back(document.sheet().toBytes());
        }
        // Undo takes back one tap at a time.
        for (auto sheet = seen.rbegin() + 1; sheet != seen.rend(); ++sheet) {
            ASSERT_NE(document.undo(), nullptr);
            EXPECT_EQ(document.sheet().toBytes(), *sheet);
        }
    }
}

TEST(MoraTiming, aUnitUnderAReadingTakesATapAMoraTheFirstInTheRow) {
    play("kanjiCompound", {"[]夜空へ", "", "@Ruby1=夜空,よぞら"},
         {
             {"T[00:01:00]", {"[00:01:00]夜空へ", "", "@Ruby1=夜空,よぞら"}},
             {"T[00:01:40]", {"[00:01:00]夜空へ", "", "@Ruby1=夜空,よ[00:00:40]ぞら"}},
             {"T[00:01:70]", {"[00:01:00]夜空へ", "", "@Ruby1=夜空,よ[00:00:40]ぞ[00:00:70]ら"}},
             {"T[00:02:00]",
              {"[00:01:00]夜空[00:02:00]へ", "", "@Ruby1=夜空,よ[00:00:40]ぞ[00:00:70]ら"}},
             {"E[00:02:50]",
              {"[00:01:00]夜空[00:02:00]へ[00:02:50]", "",
               "@Ruby1=夜空,よ[00:00:40]ぞ[00:00:70]ら"}},
         });
}

TEST(MoraTiming, smallKanaJoinTheMoraBeforeAndTheEndGoesAfterTheWholeReading) {
    play("smallKana", {"[]今日", "@Ruby1=今日,きょう"},
         {
             {"T[00:01:00]", {"[00:01:00]今日", "@Ruby1=今日,きょう"}},
             {"T[00:01:30]", {"[00:01:00]今日", "@Ruby1=今日,きょ[00:00:30]う"}},
             {"E[00:01:60]", {"[00:01:00]今日[00:01:60]", "@Ruby1=今日,きょ[00:00:30]う"}},
         });
}

// Each occurrence keeps its own relative times: a line per occurrence where they differ, and
// those not timed yet read on from a line without times.
TEST(MoraTiming, occurrencesSungDifferentlyTakeALineEach) {
    play("twoOccurrences", {"[]空", "[]空", "@Ruby1=空,そら"},
         {
             {"T[00:01:00]", {"[00:01:00]空", "[]空", "@Ruby1=空,そら"}},
             {"T[00:01:30]",
              {"[00:01:00]空", "[]空", "@Ruby1=空,そら",
               "@Ruby2=空,そ[00:00:30]ら,[00:01:00],[00:01:00]"}},
             {"E[00:01:50]",
              {"[00:01:00]空[00:01:50]", "[]空", "@Ruby1=空,そら",
               "@Ruby2=空,そ[00:00:30]ら,[00:01:00],[00:01:50]"}},
             {"T[00:05:00]",
              {"[00:01:00]空[00:01:50]", "[00:05:00]空", "@Ruby1=空,そら",
               "@Ruby2=空,そ[00:00:30]ら,[00:01:00],[00:01:50]"}},
             {"T[00:05:50]",
              {"[00:01:00]空[00:01:50]", "[00:05:00]空", "@Ruby1=空,そ[00:00:30]ら,,[00:01:50]",
               "@Ruby2=空,そ[00:00:50]ら,[00:05:00]"}},
         });
}

} // namespace
