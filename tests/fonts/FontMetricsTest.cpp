// The fonts the video is drawn in, measured on the machine's own font files.
#include "platform/FontMetrics.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

using permina::platform::FontFile;
using permina::platform::FontNotFound;

double total(const std::vector<double>& advances) {
    return std::accumulate(advances.begin(), advances.end(), 0.0);
}

// The renderer's size is the font's winAscent + winDescent, not its em: 64 gives an em of 44.2
// pixels in Noto Sans CJK JP Bold, and a kanji or kana is an em wide.
TEST(FontMetrics, sizesAreTheFontsWholeHeightNotItsEm) {
    const auto font = FontFile::open("Noto Sans CJK JP", true);
    EXPECT_NE(font->path().find("NotoSansCJK-Bold"), std::string::npos) << font->path();
    EXPECT_NEAR(font->em(64), 44.2, 0.05);
    EXPECT_NEAR(font->ascent(64) + font->descent(64), 64, 1e-9);
    EXPECT_GT(font->ascent(64), 3 * font->descent(64));
    const std::vector<double> advances = font->advances("夜空をa", 64);
    ASSERT_EQ(advances.size(), 4U);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(advances[i], font->em(64), 0.05) << i;
    }
    EXPECT_GT(advances[3], 0.3 * font->em(64)); // Latin is proportional, narrower
    EXPECT_LT(advances[3], 0.8 * font->em(64));
    // Linear in the size, as unhinted text is.
    EXPECT_NEAR(total(font->advances("夜空をa", 32)) * 2, total(advances), 0.1);
    EXPECT_TRUE(font->fallsBack("夜空をa").empty());
    EXPECT_TRUE(font->missing("夜空をa").empty());
}

// A character the font lacks is measured in the CJK font it falls back to, and told; one no
// font has is told as missing.
TEST(FontMetrics, charactersTheFontLacksFallBackToACjkFont) {
    const auto latin = FontFile::open("DejaVu Sans", true);
    const auto cjk = FontFile::open("Noto Sans CJK JP", true);
    const std::string text = "a夜\U000F0000";
    const std::vector<double> advances = latin->advances(text, 64);
    ASSERT_EQ(advances.size(), 3U);
    EXPECT_NEAR(advances[1], cjk->em(64), 0.05);
    EXPECT_EQ(latin->fallsBack(text), std::vector<char32_t>{U'夜'});
    EXPECT_EQ(latin->missing(text), std::vector<char32_t>{U'\U000F0000'});
}

TEST(FontMetrics, aFamilyTheMachineDoesNotHaveIsNotFound) {
    EXPECT_THROW(FontFile::open("No Such Family Anywhere", false), FontNotFound);
    EXPECT_THROW(FontFile::openFile("/nonexistent/font.ttf", 0), FontNotFound);
}

} // namespace
