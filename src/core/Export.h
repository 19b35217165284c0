#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace permina::core {

// One piece of a timed row: the text sung from `start` (milliseconds) until the next piece starts
// or the row ends. An empty text is a pause: nothing is sung from its start to the next piece.
struct TimedPiece {
    std::string_view text;
    std::int64_t start = 0;
};

// A row read for its times: the tag it begins with, its pieces in order, and the tag it ends
// with, if any. A row "[00:12:34]あ[00:12:60]な[00:12:85]た[00:13:40]" begins at 12.34 s, sings
// "あ" from 12.34, "な" from 12.60, "た" from 12.85, and ends at 13.40. A tag between two tags
// ends the unit before it and starts a pause.
struct TimedRow {
    std::int64_t start = 0;
    std::vector<TimedPiece> pieces; // the first starts at `start`; none when the row has no text
    std::optional<std::int64_t> end;
    // Whether the row has any tag besides the one it begins with.
    bool hasUnitTags = false;
    // The row's text without its tags.
    std::string plainText() const;
};

// Reads a row of text (UTF-8, no byte-order mark) into `row`, reusing its storage; false, and
// `row` undefined, when the row does not begin with a time tag. Text that only looks like a tag
// (an empty tag "[]", seconds past 59) is kept as text.
bool readTimedRow(std::string_view text, TimedRow& row);

enum class ExportFormat { lrc, enhancedLrc, ass, srt, webVtt, ttml };

// Each format with the name the command line knows it by and the extension of its files (without
// the dot); both LRC forms make ".lrc" files.
struct ExportFormatNames {
    ExportFormat format;
    std::string_view name;
    std::string_view extension;
};
inline constexpr ExportFormatNames kExportFormats[] = {
    {ExportFormat::lrc, "lrc", "lrc"},    {ExportFormat::enhancedLrc, "elrc", "lrc"},
    {ExportFormat::ass, "ass", "ass"},    {ExportFormat::srt, "srt", "srt"},
    {ExportFormat::webVtt, "vtt", "vtt"}, {ExportFormat::ttml, "ttml", "ttml"},
};
std::optional<ExportFormat> exportFormatNamed(std::string_view name);
std::string_view exportExtension(ExportFormat format);

// What is known of the song the lyrics go with, for the formats that have a place for it. Texts
// are UTF-8; empty texts and a length of 0 count as unknown.
struct SongInfo {
    std::string title;
    std::string artist;
    std::string album;
    std::int64_t lengthMs = 0;
};

// The rows an export reads: count() of them, each handed out as UTF-8 text that lasts until the
// next row is asked for. They are asked for in order, some of them twice.
class ExportRows {
public:
    virtual ~ExportRows() = default;
    virtual std::size_t count() const = 0;
    virtual std::string_view row(std::size_t index) = 0;
    // False when row `index` cannot begin with a time tag, told without making its text (which
    // is then not asked for): a row that does not begin with "[". True when it may.
    virtual bool mayBeTimed(std::size_t index) {
        (void)index;
        return true;
    }
};

// The bytes of the lyrics in `format`: UTF-8 without a byte-order mark, LF line ends. `rows` are
// the sheet's rows as UTF-8 text; rows that do not begin with a time tag (an empty tag among
// them) are left out. `program` names the writer ("Permina 1.000") where a format records it.
//
// A timed row that is blank keeps its line in the LRC forms, where it clears the display; in the
// other formats it writes no cue of its own but ends the one before it.
//
// The bytes go to `put` in order as they are made, in pieces of kExportPiece bytes or more (the
// last one may be smaller), so that the export never lies whole in memory. The pieces are made
// in one buffer, used again for the next: a piece lasts only until `put` returns.
void exportLyrics(ExportFormat format, ExportRows& rows, const SongInfo& song,
                  std::string_view program, const std::function<void(std::string_view)>& put);
inline constexpr std::size_t kExportPiece = std::size_t{1} << 20;

// Whether the rows of `format` are written each on its own (the LRC forms), so that the export
// may be made in ranges of rows, apart, and joined in order: see exportLyricRows.
bool exportsRowByRow(ExportFormat format);

// Appends the bytes of rows [first, last) of the export in `format` to `out`: the header too when
// `first` is 0. The ranges of a split of all the rows, joined in order, give what exportLyrics
// gives; only the range's rows are asked for. A format not written row by row takes only the
// range of all rows (std::invalid_argument for any other).
void exportLyricRows(ExportFormat format, ExportRows& rows, std::size_t first, std::size_t last,
                     const SongInfo& song, std::string_view program, std::string& out);

// The same bytes, whole.
std::string exportLyrics(ExportFormat format, std::span<const std::string_view> rows,
                         const SongInfo& song, std::string_view program);
std::string exportLyrics(ExportFormat format, const std::vector<std::string>& rows,
                         const SongInfo& song, std::string_view program);

// How long a row's cue lasts when nothing after it says where it ends.
inline constexpr std::int64_t kLastCueMs = 5000;

} // namespace permina::core
