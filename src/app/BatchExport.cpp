// Export from the command line, file by file, without a window.
#include "BatchExport.h"

#include "ExportTarget.h"
#include "Messages.h"
#include "VideoBatch.h"
#include "platform/ExportFile.h"
#include "platform/Failure.h"
#include "platform/Files.h"
#include "platform/SafeSave.h"
#include "platform/VideoExport.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

namespace permina::app {

BatchExport exportFiles(const CommandLine& line) {
    BatchExport batch;
    if (!line.exportFormat && !line.video) {
        return batch;
    }
    // A folder named for the exports is made when it is not there yet.
    if (!line.outputFolder.isEmpty() && !QFileInfo(line.outputFolder).isDir() &&
        !QDir().mkpath(line.outputFolder)) {
        batch.errors += QStringLiteral("permina: ") +
                        texts::cannotCreateOutputFolder(line.outputFolder) + QLatin1Char('\n');
        batch.exitCode = 1;
        return batch;
    }
    // The song's title, artist and length go into every file of the batch.
    permina::core::SongInfo song;
    if (!line.song.isEmpty()) {
        try {
            song = permina::platform::readSongInfo(line.song);
        } catch (const permina::platform::Failure& failure) {
            batch.errors += QStringLiteral("permina: ") + failure.message() + QLatin1Char('\n');
            batch.exitCode = 1;
            return batch;
        }
    }
    std::optional<VideoBatch> video;
    if (line.video) {
        try {
            video = prepareVideoBatch(line, song);
        } catch (const permina::platform::Failure& failure) {
            batch.errors += QStringLiteral("permina: ") + failure.message() + QLatin1Char('\n');
            batch.exitCode = 1;
            return batch;
        }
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
    // The output folders are looked through for what killed saves left once for the batch.
    permina::platform::LeftoverSweep sweep;
    permina::platform::SaveRules rules = permina::platform::exportRules(line.overwrite, false);
    rules.sweep = &sweep;
    for (const QString& path : line.files) {
        const QString target =
            video ? videoPath(path, line.outputFolder)
                  : permina::platform::exportPath(path, *line.exportFormat, line.outputFolder);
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
            if (video) {
                exportVideo(*video, path, target, rules);
            } else {
                permina::platform::exportLyricFile(path, target, *line.exportFormat, song,
                                                   exportProgram(), rules, &rowsNotText);
            }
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

} // namespace permina::app
