#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace permina::core {

struct VideoSettings; // VideoLayout.h

// The formats players read. Each is one entry of the registry below, written by its own file in
// this folder.
enum class ExportFormat { lrc, enhancedLrc, ass, srt, webVtt, ttml, assKaraoke };

// What is known of the song the lyrics go with, for the formats that have a place for it. Texts
// are UTF-8; empty texts and a length of 0 count as unknown.
struct SongInfo {
    std::string title;
    std::string artist;
    std::string album;
    std::int64_t lengthMs = 0;
    // How the formats that lay the lyrics out as a video does (the display ASS) place them: the
    // style, the frame and the fonts. None: the default style, the fonts estimated.
    const VideoSettings* video = nullptr;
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
    // False when row `index` cannot be a ruby line (see Ruby.h), told the same way: a row that
    // does not begin with "@". Rows that may be are asked for by the formats that write readings.
    virtual bool mayBeRuby(std::size_t index) {
        (void)index;
        return true;
    }
};

// How long a row's cue lasts when nothing after it says where it ends.
inline constexpr std::int64_t kLastCueMs = 5000;

// The bytes of an export as they are made, gathered in one buffer that goes out and is used again
// whenever it holds a piece of kExportPiece bytes or more. Writers append to `text` and call
// rowDone() after each row.
inline constexpr std::size_t kExportPiece = std::size_t{1} << 20;
class ExportOutput {
public:
    explicit ExportOutput(const std::function<void(std::string_view)>& put) : put_(put) {
        text.reserve(kExportPiece + kExportPiece / 8); // a row seldom takes it past that
    }
    void rowDone() {
        if (text.size() >= kExportPiece) {
            flush();
        }
    }
    void finish() {
        if (!text.empty()) {
            flush();
        }
    }

    std::string text;

private:
    void flush() {
        put_(text);
        text.clear();
    }

    const std::function<void(std::string_view)>& put_;
};

// Writes the lyrics in one format: UTF-8 without a byte-order mark, LF line ends; rows that do not
// begin with a time tag are left out.
class LyricWriter {
public:
    virtual ~LyricWriter() = default;
    // The whole export of `rows`; `program` names the writer where the format records it.
    virtual void write(ExportRows& rows, const SongInfo& song, std::string_view program,
                       ExportOutput& out) const = 0;
    // Whether each row is written on its own, so that ranges of rows may be written apart
    // (writeRows) and joined in order.
    virtual bool writesRowByRow() const { return false; }
    // Rows [first, last) appended to `out`, the header too when `first` is 0; only for a writer
    // that writes row by row.
    virtual void writeRows(ExportRows& rows, std::size_t first, std::size_t last,
                           const SongInfo& song, std::string_view program, std::string& out) const;
};

// A file a reader refuses: not of its format, or with a time it cannot read, on line `line`
// (counted from 1; 0 for the file as a whole).
class LyricReadError : public std::runtime_error {
public:
    LyricReadError(std::size_t lineNumber, const std::string& why)
        : std::runtime_error(why), line(lineNumber) {}
    std::size_t line;
};

// What a reader passed over that the user should hear of.
struct ReadReport {
    std::size_t droppedOverrides = 0; // ASS override blocks other than karaoke
};

// Reads a file of the format into lyric rows, each beside its writer.
class LyricReader {
public:
    virtual ~LyricReader() = default;
    // The rows of `bytes` as the sheet holds them, each ended by CR LF: tags in a form the sheet
    // reads (LRC's own forms are kept). Throws LyricReadError.
    virtual std::string read(std::string_view bytes, ReadReport& report) const = 0;
    std::string read(std::string_view bytes) const {
        ReadReport report;
        return read(bytes, report);
    }
    // Whether `bytes` look like a file of the format, whatever its name.
    virtual bool recognises(std::string_view bytes) const = 0;
};

// A format as the program offers it: the name the command line knows it by, the extension of its
// files (without the dot; both LRC forms make ".lrc" files), the description of its filter in the
// save dialog (UTF-8), its writer and its reader (none while it cannot be read).
struct LyricFormat {
    ExportFormat format;
    std::string_view name;
    std::string_view extension;
    std::string_view filter;
    const LyricWriter* writer;
    const LyricReader* reader;

    bool canBeRead() const { return reader != nullptr; }
};

// The registry: every format, in the order the save dialog offers them. A new format is a file
// of this folder and a line of the registry.
extern const std::span<const LyricFormat> kExportFormats;
const LyricFormat& lyricFormat(ExportFormat format);
const LyricFormat* lyricFormatNamed(std::string_view name);

} // namespace permina::core
