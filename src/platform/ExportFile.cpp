#include "ExportFile.h"

#include "Files.h"
#include "RowText.h"
#include "core/TextGuess.h"

#include <QDir>
#include <QFileInfo>

#include <cstdint>
#include <utility>

namespace permina::platform {

std::string_view SheetRows::row(std::size_t index) {
    std::string_view bytes = sheet_.row(index);
    if (index == 0 && utf8_ && bytes.starts_with(core::kUtf8ByteOrderMark)) {
        bytes.remove_prefix(core::kUtf8ByteOrderMark.size());
    }
    return decoder_.utf8View(bytes, utf8_, text_);
}

FileStamp writeExport(const QString& path, const core::Sheet& sheet, bool utf8,
                      core::ExportFormat format, const core::SongInfo& song,
                      std::string_view program) {
    SheetRows rows(sheet, utf8);
    // The size is not known before the export is made: the sheet's is near it.
    return saveFile(
        path, [&sheet] { return std::uint64_t{sheet.byteSize()}; },
        [&](ContentSink& sink) {
            core::exportLyrics(format, rows, song, program,
                               [&sink](std::string_view piece) { sink.put(piece); });
        });
}

FileStamp exportLyricFile(const QString& lyrics, const QString& target, core::ExportFormat format,
                          const core::SongInfo& song, std::string_view program) {
    core::Bytes bytes = readWholeFile(lyrics);
    const bool utf8 = core::looksLikeUtf8(bytes);
    const core::Sheet sheet = core::Sheet::fromBytes(std::move(bytes));
    return writeExport(target, sheet, utf8, format, song, program);
}

QString exportPath(const QString& path, core::ExportFormat format, const QString& folder) {
    const QFileInfo file(path);
    const std::string_view extension = core::exportExtension(format);
    const QString name =
        file.completeBaseName() + QLatin1Char('.') +
        QString::fromLatin1(extension.data(), static_cast<qsizetype>(extension.size()));
    if (folder.isEmpty()) {
        return path.left(path.size() - file.fileName().size()) + name; // the path as given
    }
    return QDir(folder).filePath(name);
}

} // namespace permina::platform
