// The video style's file: written and read back, and what a hand-edited one can get wrong.
#include "core/VideoStyle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using permina::core::readVideoStyle;
using permina::core::VideoStyle;
using permina::core::VideoStyleProblem;
using permina::core::writeVideoStyle;

// Colours get four different bytes where they can, so a swapped channel shows, and several sizes
// have fractions, so a writer that rounds them is caught too.
VideoStyle changedEverywhere() {
    VideoStyle style;
    style.font = "IPAGothic";
    style.bold = false;
    style.size = 72.5;
    style.readingSize = 30;
    style.titleSize = 96;
    style.beforeFill = {1, 2, 3, 255};
    style.beforeEdge = {4, 5, 6, 7};
    style.afterFill = {250, 128, 0, 255};
    style.afterEdge = {9, 10, 11, 12};
    style.edge = 5.25;
    style.shadow = 0;
    style.shadowColour = {13, 14, 15, 16};
    style.afterEdgeWidth = 6;
    style.afterShadow = 0.5;
    style.leadInMs = 2000;
    style.clearAfterMs = 6000;
    style.lingerMs = 500;
    style.titleMs = 3000;
    style.margin = 120;
    style.upperBaseline = 800;
    style.lowerBaseline = 950;
    style.readingGap = 2;
    style.minScale = 0.5;
    return style;
}

TEST(VideoStyle, aWrittenStyleReadsBackAsItWas) {
    // The default style covers keys the writer leaves out, which must read back as unset; the
    // changed one covers those same keys when they are written.
    for (const VideoStyle& style : {VideoStyle{}, changedEverywhere()}) {
        const std::string text = writeVideoStyle(style);
        const auto read = readVideoStyle(text);
        // A rejected line leaves its field at the default, so for the default style the comparison
        // below could pass although a line was refused; the problem list has to be empty as well.
        EXPECT_TRUE(read.problems.empty()) << text;
        EXPECT_EQ(read.style, style) << text;
    }
    // The round trip alone would also pass if the comparison of styles overlooked the changed
    // fields; differing texts show that they do reach the file.
    EXPECT_NE(writeVideoStyle(changedEverywhere()), writeVideoStyle(VideoStyle{}));
    // Readable by hand: one key a line; what the default leaves to the look before the wipe is
    // not written.
    EXPECT_NE(writeVideoStyle(VideoStyle{}).find("\nbefore.fill=#FFFFFF\n"), std::string::npos);
    EXPECT_EQ(writeVideoStyle(VideoStyle{}).find("after.shadow"), std::string::npos);
}

// Each wrong line is told with its number and passed over; the lines around it still apply.
TEST(VideoStyle, wrongLinesAreToldAndTheRestStillApplies) {
    // "64px" must not pass as its leading 64, and "nan" needs a refusal of its own kind, as it
    // compares false with both ends of a range.
    const struct {
        const char* line;
        const char* message; // a part of it
    } cases[] = {
        {"colour=#FFFFFF", "知らないキー「colour」"},
        {"size=big", "size の値「big」"},
        {"size=1000", "4 から 400"},
        {"size=64px", "size の値「64px」"},
        {"reading.size=nan", "reading.size の値"},
        {"before.fill=#FFF", "#RRGGBB"},
        {"before.fill=FFFFFF", "#RRGGBB"},
        {"after.edge=#GG0000", "#RRGGBB"},
        {"bold=maybe", "yes か no"},
        {"lead-in=-5", "ミリ秒"},
        {"lead-in=1.5", "ミリ秒"},
        {"font=", "フォント名"},
        {"min-scale=0", "0.1 から 1"},
        {"after.shadow=-1", "0 から 40"},
        {"just some words", "「キー=値」"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto read = readVideoStyle(std::string("# a remark\r\nsize=70\r\n") + c.line +
                                         "\r\n\r\nedge=6\r\n");
        ASSERT_EQ(read.problems.size(), 1U);
        EXPECT_EQ(read.problems[0].line, 3U);
        EXPECT_NE(read.problems[0].message.find(c.message), std::string::npos)
            << read.problems[0].message;
        // Everything else stays at its default, and "size=1000" leaves the 70 read before it
        // rather than being clamped to 400.
        VideoStyle expected;
        expected.size = 70;
        expected.edge = 6;
        EXPECT_EQ(read.style, expected);
    }
}

TEST(VideoStyle, spacesAByteOrderMarkAndAnEmptyFileAreFine) {
    // The last line has no line break and must still be read; a colour of eight digits carries its
    // alpha last, here FF.
    const auto read = readVideoStyle("\xEF\xBB\xBF  font = IPAGothic  \nafter.fill = #102030FF");
    EXPECT_TRUE(read.problems.empty());
    EXPECT_EQ(read.style.font, "IPAGothic");
    EXPECT_EQ(read.style.afterFill, (permina::core::VideoColour{0x10, 0x20, 0x30, 0xFF}));
    const auto empty = readVideoStyle("");
    EXPECT_TRUE(empty.problems.empty());
    EXPECT_EQ(empty.style, VideoStyle{});
}

// Spaces and Japanese characters are fine inside a name, but a space or a dot may not begin it.
TEST(VideoStyle, aNameMustMakeAFileNameOfItsOwn) {
    const struct {
        const char* name;
        bool usable;
    } cases[] = {
        {"標準", true},       {"夏祭り 2027", true}, {"", false},   {"a/b", false},
        {"a\\b", false},      {".hidden", false},    {"..", false}, {" padded", false},
        {"tab\there", false}, {"x\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(permina::core::videoStyleNameUsable(c.name), c.usable) << c.name;
    }
    EXPECT_FALSE(permina::core::videoStyleNameUsable(std::string(101, 'a')));
}

} // namespace
