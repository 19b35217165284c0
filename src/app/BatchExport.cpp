// Export from the command line, file by file, without a window; the files are made durable
// together.
#include "BatchExport.h"

#include "ExportTarget.h"
#include "Messages.h"
#include "platform/ExportFile.h"
#include "platform/Failure.h"
#include "platform/Files.h"
#include "platform/SafeSave.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <new>
#include <vector>

namespace permina::app {

BatchExport exportFiles(const CommandLine& line) {
    BatchExport batch;
    if (!line.exportFormat) {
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
    // What each file's export said, in the order of the files, told once its file landed.
    struct Told {
        QString output;
        QString errors;
    };
    std::vector<Told> told(static_cast<std::size_t>(line.files.size()));
    std::map<QString, std::size_t> landing; // a held export's target, and its file
    const auto landed = [&](const QString& target, const QString* failure) {
        const auto found = landing.find(target);
        if (found == landing.end()) {
            return;
        }
        Told& file = told[found->second];
        if (failure != nullptr) {
            file.output.clear();
            file.errors = QStringLiteral("permina: ") + *failure + QLatin1Char('\n');
            batch.exitCode = 1;
        }
        landing.erase(found);
    };
    // The output folders are looked through for what killed saves left once for the batch, and
    // the exports are made durable together rather than each on its own.
    permina::platform::LeftoverSweep sweep;
    permina::platform::SaveBatch together(landed);
    permina::platform::SaveRules rules = permina::platform::exportRules(line.overwrite, false);
    rules.sweep = &sweep;
    rules.batch = &together;
    for (std::size_t index = 0; index < told.size(); ++index) {
        const QString& path = line.files[static_cast<qsizetype>(index)];
        const QString target =
            permina::platform::exportPath(path, *line.exportFormat, line.outputFolder);
        Told& file = told[index];
        if (landing.contains(target)) {
            together.commit(); // a second export to one name sees the first one there
        }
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
            file.output = texts::exportedFile(path, target) + QLatin1Char('\n');
            landing[target] = index;
            permina::platform::exportLyricFile(path, target, *line.exportFormat, {},
                                               exportProgram(), rules, &rowsNotText);
            if (rowsNotText > 0 && !file.output.isEmpty()) {
                file.errors += QStringLiteral("permina: ") + path +
                               texts::rowsNotText(rowsNotText) + QLatin1Char('\n');
            }
        } catch (const permina::platform::Failure& failure) {
            landing.erase(target);
            file.output.clear();
            file.errors += QStringLiteral("permina: ") + failure.message() + QLatin1Char('\n');
            batch.exitCode = 1;
        } catch (const std::bad_alloc&) {
            landing.erase(target);
            file.output.clear();
            file.errors += QStringLiteral("permina: ") + permina::texts::cannotInsertLine() +
                           QLatin1Char('\n');
            batch.exitCode = 1;
        }
    }
    together.commit();
    for (const Told& file : told) {
        batch.output += file.output;
        batch.errors += file.errors;
    }
    return batch;
}

} // namespace permina::app
