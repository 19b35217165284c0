// The video's script from the lyric model: the layout in core, written as the display ASS.
#include "VideoScript.h"

#include "core/VideoLayout.h"
#include "core/VideoStyle.h"
#include "core/formats/AssDisplay.h"
#include "platform/ExportFile.h"
#include "platform/Failure.h"
#include "platform/Files.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>

namespace permina::app {

namespace {

permina::core::VideoStyle styleNamed(const QString& name) {
    const std::string_view standard = permina::core::kDefaultVideoStyleName;
    if (name.isEmpty() ||
        name == QString::fromUtf8(standard.data(), static_cast<qsizetype>(standard.size()))) {
        return {};
    }
    const QString path = QDir(videoStyleFolder()).filePath(name + QStringLiteral(".style"));
    return permina::core::readVideoStyle(permina::platform::readWholeFile(path).view()).style;
}

} // namespace

QString videoStyleFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/styles");
}

QStringList videoStyles() {
    const std::string_view standard = permina::core::kDefaultVideoStyleName;
    QStringList names{QString::fromUtf8(standard.data(), static_cast<qsizetype>(standard.size()))};
    const QStringList files =
        QDir(videoStyleFolder()).entryList({QStringLiteral("*.style")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const QString name = file.chopped(6);
        if (!names.contains(name) && permina::core::videoStyleNameUsable(name.toStdString())) {
            names << name;
        }
    }
    return names;
}

VideoScript videoScript(const permina::core::Sheet& sheet, permina::core::Encoding encoding,
                        const permina::core::SongInfo& song, const QString& style, QSize size,
                        const QString& fallbackTitle) {
    permina::core::VideoSettings settings;
    settings.style = styleNamed(style);
    settings.frame = {size.width(), size.height()};
    settings.fallbackTitle = fallbackTitle.toStdString();
    permina::platform::SheetRows rows(sheet, encoding);
    const std::vector<permina::core::VideoRow> timed = permina::core::videoRows(rows);
    const permina::core::VideoLayout layout = permina::core::layOutVideo(timed, song, settings);
    VideoScript made;
    const std::string title = song.title.empty() ? settings.fallbackTitle : song.title;
    permina::core::formats::writeDisplayAss(layout, settings.style, title, {}, made.script);
    if (song.lengthMs > 0) {
        for (const permina::core::LaidRow& row : layout.rows) {
            if (row.sungUntil > song.lengthMs) {
                made.pastTheEnd << QString::number(row.index + 1);
            }
        }
    }
    return made;
}

} // namespace permina::app
