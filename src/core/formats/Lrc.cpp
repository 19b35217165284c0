#include "Lrc.h"

#include "Writing.h"

#include <algorithm>

namespace permina::core::formats {

namespace {

// The song's fields the sheet's head does not already hold.
void writeLrcHeader(std::string& out, const SongInfo& song, std::string_view program,
                    const SheetFields& fields) {
    const auto field = [&](std::string_view name, std::string_view value) {
        if (!value.empty() && !fields.has(name)) {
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
    if (song.lengthMs > 0 && !fields.has("length")) {
        out.append("[length:");
        appendNumber(out, song.lengthMs / 60000, 2);
        out.push_back(':');
        appendNumber(out, song.lengthMs / 1000 % 60, 2);
        out.append("]\n");
    }
    field("re", program);
}

// Rows [first, last) as LRC lines; `rowDone` after each. The sheet's own LRC fields go as they
// stand, so that a loaded LRC keeps its title, its offset and the rest. The enhanced form gives
// every line a word time at its start: strict readers refuse a file mixing lines without one.
template <typename RowDone>
void writeLrcRows(std::string& out, ExportRows& rows, std::size_t first, std::size_t last,
                  bool enhanced, RowDone rowDone) {
    TimedRow row;
    const auto lineStart = [&out, enhanced](std::int64_t ms) {
        appendLrcTime(out, ms, '[', ']');
        if (enhanced) {
            appendLrcTime(out, ms, '<', '>');
        }
    };
    for (std::size_t index = first; index < last; ++index) {
        if (!rows.mayBeTimed(index)) {
            continue;
        }
        const std::string_view text = rows.row(index);
        const std::optional<LeadingTag> leading = leadingTag(text, 1);
        if (!leading) {
            if (!lrcFieldName(text).empty()) {
                appendShownText(out, text);
                out.push_back('\n');
                rowDone();
            }
            continue;
        }
        // Most rows have no bracket after their tag: their text goes as it stands, as
        // readTimedRow would read it (one piece, or none), without being taken apart.
        if (const std::string_view rest = text.substr(leading->length);
            rest.find('[') == std::string_view::npos && rest.find('<') == std::string_view::npos) {
            lineStart(leading->milliseconds);
            appendShownText(out, rest);
            out.push_back('\n');
            rowDone();
            continue;
        }
        readTimedRow(text, row);
        if (repeatsItsLine(row)) {
            if (enhanced) { // word times cannot be shared: a line for each time
                for (const TimedPiece& piece : row.pieces) {
                    lineStart(piece.start);
                    appendShownText(out, row.pieces.back().text);
                    out.push_back('\n');
                }
            } else {
                for (const TimedPiece& piece : row.pieces) {
                    appendLrcTime(out, piece.start, '[', ']');
                }
                appendShownText(out, row.pieces.back().text);
                out.push_back('\n');
            }
            rowDone();
            continue;
        }
        appendLrcTime(out, row.start, '[', ']');
        if (enhanced && row.hasUnitTags) {
            for (const TimedPiece& piece : row.pieces) {
                appendLrcTime(out, piece.start, '<', '>');
                appendShownText(out, piece.text);
            }
            appendShownText(out, row.tail); // with the last unit, before the tag that ends it
            if (row.end) {
                appendLrcTime(out, *row.end, '<', '>');
            }
        } else {
            if (enhanced) {
                appendLrcTime(out, row.start, '<', '>');
            }
            appendPlainText(out, row);
        }
        out.push_back('\n');
        rowDone();
    }
}

} // namespace

void LrcWriter::write(ExportRows& rows, const SongInfo& song, std::string_view program,
                      ExportOutput& out) const {
    writeLrcHeader(out.text, song, program, sheetFields(rows));
    writeLrcRows(out.text, rows, 0, rows.count(), enhanced_, [&out] { out.rowDone(); });
}

void LrcWriter::writeRows(ExportRows& rows, std::size_t first, std::size_t last,
                          const SongInfo& song, std::string_view program, std::string& out) const {
    if (first == 0) {
        writeLrcHeader(out, song, program, sheetFields(rows));
    }
    writeLrcRows(out, rows, first, std::min(last, rows.count()), enhanced_, [] {});
}

} // namespace permina::core::formats
