#include "Export.h"

#include "TagEdit.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace permina::core {

namespace {

// A tag at the very start of `text`, read as a row's leading tag is (any row but the first, so no
// byte-order mark is looked for): one reading of tags for editing and for export.
std::optional<LeadingTag> tagAtStart(std::string_view text) {
    return leadingTag(text, 1);
}

void appendNumber(std::string& out, std::int64_t value, int width) {
    std::array<char, 24> digits{};
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    (void)ec; // 24 characters hold every 64-bit number
    const auto length = static_cast<std::size_t>(end - digits.data());
    if (length < static_cast<std::size_t>(width)) {
        out.append(static_cast<std::size_t>(width) - length, '0');
    }
    out.append(digits.data(), length);
}

struct Clock {
    std::int64_t hours;
    std::int64_t minutes; // of the hour
    std::int64_t seconds;
    std::int64_t milliseconds;
};

Clock clockOf(std::int64_t ms) {
    ms = std::max<std::int64_t>(ms, 0);
    return {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
}

// LRC's "mm:ss.xx": the minutes count on past an hour, two digits at least.
void appendLrcTime(std::string& out, std::int64_t ms, char open, char close) {
    ms = std::max<std::int64_t>(ms, 0);
    if (ms <
        std::int64_t{100} * 60000) { // two digits of minutes, as nearly every tag has: in one step
        const auto digit = [](std::int64_t value) { return static_cast<char>('0' + value); };
        const std::int64_t minutes = ms / 60000;
        const std::int64_t seconds = ms / 1000 % 60;
        const std::int64_t hundredths = ms % 1000 / 10;
        const std::array<char, 10> tag = {open, digit(minutes / 10),    digit(minutes % 10),
                                          ':',  digit(seconds / 10),    digit(seconds % 10),
                                          '.',  digit(hundredths / 10), digit(hundredths % 10),
                                          close};
        out.append(tag.data(), tag.size());
        return;
    }
    out.push_back(open);
    appendNumber(out, ms / 60000, 2);
    out.push_back(':');
    appendNumber(out, ms / 1000 % 60, 2);
    out.push_back('.');
    appendNumber(out, ms % 1000 / 10, 2);
    out.push_back(close);
}

// "hh:mm:ss" and a fraction of `fractionDigits` (2 or 3) after `separator`; hours of
// `hourDigits` at least.
void appendClock(std::string& out, std::int64_t ms, int hourDigits, char separator,
                 int fractionDigits) {
    const Clock clock = clockOf(ms);
    appendNumber(out, clock.hours, hourDigits);
    out.push_back(':');
    appendNumber(out, clock.minutes, 2);
    out.push_back(':');
    appendNumber(out, clock.seconds, 2);
    out.push_back(separator);
    if (fractionDigits == 2) {
        appendNumber(out, clock.milliseconds / 10, 2);
    } else {
        appendNumber(out, clock.milliseconds, 3);
    }
}

// A header text on one line.
std::string oneLine(std::string_view text) {
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

void appendPlainText(std::string& out, const TimedRow& row) {
    for (const TimedPiece& piece : row.pieces) {
        out.append(piece.text);
    }
}

bool isBlank(const TimedRow& row) {
    return std::all_of(row.pieces.begin(), row.pieces.end(),
                       [](const TimedPiece& piece) { return piece.text.empty(); });
}

// Text with "&", "<" and ">" escaped, as XML character data and WebVTT cue text take it (in a
// cue, "-->" so cannot end it early). XML 1.0 allows no control characters: `xml` leaves them out.
void appendEscapedText(std::string& out, std::string_view text, bool xml) {
    for (const char c : text) {
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        default:
            if (!xml || static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
                out.push_back(c);
            }
        }
    }
}

// Text as an ASS event shows it. "{" and "}" open and close an override block: they go as "\{"
// and "\}", which libass shows as the braces themselves. A backslash before "n", "N" or "h" would
// make a line break or a hard space, and one at the end of a piece would escape the "{" of the
// override block after it; before an escaped brace, libass's check for position tags would read
// the two backslashes as a pair. There a word joiner (U+2060, which libass draws as nothing) after
// the backslash keeps it a backslash on its own.
void appendAssText(std::string& out, std::string_view text) {
    constexpr std::string_view kWordJoiner = "\xE2\x81\xA0";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' || c == '}') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\\') {
            out.push_back(c);
            if (i + 1 == text.size() ||
                std::string_view("nNh{}").find(text[i + 1]) != std::string_view::npos) {
                out.append(kWordJoiner);
            }
        } else {
            out.push_back(c);
        }
    }
}

// Where a row's cue ends: at its end tag, else where the next timed row begins, else a while
// after it begins. A time that is not after the start (tags out of order) is passed over.
std::int64_t cueEnd(const TimedRow& row, std::optional<std::int64_t> nextStart) {
    if (row.end && *row.end > row.start) {
        return *row.end;
    }
    if (nextStart && *nextStart > row.start) {
        return *nextStart;
    }
    return row.start + kLastCueMs;
}

// Where piece `index` of the row ends: where the next begins, the last one at the cue's end.
std::int64_t pieceEnd(const TimedRow& row, std::size_t index, std::int64_t end) {
    return index + 1 < row.pieces.size() ? row.pieces[index + 1].start : end;
}

// The bytes of an export as they are made, gathered in one buffer that goes out and is used again
// whenever it holds a piece. Writers append to `text` and call rowDone() after each row.
class Output {
public:
    explicit Output(const std::function<void(std::string_view)>& put) : put_(put) {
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

// Hands every timed row to `write` with the start of the timed row after it, if any. A row's
// text lasts only until the next one is read, so each is copied first, into two buffers in turn:
// the row waiting for the next one's start keeps its text.
template <typename Write> void forEachTimedRow(ExportRows& rows, Write write) {
    std::array<std::string, 2> texts;
    std::size_t current = 0;
    TimedRow pending;
    TimedRow next;
    bool havePending = false;
    const std::size_t count = rows.count();
    for (std::size_t index = 0; index < count; ++index) {
        if (!rows.mayBeTimed(index)) {
            continue;
        }
        std::string& text = texts[current];
        text.assign(rows.row(index));
        if (!readTimedRow(text, next)) {
            continue;
        }
        if (havePending) {
            write(pending, std::optional<std::int64_t>(next.start));
        }
        std::swap(pending, next);
        current ^= 1;
        havePending = true;
    }
    if (havePending) {
        write(pending, std::optional<std::int64_t>());
    }
}

void writeLrcHeader(std::string& out, const SongInfo& song, std::string_view program) {
    const auto field = [&out](std::string_view name, std::string_view value) {
        if (!value.empty()) {
            out.push_back('[');
            out.append(name);
            out.push_back(':');
            out.append(oneLine(value));
            out.append("]\n");
        }
    };
    field("ti", song.title);
    field("ar", song.artist);
    field("al", song.album);
    if (song.lengthMs > 0) {
        out.append("[length:");
        appendNumber(out, song.lengthMs / 60000, 2);
        out.push_back(':');
        appendNumber(out, song.lengthMs / 1000 % 60, 2);
        out.append("]\n");
    }
    field("re", program);
}

// Rows [first, last) as LRC lines; `rowDone` after each.
template <typename RowDone>
void writeLrcRows(std::string& out, ExportRows& rows, std::size_t first, std::size_t last,
                  bool enhanced, RowDone rowDone) {
    TimedRow row;
    for (std::size_t index = first; index < last; ++index) {
        if (!rows.mayBeTimed(index)) {
            continue;
        }
        const std::string_view text = rows.row(index);
        const std::optional<LeadingTag> leading = tagAtStart(text);
        if (!leading) {
            continue;
        }
        // Most rows have no bracket after their tag: their text goes as it stands, as
        // readTimedRow would read it (one piece, or none), without being taken apart.
        if (const std::string_view rest = text.substr(leading->length);
            rest.find('[') == std::string_view::npos) {
            appendLrcTime(out, leading->milliseconds, '[', ']');
            out.append(rest);
            out.push_back('\n');
            rowDone();
            continue;
        }
        readTimedRow(text, row);
        appendLrcTime(out, row.start, '[', ']');
        if (enhanced && row.hasUnitTags) {
            for (const TimedPiece& piece : row.pieces) {
                appendLrcTime(out, piece.start, '<', '>');
                out.append(piece.text);
            }
            if (row.end) {
                appendLrcTime(out, *row.end, '<', '>');
            }
        } else {
            appendPlainText(out, row);
        }
        out.push_back('\n');
        rowDone();
    }
}

void writeLrc(Output& output, ExportRows& rows, const SongInfo& song, std::string_view program,
              bool enhanced) {
    writeLrcHeader(output.text, song, program);
    writeLrcRows(output.text, rows, 0, rows.count(), enhanced, [&output] { output.rowDone(); });
}

void writeAss(Output& output, ExportRows& rows, const SongInfo& song, std::string_view program) {
    std::string& out = output.text;
    out.append("[Script Info]\n");
    if (!program.empty()) {
        out.append("; ");
        out.append(oneLine(program));
        out.push_back('\n');
    }
    if (!song.title.empty()) {
        out.append("Title: ");
        out.append(oneLine(song.title));
        out.push_back('\n');
    }
    out.append("ScriptType: v4.00+\n"
               "WrapStyle: 0\n"
               "ScaledBorderAndShadow: yes\n"
               "PlayResX: 1920\n"
               "PlayResY: 1080\n"
               "\n"
               "[V4+ Styles]\n"
               "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
               "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
               "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
               // Sung text turns from the second colour (white) to the first (yellow).
               "Style: Default,Noto Sans CJK JP,72,&H0000FFFF,&H00FFFFFF,&H00000000,&H80000000,"
               "0,0,0,0,100,100,0,0,1,3,0,2,60,60,60,1\n"
               "\n"
               "[Events]\n"
               "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
    forEachTimedRow(rows, [&](const TimedRow& row, std::optional<std::int64_t> nextStart) {
        if (isBlank(row)) {
            return;
        }
        const std::int64_t end = cueEnd(row, nextStart);
        out.append("Dialogue: 0,");
        appendClock(out, row.start, 1, '.', 2);
        out.push_back(',');
        appendClock(out, end, 1, '.', 2);
        out.append(",Default,,0,0,0,,");
        if (row.hasUnitTags) {
            for (std::size_t i = 0; i < row.pieces.size(); ++i) {
                const TimedPiece& piece = row.pieces[i];
                out.append("{\\k");
                appendNumber(
                    out, std::max<std::int64_t>(0, pieceEnd(row, i, end) - piece.start) / 10, 1);
                out.push_back('}');
                appendAssText(out, piece.text);
            }
        } else {
            for (const TimedPiece& piece : row.pieces) {
                appendAssText(out, piece.text);
            }
        }
        out.push_back('\n');
        output.rowDone();
    });
}

void writeSubtitles(Output& output, ExportRows& rows, bool vtt) {
    std::string& out = output.text;
    if (vtt) {
        out.append("WEBVTT\n\n");
    }
    std::int64_t number = 0;
    forEachTimedRow(rows, [&](const TimedRow& row, std::optional<std::int64_t> nextStart) {
        if (isBlank(row)) {
            return;
        }
        if (!vtt) {
            appendNumber(out, ++number, 1);
            out.push_back('\n');
        }
        const char separator = vtt ? '.' : ',';
        appendClock(out, row.start, 2, separator, 3);
        out.append(" --> ");
        appendClock(out, cueEnd(row, nextStart), 2, separator, 3);
        out.push_back('\n');
        for (const TimedPiece& piece : row.pieces) {
            if (vtt) {
                appendEscapedText(out, piece.text, false);
            } else {
                out.append(piece.text);
            }
        }
        out.append("\n\n");
        output.rowDone();
    });
}

void appendTtmlTimes(std::string& out, std::int64_t begin, std::int64_t end) {
    out.append(" begin=\"");
    appendClock(out, begin, 2, '.', 3);
    out.append("\" end=\"");
    appendClock(out, end, 2, '.', 3);
    out.push_back('"');
}

void writeTtml(Output& output, ExportRows& rows, const SongInfo& song) {
    std::string& out = output.text;
    // Word timing when any row has unit tags; rows without them are then one span each.
    bool words = false;
    TimedRow row;
    for (std::size_t index = 0; index < rows.count(); ++index) {
        if (rows.mayBeTimed(index) && readTimedRow(rows.row(index), row) && row.hasUnitTags) {
            words = true;
            break;
        }
    }
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<tt xmlns=\"http://www.w3.org/ns/ttml\" "
               "xmlns:itunes=\"http://music.apple.com/lyric-ttml-internal\" itunes:timing=\"");
    out.append(words ? "Word" : "Line");
    out.append("\">\n  <body");
    if (song.lengthMs > 0) {
        out.append(" dur=\"");
        appendClock(out, song.lengthMs, 2, '.', 3);
        out.push_back('"');
    }
    out.append(">\n    <div>\n");
    forEachTimedRow(rows, [&](const TimedRow& timed, std::optional<std::int64_t> nextStart) {
        if (isBlank(timed)) {
            return;
        }
        const std::int64_t end = cueEnd(timed, nextStart);
        out.append("      <p");
        appendTtmlTimes(out, timed.start, end);
        out.push_back('>');
        for (std::size_t i = 0; i < timed.pieces.size(); ++i) {
            const TimedPiece& piece = timed.pieces[i];
            if (!words) {
                appendEscapedText(out, piece.text, true);
            } else if (!piece.text.empty()) {
                out.append("<span");
                appendTtmlTimes(out, piece.start, std::max(piece.start, pieceEnd(timed, i, end)));
                out.push_back('>');
                appendEscapedText(out, piece.text, true);
                out.append("</span>");
            }
        }
        out.append("</p>\n");
        output.rowDone();
    });
    out.append("    </div>\n  </body>\n</tt>\n");
}

} // namespace

std::string TimedRow::plainText() const {
    std::string text;
    for (const TimedPiece& piece : pieces) {
        text.append(piece.text);
    }
    return text;
}

bool readTimedRow(std::string_view text, TimedRow& row) {
    const auto leading = tagAtStart(text);
    if (!leading) {
        return false;
    }
    row.start = leading->milliseconds;
    row.pieces.clear();
    row.end.reset();
    row.hasUnitTags = false;

    std::int64_t pieceStart = row.start;
    std::size_t pieceBegin = leading->length;
    std::size_t searchFrom = pieceBegin;
    while (true) {
        const std::size_t open = text.find('[', searchFrom);
        if (open == std::string_view::npos) {
            break;
        }
        const auto tag = tagAtStart(text.substr(open));
        if (!tag) {
            searchFrom = open + 1;
            continue;
        }
        row.pieces.push_back({text.substr(pieceBegin, open - pieceBegin), pieceStart});
        row.hasUnitTags = true;
        pieceStart = tag->milliseconds;
        pieceBegin = open + tag->length;
        searchFrom = pieceBegin;
    }
    if (pieceBegin < text.size()) {
        row.pieces.push_back({text.substr(pieceBegin), pieceStart});
    } else if (row.hasUnitTags) {
        row.end = pieceStart; // the row ends with a tag after its text
    }
    return true;
}

std::optional<ExportFormat> exportFormatNamed(std::string_view name) {
    for (const ExportFormatNames& names : kExportFormats) {
        if (names.name == name) {
            return names.format;
        }
    }
    return std::nullopt;
}

std::string_view exportExtension(ExportFormat format) {
    for (const ExportFormatNames& names : kExportFormats) {
        if (names.format == format) {
            return names.extension;
        }
    }
    return {};
}

bool exportsRowByRow(ExportFormat format) {
    return format == ExportFormat::lrc || format == ExportFormat::enhancedLrc;
}

void exportLyricRows(ExportFormat format, ExportRows& rows, std::size_t first, std::size_t last,
                     const SongInfo& song, std::string_view program, std::string& out) {
    if (!exportsRowByRow(format)) {
        if (first != 0 || last < rows.count()) {
            throw std::invalid_argument("this format's rows are not written each on its own");
        }
        exportLyrics(format, rows, song, program,
                     [&out](std::string_view piece) { out.append(piece); });
        return;
    }
    if (first == 0) {
        writeLrcHeader(out, song, program);
    }
    writeLrcRows(out, rows, first, std::min(last, rows.count()),
                 format == ExportFormat::enhancedLrc, [] {});
}

void exportLyrics(ExportFormat format, ExportRows& rows, const SongInfo& song,
                  std::string_view program, const std::function<void(std::string_view)>& put) {
    Output output(put);
    switch (format) {
    case ExportFormat::lrc:
        writeLrc(output, rows, song, program, false);
        break;
    case ExportFormat::enhancedLrc:
        writeLrc(output, rows, song, program, true);
        break;
    case ExportFormat::ass:
        writeAss(output, rows, song, program);
        break;
    case ExportFormat::srt:
        writeSubtitles(output, rows, false);
        break;
    case ExportFormat::webVtt:
        writeSubtitles(output, rows, true);
        break;
    case ExportFormat::ttml:
        writeTtml(output, rows, song);
        break;
    }
    output.finish();
}

namespace {

class ViewRows final : public ExportRows {
public:
    explicit ViewRows(std::span<const std::string_view> rows) : rows_(rows) {}
    std::size_t count() const override { return rows_.size(); }
    std::string_view row(std::size_t index) override { return rows_[index]; }

private:
    std::span<const std::string_view> rows_;
};

} // namespace

std::string exportLyrics(ExportFormat format, std::span<const std::string_view> rows,
                         const SongInfo& song, std::string_view program) {
    ViewRows views(rows);
    std::string bytes;
    exportLyrics(format, views, song, program,
                 [&bytes](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

std::string exportLyrics(ExportFormat format, const std::vector<std::string>& rows,
                         const SongInfo& song, std::string_view program) {
    const std::vector<std::string_view> views(rows.begin(), rows.end());
    return exportLyrics(format, views, song, program);
}

} // namespace permina::core
