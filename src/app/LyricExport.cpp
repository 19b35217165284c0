// Export of the lyrics to the formats players read, from the list's context menu. The lyric
// file itself is only ever read.
#include "LyricExport.h"

#include "ExportTarget.h"
#include "ListMenu.h"
#include "LyricFile.h"
#include "Messages.h"
#include "core/LyricDocument.h"
#include "platform/Application.h"
#include "platform/ExportFile.h"
#include "platform/Failure.h"
#include "platform/Questions.h"
#include "platform/SafeSave.h"
#include "platform/SongPlayer.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QSettings>

#include <algorithm>
#include <new>
#include <string>
#include <utility>

namespace permina::app {

namespace {

const QString kExportFolderKey = QStringLiteral("exportFolder");
const QString kExportFormatKey = QStringLiteral("exportFormat");

// Filter indexes count from 1, array places from 0. The clamp keeps a stray stored index in range:
// with six formats, 0 becomes 1 and gives the first entry, and 9 becomes 6 and gives the last.
permina::core::ExportFormat formatAt(int filterIndex) {
    const auto& formats = permina::core::kExportFormats;
    const auto count = static_cast<int>(std::size(formats));
    return formats[static_cast<std::size_t>(std::clamp(filterIndex, 1, count) - 1)].format;
}

} // namespace

LyricExport::LyricExport(Window window, ListMenu& menu) : window_(std::move(window)) {
    menu.addSeparator();
    exportAction_ = menu.add(texts::kExportCaption + QStringLiteral("..."),
                             {QKeySequence(Qt::CTRL | Qt::Key_E)}, this, [this] { exportClick(); });
    dialog_.Filter = permina::platform::exportFilter();
    dialog_.ForSaving = true;
}

void LyricExport::exportClick() {
    const permina::core::LyricDocument& document = *window_.document;
    if (document.count() == 0) {
        window_.status(texts::kNothingToExport);
        return;
    }
    // The dialog starts in the folder of the last export, under the lyric file's name.
    QString folder;
    if (window_.settingsUsable) {
        folder = QSettings().value(kExportFolderKey).toString();
        dialog_.FilterIndex = QSettings().value(kExportFormatKey, 1).toInt();
    }
    const QString& path = window_.lyricFile->path();
    if (folder.isEmpty() && !path.isEmpty()) {
        folder = QFileInfo(path).absolutePath();
    }
    const QString lyrics = path.isEmpty() ? QStringLiteral("lyrics") : path;
    dialog_.FileName = permina::platform::exportPath(lyrics, formatAt(dialog_.FilterIndex), folder);
    if (!dialog_.Execute(window_.widget)) {
        window_.status(texts::kCancelled);
        return;
    }
    const QString target = dialog_.FileName;
    // The extension typed says what the file is, whatever filter was left chosen.
    const permina::core::ExportFormat format =
        formatForTarget(target, formatAt(dialog_.FilterIndex));
    if (!path.isEmpty()) {
        refuseTheLyricFile(target, path);
    }
    // A link at the name is replaced itself, with the user's word; the file it leads to never.
    const QString linkTarget = permina::platform::linkTarget(target);
    if (!linkTarget.isEmpty() && !permina::platform::askToOverwrite(
                                     window_.widget, texts::exportOverLink(target, linkTarget))) {
        window_.status(texts::kCancelled);
        return;
    }
    const permina::core::SongInfo song = window_.song->info();
    try {
        permina::platform::writeExport(target, document.sheet(), document.encoding(), format, song,
                                       exportProgram(),
                                       permina::platform::exportRules(true, !linkTarget.isEmpty()));
    } catch (const std::bad_alloc&) {
        throw permina::platform::Failure(permina::texts::cannotInsertLine());
    }
    if (window_.settingsUsable) {
        QSettings().setValue(kExportFolderKey, QFileInfo(target).absolutePath());
        QSettings().setValue(kExportFormatKey, dialog_.FilterIndex);
    }
    window_.status(texts::exported(target));
}

} // namespace permina::app
