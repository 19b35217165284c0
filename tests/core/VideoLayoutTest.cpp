// The karaoke video's layout: where rows and readings stand, when they show and are wiped.
#include "core/VideoLayout.h"

#include "VideoTestFont.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using permina::core::LaidRow;
using permina::core::SongInfo;
using permina::core::VideoLayout;
using permina::core::VideoLine;
using permina::core::VideoRow;
using permina::core::VideoSettings;

const permina::test::SimpleFont kFont;

using Rows = permina::test::VideoTestRows;

VideoSettings settings() {
    VideoSettings made;
    made.fonts = {&kFont, &kFont};
    made.fallbackTitle = "lyrics.txt";
    return made;
}

VideoLayout laidOut(std::vector<std::string> sheet, const SongInfo& song = {},
                    const VideoSettings& with = settings()) {
    Rows rows(std::move(sheet));
    const std::vector<VideoRow> timed = permina::core::videoRows(rows);
    return permina::core::layOutVideo(timed, song, with);
}

// Rows alternate upper (left at the margin) and lower (right at the margin), each shown a
// lead-in before it is sung, never before the row two before it on its line is sung, and gone
// when the row after next comes; a break longer than the clearing time clears the screen and
// starts upper again.
TEST(VideoLayout, rowsAlternateAndShowFromTheirLeadInUntilTheRowAfterNext) {
    const VideoLayout layout = laidOut({
        "[00:10:00]あい[00:11:00]う[00:12:00]", // upper, 1:2 s: 8.5 to the third's appearance
        "[00:12:50]かき[00:13:00]",             // lower
        "[00:13:20]さ[00:14:00]",   // upper: the lead-in would reach into the first's singing
        "[00:15:00]たち[00:16:00]", // lower
        "[00:30:00]なに[00:31:00]", // after a break: upper again
        "untimed row",              // not shown
        "[00:32:00]",               // no text: not shown
        "[00:33:00]は[00:34:00]",   // lower
    });
    const struct {
        std::size_t index;
        VideoLine place;
        std::int32_t appear;
        std::int32_t disappear;
    } expected[] = {
        {0, VideoLine::upper, 8500, 12000},  {1, VideoLine::lower, 11000, 13500},
        {2, VideoLine::upper, 12000, 17000}, {3, VideoLine::lower, 13500, 17000},
        {4, VideoLine::upper, 28500, 35000}, {7, VideoLine::lower, 31500, 35000},
    };
    ASSERT_EQ(layout.rows.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const LaidRow& row = layout.rows[i];
        EXPECT_EQ(row.index, expected[i].index);
        EXPECT_EQ(row.place, expected[i].place);
        EXPECT_EQ(row.appear, expected[i].appear);
        EXPECT_EQ(row.disappear, expected[i].disappear);
        ASSERT_EQ(row.lines.size(), 1U);
        const auto& line = row.lines.front();
        EXPECT_DOUBLE_EQ(line.size, 64);
        if (row.place == VideoLine::upper) {
            EXPECT_DOUBLE_EQ(line.x, 96);
            EXPECT_DOUBLE_EQ(line.baseline, 890);
        } else {
            EXPECT_DOUBLE_EQ(line.x + line.width, 1920 - 96);
            EXPECT_DOUBLE_EQ(line.baseline, 1005);
        }
    }
    // The first row's pieces: "あい" over 1 s, "う" over the next.
    const auto& pieces = layout.rows[0].lines[0].pieces;
    ASSERT_EQ(pieces.size(), 2U);
    EXPECT_EQ(pieces[0].text, "あい");
    EXPECT_DOUBLE_EQ(pieces[0].x, 96);
    EXPECT_DOUBLE_EQ(pieces[0].width, 64);
    EXPECT_EQ(pieces[0].wipeStart, 10000);
    EXPECT_EQ(pieces[0].wipeEnd, 11000);
    EXPECT_DOUBLE_EQ(pieces[1].x, 160);
    EXPECT_EQ(pieces[1].wipeStart, 11000);
    EXPECT_EQ(pieces[1].wipeEnd, 12000);
}

// Units sung on in their piece are wiped by their share of its width; a pause keeps its time
// and no room; a row timed only by its line is wiped until the next row; the punctuation after
// the end tag is drawn with the last piece.
TEST(VideoLayout, unitsAndPausesAreWipedInTheTimesOfTheirPieces) {
    const VideoLayout layout = laidOut({
        "[00:01:00]あい[00:02:00][00:03:00]う[00:04:00]！",
        "[00:05:00]line",
        "[00:06:00]next",
    });
    ASSERT_EQ(layout.rows.size(), 3U);
    const LaidRow& row = layout.rows[0];
    ASSERT_EQ(row.units.size(), 3U);
    // "あ" and "い" share one piece: half its time each.
    EXPECT_EQ(row.units[0].wipeStart, 1000);
    EXPECT_EQ(row.units[0].wipeEnd, 1500);
    EXPECT_EQ(row.units[1].wipeStart, 1500);
    EXPECT_EQ(row.units[1].wipeEnd, 2000);
    EXPECT_EQ(row.units[2].wipeStart, 3000);
    EXPECT_EQ(row.units[2].wipeEnd, 4000);
    const auto& pieces = row.lines[0].pieces;
    ASSERT_EQ(pieces.size(), 4U);
    EXPECT_TRUE(pieces[1].pause());
    EXPECT_EQ(pieces[1].wipeStart, 2000);
    EXPECT_EQ(pieces[1].wipeEnd, 3000);
    EXPECT_EQ(pieces[2].text, "う");
    EXPECT_DOUBLE_EQ(pieces[2].x, pieces[0].x + pieces[0].width);
    EXPECT_EQ(pieces[3].text, "！");
    EXPECT_EQ(pieces[3].wipeStart, 4000);
    EXPECT_EQ(pieces[3].wipeEnd, 4000);
    EXPECT_EQ(row.sungUntil, 4000);
    // A row timed as a line: its one piece is wiped until the next row starts.
    EXPECT_EQ(layout.rows[1].lines[0].pieces[0].wipeEnd, 6000);
}

// The title card shows from the start when the first row leaves room for its lead-in: the song's
// title and artist, else the file's name; it is gone when the first row shows.
TEST(VideoLayout, theTitleCardFillsTheTimeBeforeTheFirstRow) {
    SongInfo song;
    song.title = "夜空";
    song.artist = "歌手";
    const struct {
        const char* name;
        std::string first;
        SongInfo song;
        std::vector<std::string> lines; // none: no card
        std::int32_t disappear;
    } cases[] = {
        {"titleAndArtist", "[00:10:00]あ[00:11:00]", song, {"夜空", "歌手"}, 5000},
        {"cutShortByTheFirstRow", "[00:04:00]あ[00:05:00]", song, {"夜空", "歌手"}, 2500},
        {"theFileNameWithoutATitle", "[00:10:00]あ[00:11:00]", {}, {"lyrics.txt"}, 5000},
        {"noRoomBeforeTheFirstRow", "[00:01:00]あ[00:02:00]", song, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoLayout layout = laidOut({c.first}, c.song);
        if (c.lines.empty()) {
            EXPECT_FALSE(layout.title);
            continue;
        }
        ASSERT_TRUE(layout.title);
        EXPECT_EQ(layout.title->appear, 0);
        EXPECT_EQ(layout.title->disappear, c.disappear);
        ASSERT_EQ(layout.title->lines.size(), c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const auto& line = layout.title->lines[i];
            EXPECT_EQ(line.pieces.at(0).text, c.lines[i]);
            EXPECT_NEAR(line.x + line.width / 2, 960, 0.01); // centred
        }
    }
}

// A reading stands centred over the boxes of its characters, its bottom the gap above their top,
// its morae wiped from the tags of its ruby line (the first with its parent).
TEST(VideoLayout, readingsAreCentredOverTheirCharactersAndWipedByTheirMorae) {
    const VideoLayout layout = laidOut({
        "[00:01:00]夜空[00:02:20]に[00:03:00]",
        "[00:04:00]夜空[00:05:00]",
        "@Ruby1=夜空,よ[00:00:40]ぞ[00:00:80]ら",
    });
    ASSERT_EQ(layout.rows.size(), 2U);
    for (const LaidRow& row : layout.rows) {
        ASSERT_EQ(row.readings.size(), 1U);
        const auto& reading = row.readings.front();
        const auto& line = row.lines.front();
        // 夜空 is the row's first two characters.
        EXPECT_DOUBLE_EQ(reading.overLeft, line.x);
        EXPECT_DOUBLE_EQ(reading.overRight, line.x + 64);
        EXPECT_DOUBLE_EQ(reading.line.x + reading.line.width / 2, line.x + 32);
        EXPECT_DOUBLE_EQ(reading.line.width, 42); // three kana of size 28
        EXPECT_DOUBLE_EQ(reading.line.baseline + reading.line.descent,
                         line.baseline - line.ascent + 4); // the default gap is -4
    }
    const auto& morae = layout.rows[0].readings[0].line.pieces;
    ASSERT_EQ(morae.size(), 3U);
    const std::int32_t expected[][2] = {{1000, 1400}, {1400, 1800}, {1800, 2200}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(morae[i].wipeStart, expected[i][0]) << i;
        EXPECT_EQ(morae[i].wipeEnd, expected[i][1]) << i;
        EXPECT_DOUBLE_EQ(morae[i].x,
                         layout.rows[0].readings[0].line.x + 14 * static_cast<double>(i));
    }
    EXPECT_EQ(layout.rows[1].readings[0].line.pieces[2].wipeEnd, 5000);
}

// A row too wide for the frame is made smaller as far as the style lets it, and beyond that
// broken after a space or punctuation into lines that each fit, the upper row growing upwards;
// its units and readings follow their characters to their line.
TEST(VideoLayout, rowsTooWideAreMadeSmallerOrBroken) {
    // 52 kana are 1664 px at 64: 1728 px of room, so they fit; 60 are 1920.
    const std::string kana52 = [] {
        std::string text;
        for (int i = 0; i < 52; ++i) {
            text += "あ";
        }
        return text;
    }();
    const VideoLayout fits = laidOut({"[00:01:00]" + kana52 + "[00:02:00]"});
    EXPECT_DOUBLE_EQ(fits.rows[0].scale, 1);
    const VideoLayout smaller = laidOut({"[00:01:00]" + kana52 + "いいいいいいいい[00:02:00]"});
    ASSERT_EQ(smaller.rows[0].lines.size(), 1U);
    EXPECT_NEAR(smaller.rows[0].scale, 1728.0 / 1920, 1e-9);
    EXPECT_NEAR(smaller.rows[0].lines[0].width, 1728, 1e-6);
    EXPECT_NEAR(smaller.rows[0].lines[0].size, 64 * 1728.0 / 1920, 1e-9);

    // 80 characters with a comma after the 30th and a space after the 45th: broken at the one
    // nearer the middle.
    std::string wide = "[00:01:00]";
    for (int i = 0; i < 80; ++i) {
        wide += i == 29 ? "、" : (i == 44 ? "　" : "か");
    }
    wide += "[00:09:00]";
    const VideoLayout broken = laidOut({wide, "@Ruby1=か,カ"});
    const LaidRow& row = broken.rows.at(0);
    EXPECT_DOUBLE_EQ(row.scale, 1);
    ASSERT_EQ(row.lines.size(), 2U);
    EXPECT_EQ(row.lines[0].pieces.at(0).text.size(), 45 * 3U);
    EXPECT_LT(row.lines[0].baseline, row.lines[1].baseline);
    EXPECT_DOUBLE_EQ(row.lines[1].baseline, 890);
    for (const auto& line : row.lines) {
        EXPECT_LE(line.width, 1728);
        EXPECT_DOUBLE_EQ(line.x, 96);
    }
    // The line's piece keeps its share of the piece's 8 s: 45 of 80 characters.
    EXPECT_EQ(row.lines[0].pieces[0].wipeEnd, 1000 + 4500);
    EXPECT_EQ(row.lines[1].pieces[0].wipeStart, 5500);
    // The last character's unit and reading are on the second line.
    ASSERT_EQ(row.readings.size(), 78U);
    EXPECT_EQ(row.units.back().line, 1U);
    EXPECT_EQ(row.readings.back().overLine, 1U);
    EXPECT_LT(row.readings.back().line.baseline, row.lines[1].baseline - row.lines[1].ascent);
    EXPECT_GT(row.readings.back().line.baseline, row.lines[0].baseline);

    // The lower row grows downwards, right-aligned, as far as the frame's bottom lets it.
    const VideoLayout lower = laidOut({"[00:00:50]あ[00:00:80]", wide});
    const LaidRow& second = lower.rows.at(1);
    ASSERT_EQ(second.place, VideoLine::lower);
    ASSERT_EQ(second.lines.size(), 2U);
    EXPECT_LT(second.lines[0].baseline, second.lines[1].baseline);
    EXPECT_DOUBLE_EQ(second.lines[1].baseline + second.lines[1].descent, 1080);
    for (const auto& line : second.lines) {
        EXPECT_DOUBLE_EQ(line.x + line.width, 1920 - 96);
    }
}

// Characters the font draws in another one are told, once each.
TEST(VideoLayout, charactersInAFallbackFontAreTold) {
    const VideoLayout layout = laidOut({"[00:01:00]★あ[00:02:00]", "[00:03:00]★[00:04:00]"});
    EXPECT_EQ(layout.fallsBack, std::vector<char32_t>{U'★'});
}

// The sheet's offset moves every time as the other exports move it.
TEST(VideoLayout, theSheetsOffsetMovesEveryTime) {
    const VideoLayout layout = laidOut({"[offset:+500]", "[00:10:00]あ[00:11:00]"});
    ASSERT_EQ(layout.rows.size(), 1U);
    EXPECT_EQ(layout.rows[0].sungFrom, 9500);
    EXPECT_EQ(layout.rows[0].lines[0].pieces[0].wipeEnd, 10500);
}

// LRC's repeated line is the line at each of its times, the rows then in time order.
TEST(VideoLayout, aRepeatedLineIsShownAtEachOfItsTimes) {
    const VideoLayout layout =
        laidOut({"[00:22.00][00:40.00]くりかえし", "[00:30.00]なか", "[00:50.00]おわり"});
    ASSERT_EQ(layout.rows.size(), 4U);
    const std::int32_t starts[] = {22000, 30000, 40000, 50000};
    const std::size_t indexes[] = {0, 1, 0, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(layout.rows[i].sungFrom, starts[i]) << i;
        EXPECT_EQ(layout.rows[i].index, indexes[i]) << i;
        ASSERT_EQ(layout.rows[i].lines.at(0).pieces.size(), 1U);
        EXPECT_EQ(layout.rows[i].lines[0].pieces[0].wipeStart, starts[i]);
    }
    EXPECT_EQ(layout.rows[0].lines[0].pieces[0].text, "くりかえし");
    EXPECT_EQ(layout.rows[0].lines[0].pieces[0].wipeEnd, 27000); // a line's while at most
    EXPECT_EQ(layout.rows[2].place, VideoLine::upper); // a break before it cleared the screen
}

} // namespace
