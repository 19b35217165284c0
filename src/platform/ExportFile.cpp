#include "ExportFile.h"

#include "Files.h"
#include "RowText.h"
#include "core/TextGuess.h"

#include <QDir>
#include <QFileInfo>

namespace permina::platform {

std::vector<std::string> rowsAsUtf8(const core::Sheet& sheet, bool utf8) {
    const RowDecoder decoder;
    std::vector<std::string> rows;
    rows.reserve(sheet.count());
    for (std::size_t index = 0; index < sheet.count(); ++index) {
        std::string_view row = sheet.row(index);
        if (index == 0 && utf8 && row.starts_with(core::kUtf8ByteOrderMark)) {
            row.remove_prefix(core::kUtf8ByteOrderMark.size());
        }
        rows.push_back(decoder.utf8(row, utf8));
    }
    return rows;
}

std::string exportSheet(const core::Sheet& sheet, bool utf8, core::ExportFormat format,
                        const core::SongInfo& song, std::string_view program) {
    return core::exportLyrics(format, rowsAsUtf8(sheet, utf8), song, program);
}

std::string exportLyricFile(const QString& path, core::ExportFormat format,
                            const core::SongInfo& song, std::string_view program) {
    core::Bytes bytes = readWholeFile(path);
    const bool utf8 = core::looksLikeUtf8(bytes);
    const core::Sheet sheet = core::Sheet::fromBytes(std::move(bytes));
    return exportSheet(sheet, utf8, format, song, program);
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
