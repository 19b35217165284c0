#include "Subtitles.h"

#include "Writing.h"

namespace permina::core::formats {

namespace {

void writeCues(ExportOutput& output, ExportRows& rows, bool vtt) {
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
        for (std::size_t i = 0; i < row.pieces.size(); ++i) {
            if (vtt) {
                appendEscapedText(out, row.pieceText(i), false);
            } else {
                out.append(row.pieceText(i));
            }
        }
        out.append("\n\n");
        output.rowDone();
    });
}

} // namespace

void SrtWriter::write(ExportRows& rows, const SongInfo& /*song*/, std::string_view /*program*/,
                      ExportOutput& out) const {
    writeCues(out, rows, false);
}

void WebVttWriter::write(ExportRows& rows, const SongInfo& /*song*/, std::string_view /*program*/,
                         ExportOutput& out) const {
    writeCues(out, rows, true);
}

} // namespace permina::core::formats
