#include "Ttml.h"

#include "Writing.h"

#include "core/LyricTiming.h"
#include "core/Ruby.h"

#include <algorithm>
#include <span>
#include <vector>

namespace permina::core::formats {

namespace {

void appendTtmlTimes(std::string& out, std::int64_t begin, std::int64_t end) {
    out.append(" begin=\"");
    appendClock(out, begin, 2, '.', 3);
    out.append("\" end=\"");
    appendClock(out, end, 2, '.', 3);
    out.push_back('"');
}

// A reading over a timed row, in bytes of the row's text without its tags.
struct RowRuby {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
    std::vector<Reading::Start> starts;
};

// The readings of every timed row, in the order of the timed rows; none when the sheet has no
// ruby line. Rows are UTF-8 here.
std::vector<std::vector<RowRuby>> rubyOfRows(ExportRows& rows) {
    std::vector<std::vector<RowRuby>> found;
    SheetRuby ruby;
    for (std::size_t index = 0; index < rows.count(); ++index) {
        if (!rows.mayBeRuby(index)) {
            continue;
        }
        const std::string_view row = rows.row(index);
        if (auto line =
                isRubyLine(row, index) ? parseRubyLine(row, Encoding::Utf8, index) : std::nullopt) {
            ruby.lines.push_back(std::move(*line));
            ruby.rows.push_back(index);
        }
    }
    if (ruby.empty()) {
        return found;
    }
    for (std::size_t index = 0; index < rows.count(); ++index) {
        if (!rows.mayBeTimed(index)) {
            continue;
        }
        const std::string text(rows.row(index));
        TimedRow timed; // the rows forEachTimedRow hands on, in step with them
        if (!readTimedRow(text, timed)) {
            continue;
        }
        const RowTiming timing = rowTiming(text, index, Encoding::Utf8);
        // Where a byte of the row stands in its text without the tags before it.
        const auto plain = [&](std::size_t at) {
            std::size_t tags = 0;
            for (const LeadingTag& tag : timing.tags) {
                if (tag.offset + tag.length <= at) {
                    tags += tag.length;
                }
            }
            return at - tags;
        };
        std::vector<RowRuby>& readings = found.emplace_back();
        for (Reading& reading : rowReadings(text, index, timing, ruby, Encoding::Utf8)) {
            readings.push_back({plain(reading.over.begin), plain(reading.over.end),
                                std::move(reading.text), std::move(reading.starts)});
        }
    }
    return found;
}

// A piece's text, starting at byte `from` of the row's text, with the readings that lie wholly in
// it as ruby containers, each character run of a reading timed from its tag (the first from the
// piece's start) to the next (the last to the piece's end). Without times (`timed` false) the
// reading's text is one span.
void appendWithRuby(std::string& out, std::string_view text, std::size_t from,
                    std::span<const RowRuby> readings, bool timed, std::int64_t start,
                    std::int64_t end) {
    std::size_t done = 0;
    for (const RowRuby& reading : readings) {
        if (reading.begin < from + done || reading.end > from + text.size()) {
            continue;
        }
        appendEscapedText(out, text.substr(done, reading.begin - from - done), true);
        out.append("<span tts:ruby=\"container\"><span tts:ruby=\"base\">");
        appendEscapedText(out, text.substr(reading.begin - from, reading.end - reading.begin),
                          true);
        out.append("</span><span tts:ruby=\"textContainer\">");
        std::vector<Reading::Start> runs;
        if (timed) {
            runs.push_back({0, static_cast<std::int32_t>(start)});
            for (const Reading::Start& run : reading.starts) {
                if (run.at > 0 && run.at < reading.text.size()) {
                    runs.push_back(run);
                }
            }
        } else {
            runs.push_back({0, 0});
        }
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const std::size_t stop = i + 1 < runs.size() ? runs[i + 1].at : reading.text.size();
            out.append("<span tts:ruby=\"text\"");
            if (timed) {
                const std::int64_t runEnd = i + 1 < runs.size() ? runs[i + 1].milliseconds : end;
                appendTtmlTimes(out, runs[i].milliseconds,
                                std::max<std::int64_t>(runs[i].milliseconds, runEnd));
            }
            out.push_back('>');
            appendEscapedText(
                out, std::string_view(reading.text).substr(runs[i].at, stop - runs[i].at), true);
            out.append("</span>");
        }
        out.append("</span></span>");
        done = reading.end - from;
    }
    appendEscapedText(out, text.substr(done), true);
}

} // namespace

void TtmlWriter::write(ExportRows& rows, const SongInfo& song, std::string_view /*program*/,
                       ExportOutput& output) const {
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
               "xmlns:itunes=\"http://music.apple.com/lyric-ttml-internal\" "
               "xmlns:ttm=\"http://www.w3.org/ns/ttml#metadata\" ");
    // Readings are left out where a row repeats: its cues then come in time order, and not in
    // step with the rows the readings were found in.
    const std::vector<std::vector<RowRuby>> ruby =
        anyRowRepeats(rows) ? std::vector<std::vector<RowRuby>>() : rubyOfRows(rows);
    if (!ruby.empty()) {
        out.append("xmlns:tts=\"http://www.w3.org/ns/ttml#styling\" ");
    }
    out.append("itunes:timing=\"");
    out.append(words ? "Word" : "Line");
    // Lyric readers take only lines that have a key and a singer (agent) they know of.
    out.append("\">\n  <head>\n    <metadata>\n      <ttm:agent type=\"person\" xml:id=\"v1\"/>\n"
               "    </metadata>\n  </head>\n  <body");
    if (song.lengthMs > 0) {
        out.append(" dur=\"");
        appendClock(out, song.lengthMs, 2, '.', 3);
        out.push_back('"');
    }
    out.append(">\n    <div>\n");
    std::size_t timedRow = 0;
    std::int64_t line = 0;
    forEachTimedRow(rows, [&](const TimedRow& timed, std::optional<std::int64_t> nextStart) {
        const std::span<const RowRuby> readings = timedRow < ruby.size()
                                                      ? std::span<const RowRuby>(ruby[timedRow])
                                                      : std::span<const RowRuby>();
        ++timedRow;
        if (isBlank(timed)) {
            return;
        }
        const std::int64_t end = cueEnd(timed, nextStart);
        out.append("      <p");
        appendTtmlTimes(out, timed.start, end);
        out.append(" itunes:key=\"L");
        appendNumber(out, ++line, 1);
        out.append("\" ttm:agent=\"v1\">");
        std::size_t from = 0; // where the piece begins in the row's text
        for (std::size_t i = 0; i < timed.pieces.size(); ++i) {
            const TimedPiece& piece = timed.pieces[i];
            const std::int64_t pieceStop = std::max(piece.start, pieceEnd(timed, i, end));
            // Punctuation after the end tag is shown with the last piece, never sung on its own.
            const std::string_view tail =
                i + 1 == timed.pieces.size() ? timed.tail : std::string_view();
            if (!words || piece.text.empty()) {
                appendWithRuby(out, piece.text, from, readings, false, piece.start, pieceStop);
                appendEscapedText(out, tail, true);
            } else {
                out.append("<span");
                appendTtmlTimes(out, piece.start, pieceStop);
                out.push_back('>');
                appendWithRuby(out, piece.text, from, readings, true, piece.start, pieceStop);
                appendEscapedText(out, tail, true);
                out.append("</span>");
            }
            from += piece.text.size();
        }
        out.append("</p>\n");
        output.rowDone();
    });
    out.append("    </div>\n  </body>\n</tt>\n");
}

} // namespace permina::core::formats
