#pragma once

#include "EditRecord.h"
#include "Encoding.h"
#include "Ruby.h"
#include "TagEdit.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace permina::core {

class Sheet;

// What is sung when: the one reading of a row's tags that the export, the preview, the song's
// marks and the tag check share.

// One piece of a timed row: the text sung from `start` (milliseconds) until the next piece starts
// or the row ends. An empty text is a pause: nothing is sung from its start to the next piece.
struct TimedPiece {
    std::string_view text;
    std::int64_t start = 0;
};

// A row read for its times: the tag it begins with, its pieces in order, and the tag it ends
// with, if any. A row "[00:12:34]あ[00:12:60]な[00:12:85]た[00:13:40]" begins at 12.34 s, sings
// "あ" from 12.34, "な" from 12.60, "た" from 12.85, and ends at 13.40. A tag between two tags
// ends the unit before it and starts a pause. A last tag followed by punctuation or spaces only
// ends the row there too: "う[00:22:78]！" ends at 22.78 s, the "！" shown with "う".
struct TimedRow {
    std::int64_t start = 0;
    std::vector<TimedPiece> pieces; // the first starts at `start`; none when the row has no text
    std::optional<std::int64_t> end;
    // Punctuation or spaces after the end tag (empty when none): shown with the last piece, whose
    // text they end, and never sung.
    std::string_view tail;
    // Whether the row has any tag besides the one it begins with.
    bool hasUnitTags = false;
    // The text piece `index` shows: its own, and the tail after the last one.
    std::string pieceText(std::size_t index) const;
    // The row's text without its tags.
    std::string plainText() const;
};

// Reads a row of text (UTF-8, no byte-order mark) into `row`, reusing its storage; false, and
// `row` undefined, when the row does not begin with a time tag. Text that only looks like a tag
// (an empty tag "[]", seconds past 59) is kept as text.
bool readTimedRow(std::string_view text, TimedRow& row);

// Bytes [begin, end) of a row as the sheet holds them.
struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const TextRange&) const = default;
};

// A reading (ruby) over a range of a row's text: the reading without its tags, and when its
// characters start where its ruby line times them (relative to the occurrence there, made
// absolute here). `line` is the sheet's row that gives it.
struct Reading {
    struct Start {
        std::size_t at = 0; // bytes of `text`
        std::int32_t milliseconds = 0;
        bool operator==(const Start&) const = default;
    };
    TextRange over;
    std::string text;
    std::vector<Start> starts;
    std::size_t line = 0;
    bool operator==(const Reading&) const = default;
};

// A row of the sheet read for its times, on its own bytes: every tag where it stands, and the
// pieces of text between them with the time each is sung from. A piece with no text between two
// tags is a pause. The readings over its text come from the sheet's ruby lines (see Ruby.h); the
// singer has its place here, no row carries one yet.
struct RowTiming {
    struct Piece {
        TextRange text;
        std::int32_t start = 0;
        // Where the next piece starts or the row's end tag stands; the piece's own start when
        // nothing after it says.
        std::int32_t end = 0;
        bool pause() const { return text.begin == text.end; }
    };
    // A sung unit (see SungUnits.h) and the piece it is sung in: its own start when a tag stands
    // right before it (the first unit's is the row's), else it is sung on in its piece.
    struct Unit {
        TextRange text;
        std::size_t piece = 0;
        bool started = false;
    };
    std::vector<LeadingTag> tags; // in the order they stand; the first is the leading one
    std::vector<Piece> pieces;    // the text after each tag that has text or a tag after it
    std::vector<Unit> units;
    std::optional<std::int32_t> end; // the row ends with a tag after its text
    // Punctuation or spaces after the end tag (empty when none): shown, never sung.
    TextRange tail;
    std::vector<Reading> readings;
    std::optional<std::string> singer;

    bool timed() const { return !tags.empty(); }
    std::int32_t start() const { return tags.front().milliseconds; }
    // Whether the row is timed a unit at a time: it has tags inside its text.
    bool byUnit() const { return tags.size() > 1; }
    // How far the row is sung at `reading`: the byte where its first tag still to come stands, or
    // the row's end (`size`) once every tag has passed. Nothing for a row timed as a line.
    std::optional<std::size_t> sungUntil(std::int32_t reading, std::size_t size) const;
};

// The timing of a row; not timed when the row does not begin with a time tag.
RowTiming rowTiming(std::string_view row, std::size_t index, Encoding encoding);

// The ruby lines of a sheet that can be read, in the order they stand, with the rows they stand
// in.
struct SheetRuby {
    std::vector<RubyLine> lines;
    std::vector<std::size_t> rows;
    bool empty() const { return lines.empty(); }
};
SheetRuby sheetRuby(const Sheet& sheet, Encoding encoding);

// A row as the ruby lines read it: its text without its tags (a row beginning with "@" has none
// that is lyrics), its sung units with their times, and the way back to the row's bytes.
class RubyText {
public:
    RubyText(std::string_view row, std::size_t index, const RowTiming& timing, Encoding encoding);
    bool lyric() const { return lyric_; }
    LyricRowText lyricRowText() const { return {text_, units_}; }
    // The row's byte at byte `at` of the text: where a range that begins (`end` false) or ends
    // there stands in the row.
    std::size_t rowByte(std::size_t at, bool end) const;

private:
    struct Segment {
        std::size_t text = 0; // where a run of text between tags begins in text_
        std::size_t row = 0;  // and in the row
    };
    std::size_t textByte(std::size_t rowAt) const;

    std::string text_;
    std::vector<SungSpan> units_;
    std::vector<Segment> segments_;
    bool lyric_ = false;
};

// The readings the lines place over a row, whose timing is `timing` (a row of lyrics that is
// not timed yet gets those of lines without times). A row beginning with "@" gets none.
std::vector<Reading> rowReadings(std::string_view row, std::size_t index, const RowTiming& timing,
                                 const SheetRuby& ruby, Encoding encoding);

// The timing of every row of a sheet, each read when first asked for and read again after an edit
// touches it: what a view of the song follows through the document's signals. The ruby lines are
// read again after an edit of one of them or of a row that could become one.
class LyricTiming {
public:
    // Every row may have changed (a load, a clear), or the encoding did.
    void rowsReplaced();
    // `edit` was made or taken back: its rows are read again when next asked for.
    void rowsEdited(const Edit& edit);
    // The timing of row `index` of `sheet`.
    const RowTiming& row(const Sheet& sheet, std::size_t index, Encoding encoding);

    // The sheet's ruby lines, read once and again only after an edit that may change them.
    const SheetRuby& ruby(const Sheet& sheet, Encoding encoding);

private:
    struct Known {
        std::size_t index = 0;
        RowTiming timing;
    };
    // The few rows a view asks for in turn (the row being sung, the next one): a small cache.
    static constexpr std::size_t kKept = 8;
    std::vector<Known> known_;
    RowTiming untimed_;
    std::optional<Encoding> encoding_;
    std::optional<SheetRuby> ruby_;
};

} // namespace permina::core
