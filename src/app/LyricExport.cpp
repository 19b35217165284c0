// Export of the lyrics to the formats players read: from the list's context menu, and in
// batches from the command line. The lyric file itself is only ever read.
#include "LyricExport.h"

#include "CommandLine.h"
#include "ListMenu.h"
#include "Messages.h"
#include "platform/Application.h"
#include "platform/ExportFile.h"
#include "platform/Failure.h"
#include "platform/Files.h"
#include "platform/ListBox.h"
#include "platform/Questions.h"
#include "platform/SafeSave.h"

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

extern QString LyricFileName; // the window's lyric file (Unit1.h)

namespace {

const QString kExportFolderKey = QStringLiteral("exportFolder");
const QString kExportFormatKey = QStringLiteral("exportFormat");

// Who wrote the export, for the formats that record it.
std::string exportProgram() {
    return "Permina " PERMINA_VERSION;
}

// Refuses an export that would land on the lyric file itself.
void refuseTheLyricFile(const QString& target, const QString& lyrics) {
    const auto targetStamp = permina::platform::stampOf(target);
    const auto lyricsStamp = permina::platform::stampOf(lyrics);
    if (targetStamp && lyricsStamp && permina::platform::sameFile(*targetStamp, *lyricsStamp)) {
        throw permina::platform::Failure(texts::exportWouldReplaceLyrics(target));
    }
}

permina::core::ExportFormat formatAt(int filterIndex) {
    const auto& formats = permina::core::kExportFormats;
    const auto count = static_cast<int>(std::size(formats));
    return formats[static_cast<std::size_t>(std::clamp(filterIndex, 1, count) - 1)].format;
}

} // namespace

BatchExport exportFiles(const CommandLine& line) {
    BatchExport batch;
    if (!line.exportFormat) {
        return batch;
    }
    // No export of the batch lands on one of its own lyric files, written or still to be read.
    std::vector<permina::platform::FileStamp> inputs;
    for (const QString& path : line.files) {
        if (const auto stamp = permina::platform::stampOf(path)) {
            inputs.push_back(*stamp);
        }
    }
    const auto isInput = [&inputs](const QString& target) {
        const auto stamp = permina::platform::stampOf(target);
        return stamp && std::any_of(inputs.begin(), inputs.end(), [&](const auto& input) {
                   return permina::platform::sameFile(input, *stamp);
               });
    };
    for (const QString& path : line.files) {
        const QString target =
            permina::platform::exportPath(path, *line.exportFormat, line.outputFolder);
        try {
            refuseTheLyricFile(target, path);
            if (isInput(target)) {
                throw permina::platform::Failure(texts::exportWouldReplaceInput(target));
            }
            if (!line.overwrite && permina::platform::fileExists(target) &&
                permina::platform::linkTarget(target).isEmpty()) {
                throw permina::platform::Failure(texts::exportTargetExists(target));
            }
            std::size_t rowsNotText = 0;
            permina::platform::exportLyricFile(
                path, target, *line.exportFormat, {}, exportProgram(),
                permina::platform::exportRules(line.overwrite, false), &rowsNotText);
            batch.output += texts::exportedFile(path, target) + QLatin1Char('\n');
            if (rowsNotText > 0) {
                batch.errors += QStringLiteral("permina: ") + path +
                                texts::rowsNotText(rowsNotText) + QLatin1Char('\n');
            }
        } catch (const permina::platform::Failure& failure) {
            batch.errors += QStringLiteral("permina: ") + failure.message() + QLatin1Char('\n');
            batch.exitCode = 1;
        } catch (const std::bad_alloc&) {
            batch.errors += QStringLiteral("permina: ") + permina::texts::cannotInsertLine() +
                            QLatin1Char('\n');
            batch.exitCode = 1;
        }
    }
    return batch;
}

LyricExport::LyricExport(Window window, ListMenu& menu) : window_(std::move(window)) {
    menu.addSeparator();
    exportAction_ = menu.add(texts::kExportCaption + QStringLiteral("..."),
                             {QKeySequence(Qt::CTRL | Qt::Key_E)}, this, [this] { exportClick(); });
    dialog_.Filter = texts::kExportFilter;
    dialog_.ForSaving = true;
}

void LyricExport::exportClick() {
    const auto& rows = window_.list->Items();
    if (rows.count() == 0) {
        window_.status(texts::kNothingToExport);
        return;
    }
    // The dialog starts in the folder of the last export, under the lyric file's name.
    QString folder;
    if (window_.settingsUsable) {
        folder = QSettings().value(kExportFolderKey).toString();
        dialog_.FilterIndex = QSettings().value(kExportFormatKey, 1).toInt();
    }
    if (folder.isEmpty() && !LyricFileName.isEmpty()) {
        folder = QFileInfo(LyricFileName).absolutePath();
    }
    const QString lyrics = LyricFileName.isEmpty() ? QStringLiteral("lyrics") : LyricFileName;
    dialog_.FileName = permina::platform::exportPath(lyrics, formatAt(dialog_.FilterIndex), folder);
    if (!dialog_.Execute(window_.widget)) {
        window_.status(texts::kCancelled);
        return;
    }
    const QString target = dialog_.FileName;
    const permina::core::ExportFormat format = formatAt(dialog_.FilterIndex);
    if (!LyricFileName.isEmpty()) {
        refuseTheLyricFile(target, LyricFileName);
    }
    // A link at the name is replaced itself, with the user's word; the file it leads to never.
    const QString linkTarget = permina::platform::linkTarget(target);
    if (!linkTarget.isEmpty() && !permina::platform::askToOverwrite(
                                     window_.widget, texts::exportOverLink(target, linkTarget))) {
        window_.status(texts::kCancelled);
        return;
    }
    const permina::core::SongInfo song = window_.songInfo();
    try {
        permina::platform::writeExport(target, rows.sheet(), rows.showsAsUtf8(), format, song,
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
