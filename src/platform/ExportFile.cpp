#include "ExportFile.h"

#include "Files.h"
#include "RowText.h"
#include "core/TextGuess.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace permina::platform {

Utf8Rows::Utf8Rows(const core::Sheet& sheet, bool utf8) {
    const RowDecoder decoder;
    // Room for the most the rows can grow to: pages never written are never taken.
    std::size_t room = 0;
    for (std::size_t index = 0; index < sheet.count(); ++index) {
        room += sheet.row(index).size() * 3;
    }
    text_ = core::Bytes(room);
    // The block stays where it is: the rows can point into it as they are written.
    char* const begin = text_.data();
    char* end = begin;
    places_ = core::Block(sheet.count() * sizeof(std::string_view));
    rows_ = reinterpret_cast<std::string_view*>(places_.data());
    for (std::size_t index = 0; index < sheet.count(); ++index) {
        std::string_view row = sheet.row(index);
        if (index == 0 && utf8 && row.starts_with(core::kUtf8ByteOrderMark)) {
            row.remove_prefix(core::kUtf8ByteOrderMark.size());
        }
        char* const rowBegin = end;
        end = decoder.writeUtf8(end, row, utf8);
        std::construct_at(rows_ + count_++, rowBegin, static_cast<std::size_t>(end - rowBegin));
    }
    text_.shrink(static_cast<std::size_t>(end - begin));
}

std::string exportSheet(const core::Sheet& sheet, bool utf8, core::ExportFormat format,
                        const core::SongInfo& song, std::string_view program) {
    const Utf8Rows decoded(sheet, utf8);
    return core::exportLyrics(format, decoded.rows(), song, program);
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
