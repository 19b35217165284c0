#pragma once

#include "LyricTiming.h"
#include "VideoFont.h"
#include "VideoStyle.h"
#include "formats/LyricFormat.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace permina::core {

// Where the lyrics of a karaoke video stand and when they show and are wiped: the one layout that
// the display ASS writes and the video's renderer draws. Positions are pixels of the frame, x to
// the right and y down from its top left corner; times are milliseconds of the song.

struct FrameSize {
    int width = 1920;
    int height = 1080;
    bool operator==(const FrameSize&) const = default;
};

// What a layout is made with: the style, the frame and the fonts that measure the text (the same
// font files the renderer draws with; a font left out is estimated, EstimatedFontMetrics), and
// the name shown on the title card when the song has no title (the lyric file's name, say).
struct VideoSettings {
    VideoStyle style;
    FrameSize frame;
    VideoFonts fonts;
    std::string fallbackTitle;
};

// A timed row as the layout reads it: its text (UTF-8) and its timing on that text, readings
// included. `index` is the row of the sheet.
struct VideoRow {
    std::size_t index = 0;
    std::string text;
    RowTiming timing;
};

// The timed rows of an export's rows, in order, with the readings their ruby lines give them and
// the sheet's offset ("[offset:…]" in its head) applied as the other exports apply it. A row that
// repeats its line ("[00:09.01][00:30.00]text") is the line at each of its times, and then every
// row comes in time order, as in the other exports.
std::vector<VideoRow> videoRows(ExportRows& rows);

// A stretch of text drawn in one go and wiped from `wipeStart` to `wipeEnd` left to right, at
// an even pace over its advance box: the text of one piece of the row on one line (a tag to the
// next; the punctuation after the end tag is a piece of its own, turned at the row's end) or
// one mora of a reading. A pause is a piece with no text: no width, only a time in which
// nothing is wiped.
struct LaidText {
    std::string text;
    double x = 0; // the left of its first character's box
    double width = 0;
    // Where the renderer's wipe of it begins: the ink of its first character. The wipe moves on
    // from there at the pace of `width` over its time.
    double sweepX = 0;
    std::int32_t wipeStart = 0;
    std::int32_t wipeEnd = 0;
    // The bytes of the row's text it shows (a reading's: of the reading); a pause's is empty,
    // where the text after it begins.
    TextRange source;
    bool pause() const { return text.empty(); }
};

// One sung unit of a row, where it stands and when it is wiped (a unit sung on in its piece is
// wiped in its turn over the piece's time, by its share of the piece's width).
struct LaidUnit {
    TextRange source;
    std::size_t line = 0; // of the row's lines
    double x = 0;
    double width = 0;
    std::int32_t wipeStart = 0;
    std::int32_t wipeEnd = 0;
};

// A line of text as drawn: its pieces in order from its left, on one baseline, at one size.
struct LaidLine {
    std::vector<LaidText> pieces;
    double x = 0; // left of the first character's box
    double width = 0;
    double baseline = 0;
    double size = 0;    // the renderer's font size
    double ascent = 0;  // of the font at that size: the line's box is baseline - ascent ...
    double descent = 0; // ... to baseline + descent
};

// A reading over characters of its row: drawn as a line of its own, centred over the boxes of
// the characters it reads, its morae wiped by their tags.
struct LaidReading {
    LaidLine line;  // its pieces are its morae (or one piece when it has no tags of its own)
    TextRange over; // the bytes of the row's text it reads
    std::size_t overLine = 0; // the row's line those characters stand on
    double overLeft = 0;      // the left of their first box and the right of their last
    double overRight = 0;
};

// Which of the two lines of the screen a row is shown on: the upper one left-aligned, the lower
// one right-aligned, in turn.
enum class VideoLine { upper, lower };

struct LaidRow {
    std::size_t index = 0; // the sheet's row
    VideoLine place = VideoLine::upper;
    std::int32_t appear = 0;     // shown from
    std::int32_t disappear = 0;  // until
    std::int32_t sungFrom = 0;   // its first tag
    std::int32_t sungUntil = 0;  // the end of its last wipe
    std::vector<LaidLine> lines; // one, or more for a row broken to fit the frame
    std::vector<LaidUnit> units;
    std::vector<LaidReading> readings;
    double scale = 1; // below 1 when made smaller to fit
};

// The song's title and artist, centred in the frame before the first row shows.
struct TitleCard {
    std::int32_t appear = 0;
    std::int32_t disappear = 0;
    std::vector<LaidLine> lines; // the title, then the artist when known
};

struct VideoLayout {
    FrameSize frame;
    std::optional<TitleCard> title;
    std::vector<LaidRow> rows; // in the order they are sung
    // Characters of the lyrics the style's font has no glyph for: drawn in a fallback font, or
    // not at all. Each once, in the order first met.
    std::vector<char32_t> fallsBack;
    std::vector<char32_t> missing;
};

// The layout of `rows` (timed rows in sheet order; see videoRows). Rows with no tags, or with no
// text, are not shown. `song` gives the title card its title and artist.
VideoLayout layOutVideo(std::span<const VideoRow> rows, const SongInfo& song,
                        const VideoSettings& settings);

} // namespace permina::core
