/*
 * Turns a sheet's rows into a lyric file by finding the format's entry and handing the work to
 * that entry's writer. Bytes leave through a `put` callback, and the overloads that return a
 * string collect the pieces it gets. A range of rows goes straight to the writer when the format
 * is written row by row; otherwise the export runs whole.
 */
#include "Export.h"

namespace permina::core {

std::optional<ExportFormat> exportFormatNamed(std::string_view name) {
    if (const LyricFormat* named = lyricFormatNamed(name)) {
        return named->format;
    }
    return std::nullopt;
}

std::string_view exportExtension(ExportFormat format) {
    return lyricFormat(format).extension;
}

bool exportsRowByRow(ExportFormat format) {
    return lyricFormat(format).writer->writesRowByRow();
}

void exportLyricRows(ExportFormat format, ExportRows& rows, std::size_t first, std::size_t last,
                     const SongInfo& song, std::string_view program, std::string& out) {
    const LyricWriter& writer = *lyricFormat(format).writer;
    if (writer.writesRowByRow()) {
        writer.writeRows(rows, first, last, song, program, out);
        return;
    }
    // The range counts as whole when it starts at 0 and ends at or past count(): with 8 rows, 0 to
    // 10 passes and 2 to 8 does not.
    if (first != 0 || last < rows.count()) {
        writer.writeRows(rows, first, last, song, program, out); // refuses the range
    }
    exportLyrics(format, rows, song, program,
                 [&out](std::string_view piece) { out.append(piece); });
}

void exportLyrics(ExportFormat format, ExportRows& rows, const SongInfo& song,
                  std::string_view program, const std::function<void(std::string_view)>& put) {
    ExportOutput output(put);
    lyricFormat(format).writer->write(rows, song, program, output);
    // Must follow the writer's last output: pieces are held until they reach kExportPiece bytes,
    // so a shorter remainder goes out here.
    output.finish();
}

namespace {

// Keeps only a span, so the array of views must outlive the export.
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
