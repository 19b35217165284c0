/*
 * Maps style names to files in one per-user folder and keeps the last chosen name in the settings.
 * A name must pass `usable` before a file is read or written for it, and the default style counts
 * as present even without a file. `VideoExportSettings` runs the whole chain: chosen name, style,
 * font, then a song that points at the settings built from them.
 */
#include "StyleFolder.h"

#include "Failure.h"
#include "Files.h"
#include "FontMetrics.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <string>

namespace permina::platform {

namespace {

const QString kChosenStyleKey = QStringLiteral("video/style");

QString defaultName() {
    const std::string_view name = core::kDefaultVideoStyleName;
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QString extension() {
    const std::string_view text = core::kVideoStyleExtension;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString stylePath(const QString& name) {
    return videoStylesFolder() + QLatin1Char('/') + name + extension();
}

bool usable(const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    return core::videoStyleNameUsable(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

} // namespace

QString videoStylesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral("/styles");
}

QStringList videoStyleNames() {
    QStringList names;
    const QDir folder(videoStylesFolder());
    for (const QFileInfo& file :
         folder.entryInfoList({QLatin1Char('*') + extension()}, QDir::Files, QDir::Name)) {
        // Only the last extension comes off: "a.b.style" is listed as "a.b".
        const QString name = file.fileName().chopped(extension().size());
        // A saved default style is skipped here because its name is put in front below, so it is
        // listed once.
        if (usable(name) && name != defaultName()) {
            names << name;
        }
    }
    names.prepend(defaultName());
    return names;
}

core::VideoStyleRead loadVideoStyle(const QString& name) {
    // Built before the name is checked because the failure text needs it; nothing is opened yet.
    const QString path = stylePath(name);
    if (!usable(name)) {
        throw Failure(texts::cannotOpenFile(path));
    }
    if (name == defaultName() && !QFileInfo::exists(path)) {
        return {};
    }
    const core::Bytes bytes = readWholeFile(path);
    return core::readVideoStyle(std::string_view(bytes.data(), bytes.size()));
}

void saveVideoStyle(const QString& name, const core::VideoStyle& style) {
    const QString path = stylePath(name);
    if (!usable(name) || !QDir().mkpath(videoStylesFolder())) {
        throw Failure(texts::cannotCreateFile(path));
    }
    writeWholeFile(path, core::writeVideoStyle(style));
}

QString chosenVideoStyle() {
    if (!settingsFileUsable()) {
        return defaultName();
    }
    const QString name = QSettings().value(kChosenStyleKey).toString();
    // Checked on reading, since `chooseVideoStyle` stores whatever it is given. The file need not
    // exist any more: `loadVideoStyle` then throws.
    return usable(name) ? name : defaultName();
}

void chooseVideoStyle(const QString& name) {
    if (settingsFileUsable()) {
        QSettings().setValue(kChosenStyleKey, name);
    }
}

VideoExportSettings::VideoExportSettings(const core::SongInfo& song, const QString& fileName)
    : song_(song) {
    settings_.style = loadVideoStyle(chosenVideoStyle()).style;
    try {
        font_ = FontFile::open(settings_.style.font, settings_.style.bold);
    } catch (const FontNotFound& missing) {
        throw Failure(QString::fromUtf8(missing.what()));
    }
    // Both entries borrow the one font that `font_` owns.
    settings_.fonts = {font_.get(), font_.get()};
    settings_.fallbackTitle = fileName.toStdString();
    // Points into this object, so the song is usable only while this object lives, and a copy
    // would point at the wrong settings.
    song_.video = &settings_;
}

// Defined here because the header only declares `FontFile`, and deleting it through the unique_ptr
// needs the complete type.
VideoExportSettings::~VideoExportSettings() = default;

} // namespace permina::platform
