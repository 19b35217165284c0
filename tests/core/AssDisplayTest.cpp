// The display ASS: the layout's rows, readings and title card as positioned, swept events.
#include "core/formats/AssDisplay.h"

#include "VideoTestFont.h"
#include "core/Export.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using permina::core::ExportFormat;
using permina::core::SongInfo;
using permina::core::VideoSettings;

const permina::test::SimpleFont kFont;

std::vector<std::string> linesStarting(const std::string& script, std::string_view start) {
    std::vector<std::string> found;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(start)) {
            found.push_back(line);
        }
    }
    return found;
}

std::string displayAss(const std::vector<std::string>& sheet, SongInfo song,
                       const VideoSettings& settings) {
    song.video = &settings;
    return permina::core::exportLyrics(ExportFormat::assKaraoke, sheet, song, "Permina test");
}

// The edge one colour before and after the wipe, so that the pieces are plain "\\kf" blocks.
VideoSettings simple() {
    VideoSettings settings;
    settings.fonts = {&kFont, &kFont};
    settings.style.afterEdge = settings.style.beforeEdge;
    return settings;
}

// Each row's line an event placed by its left and its box's bottom, swept a piece at a time after
// a delay as long as its lead-in; a pause is a delay; the reading an event of its own over its
// characters, swept by its morae; the frame's size as the script's.
TEST(AssDisplay, rowsAndReadingsArePositionedSweptEvents) {
    const std::string script = displayAss(
        {
            "[00:01:00]夜空[00:02:20]に[00:03:00][00:03:50]{星}[00:04:00]",
            "[00:05:00]見た\\n[00:06:00]",
            "@Ruby1=夜空,よ[00:00:40]ぞ[00:00:80]ら",
        },
        {}, simple());
    EXPECT_NE(script.find("\nPlayResX: 1920\nPlayResY: 1080\n"), std::string::npos);
    EXPECT_NE(script.find("\nWrapStyle: 2\n"), std::string::npos);
    // Upper row: at the margin, its box's bottom 16 px (a quarter of 64) below its baseline.
    // Lower row: "見た" of 32 px each and "\n" of 16 each, right-aligned at 1920 - 96; the
    // backslash kept one by a word joiner.
    EXPECT_EQ(linesStarting(script, "Dialogue:"),
              (std::vector<std::string>{
                  "Dialogue: 0,0:00:00.00,0:00:07.00,Row,,0,0,0,,{\\an1\\pos(96,906)}{\\k100}"
                  "{\\kf120}夜空{\\kf80}に{\\k50}{\\kf50}｛星｝",
                  "Dialogue: 0,0:00:00.00,0:00:07.00,Reading,,0,0,0,,{\\an1\\pos(107,846)}"
                  "{\\k100}{\\kf40}よ{\\kf40}ぞ{\\kf40}ら",
                  "Dialogue: 0,0:00:03.50,0:00:07.00,Row,,0,0,0,,{\\an1\\pos(1728,1021)}"
                  "{\\k150}{\\kf100}見た\\\xE2\x81\xA0n",
              }));
}

// Sung fills turn from the second colour to the first; the edge, its width and the shadow are
// the style's, scaled to the frame's height.
TEST(AssDisplay, theStylesColoursEdgeAndShadowAreTheScripts) {
    VideoSettings settings = simple();
    settings.frame = {1280, 720};
    settings.style.beforeFill = {255, 255, 255, 255};
    settings.style.afterFill = {0x12, 0x34, 0x56, 255};
    settings.style.beforeEdge = {0, 0, 0x20, 255};
    settings.style.shadowColour = {0, 0, 0, 128};
    settings.style.edge = 6;
    settings.style.shadow = 3;
    const std::string script = displayAss({"[00:05:00]あ[00:06:00]"}, {}, settings);
    EXPECT_NE(script.find("\nPlayResX: 1280\nPlayResY: 720\n"), std::string::npos);
    const auto styles = linesStarting(script, "Style: ");
    ASSERT_EQ(styles.size(), 3U);
    EXPECT_EQ(styles[0], "Style: Row,Noto Sans CJK JP,42.67,&H00563412,&H00FFFFFF,&H00200000,"
                         "&H7F000000,-1,0,0,0,100,100,0,0,1,4,2,1,0,0,0,1");
    EXPECT_EQ(permina::core::formats::assColour({1, 2, 3, 0}), "&HFF030201");
}

// The edge has no sweep in ASS: each piece's turns from its colour before the wipe to the one
// after it over the piece's time, set back first from the turn of the piece before.
TEST(AssDisplay, eachPiecesEdgeTurnsToTheColourAfterTheWipeOverItsTime) {
    VideoSettings settings = simple();
    settings.style.beforeEdge = {0x10, 0x20, 0x30, 255};
    settings.style.afterEdge = {255, 255, 255, 255};
    const auto events = linesStarting(
        displayAss({"[00:01:00]あ[00:01:50]い[00:02:00]"}, {}, settings), "Dialogue:");
    ASSERT_EQ(events.size(), 1U);
    EXPECT_NE(events[0].find("{\\k100}{\\kf50\\3c&H302010&\\t(1000,1500,\\3c&HFFFFFF&)}あ"
                             "{\\kf50\\3c&H302010&\\t(1500,2000,\\3c&HFFFFFF&)}い"),
              std::string::npos)
        << events[0];
}

// A wider edge and another shadow once wiped turn with the colour; the same ones are not written.
TEST(AssDisplay, theEdgesWidthAndTheShadowTurnWithItWhenTheyDiffer) {
    VideoSettings settings = simple();
    settings.frame = {1280, 720};
    settings.style.afterEdgeWidth = 6;
    settings.style.afterShadow = settings.style.shadow;
    const auto events =
        linesStarting(displayAss({"[00:01:00]あ[00:01:50]"}, {}, settings), "Dialogue:");
    ASSERT_EQ(events.size(), 1U);
    EXPECT_NE(events[0].find("{\\kf50\\bord2.67\\t(1000,1500,\\bord4)}あ"), std::string::npos)
        << events[0];
}

// The title card, centred, for the song's title and artist; without a song, the file's name.
TEST(AssDisplay, theTitleCardIsAnEventBeforeTheFirstRow) {
    SongInfo song;
    song.title = "夜空";
    song.artist = "歌手";
    const auto events = linesStarting(displayAss({"[00:10:00]あ[00:11:00]"}, song, simple()),
                                      "Dialogue: 0,0:00:00.00,0:00:05.00,Title,");
    ASSERT_EQ(events.size(), 2U);
    EXPECT_NE(events[0].find("\\fad(300,300)}夜空"), std::string::npos) << events[0];
    EXPECT_NE(events[1].find("}歌手"), std::string::npos) << events[1];
    EXPECT_NE(events[0].find("\\pos(920,"), std::string::npos) << events[0]; // 80 px wide
}

// Without fonts given (core opens none), the export still lays the rows out, by the estimate;
// today's ASS export stays as it is beside it.
TEST(AssDisplay, theRegistrysEntryWorksWithoutFontsAndLeavesTheAssExportAlone) {
    const std::vector<std::string> rows{"[00:01:00]あ[00:02:00]"};
    const std::string display =
        permina::core::exportLyrics(ExportFormat::assKaraoke, rows, {}, "Permina test");
    EXPECT_EQ(linesStarting(display, "Dialogue:").size(), 1U);
    EXPECT_NE(display.find("{\\kf100\\3c&H301818&\\t(1000,2000,\\3c&HFFFFFF&)}あ"),
              std::string::npos)
        << display;
    const auto* format = permina::core::lyricFormatNamed("ass-karaoke");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->extension, "ass");
    const std::string plain =
        permina::core::exportLyrics(ExportFormat::ass, rows, {}, "Permina test");
    EXPECT_NE(plain.find(",Default,,0,0,0,,{\\k100}あ"), std::string::npos);
}

} // namespace
