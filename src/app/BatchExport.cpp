// Export from the command line, file by file, without a window; the files are made durable
// together.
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
#include <QThread>

#include <algorithm>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace permina::app {

namespace {

// At most this many threads export, and each has at least this many files.
constexpr std::size_t kMostWorkers = 4;
constexpr std::size_t kFilesAWorker = 16;

// What one file's export said.
struct Told {
    QString output;
    QString errors;
};

// Exports the files of `share` (indices into the line's files) in their order, each on its own,
// made durable together; says whether any failed.
template <typename IsInput>
bool exportShare(const CommandLine& line, const std::vector<QString>& targets,
                 const std::vector<std::size_t>& share, const IsInput& isInput,
                 const permina::core::SongInfo& song, const VideoBatch* video,
                 std::vector<Told>& told) {
    bool anyFailed = false;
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
            anyFailed = true;
        }
        landing.erase(found);
    };
    // The output folders are looked through for what killed saves left once for the share, and
    // the exports are made durable together rather than each on its own.
    permina::platform::LeftoverSweep sweep;
    permina::platform::SaveBatch together(landed);
    permina::platform::SaveRules rules = permina::platform::exportRules(line.overwrite, false);
    rules.sweep = &sweep;
    // A video is made durable on its own: a batch would hold hundreds of megabytes unsynced.
    rules.batch = video != nullptr ? nullptr : &together;
    for (const std::size_t index : share) {
        const QString& path = line.files[static_cast<qsizetype>(index)];
        const QString& target = targets[index];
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
            if (video != nullptr) {
                exportVideo(*video, path, target, rules);
            } else {
                permina::platform::exportLyricFile(path, target, *line.exportFormat, song,
                                                   exportProgram(), rules, &rowsNotText);
            }
            if (rowsNotText > 0 && !file.output.isEmpty()) {
                file.errors += QStringLiteral("permina: ") + path +
                               texts::rowsNotText(rowsNotText) + QLatin1Char('\n');
            }
        } catch (const permina::platform::Failure& failure) {
            landing.erase(target);
            file.output.clear();
            file.errors += QStringLiteral("permina: ") + failure.message() + QLatin1Char('\n');
            anyFailed = true;
        } catch (const std::bad_alloc&) {
            landing.erase(target);
            file.output.clear();
            file.errors += QStringLiteral("permina: ") + permina::texts::cannotInsertLine() +
                           QLatin1Char('\n');
            anyFailed = true;
        }
    }
    together.commit();
    return anyFailed;
}

} // namespace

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
    // What each file's export said, in the order of the files, told once its file landed.
    std::vector<Told> told(static_cast<std::size_t>(line.files.size()));
    std::vector<QString> targets;
    for (const QString& path : line.files) {
        targets.push_back(
            video ? videoPath(path, line.outputFolder)
                  : permina::platform::exportPath(path, *line.exportFormat, line.outputFolder));
    }
    // The files are read and made on several threads. A worker takes the files whose exports
    // go to names it is given, in their order: a second export to one name follows the first.
    // A video renders on every core already: videos are made one after another.
    const std::size_t workers =
        video ? 1
              : std::clamp<std::size_t>(
                    std::min<std::size_t>(static_cast<std::size_t>(QThread::idealThreadCount()),
                                          kMostWorkers),
                    1, std::max<std::size_t>(told.size() / kFilesAWorker, 1));
    std::vector<std::vector<std::size_t>> shares(workers);
    for (std::size_t index = 0; index < told.size(); ++index) {
        shares[qHash(QFileInfo(targets[index]).fileName()) % workers].push_back(index);
    }
    std::vector<char> failed(workers, 0);
    std::vector<std::exception_ptr> thrown(workers); // what no file's message tells, passed on
    const auto work = [&](std::size_t worker) {
        try {
            failed[worker] = exportShare(line, targets, shares[worker], isInput, song,
                                         video ? &*video : nullptr, told)
                                 ? 1
                                 : 0;
        } catch (...) {
            thrown[worker] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t worker = 1; worker < workers; ++worker) {
        threads.emplace_back(work, worker);
    }
    work(0);
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::exception_ptr& exception : thrown) {
        if (exception) {
            std::rethrow_exception(exception);
        }
    }
    batch.exitCode = std::find(failed.begin(), failed.end(), 1) != failed.end() ? 1 : 0;
    for (const Told& file : told) {
        batch.output += file.output;
        batch.errors += file.errors;
    }
    return batch;
}

} // namespace permina::app
