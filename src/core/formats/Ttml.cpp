#include "Ttml.h"

#include "Writing.h"

#include <algorithm>

namespace permina::core::formats {

namespace {

void appendTtmlTimes(std::string& out, std::int64_t begin, std::int64_t end) {
    out.append(" begin=\"");
    appendClock(out, begin, 2, '.', 3);
    out.append("\" end=\"");
    appendClock(out, end, 2, '.', 3);
    out.push_back('"');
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
               "xmlns:ttm=\"http://www.w3.org/ns/ttml#metadata\" itunes:timing=\"");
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
    std::int64_t line = 0;
    forEachTimedRow(rows, [&](const TimedRow& timed, std::optional<std::int64_t> nextStart) {
        if (isBlank(timed)) {
            return;
        }
        const std::int64_t end = cueEnd(timed, nextStart);
        out.append("      <p");
        appendTtmlTimes(out, timed.start, end);
        out.append(" itunes:key=\"L");
        appendNumber(out, ++line, 1);
        out.append("\" ttm:agent=\"v1\">");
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

} // namespace permina::core::formats
