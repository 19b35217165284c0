// Export of a large sheet to LRC, beside the floor of the same work measured in the same run:
// as many bytes as the export makes, written durably to a new file and renamed into place, in
// the fastest of the ways tried (the save's own among them).

#include "LyricFileMaker.h"
#include "core/Export.h"
#include "core/Sheet.h"
#include "platform/ExportFile.h"
#include "platform/Files.h"
#include "platform/SafeSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using permina::core::ExportFormat;
using permina::core::Sheet;

struct Files {
    QString lyrics;   // 1M rows, every tag filled, Shift-JIS
    QString exportTo; // where the export writes
    QString floorTo;  // where the floor's write goes
    QString saveTo;   // where the save alone writes
    std::size_t exportSize = 0;
};
Files files;

Sheet loadSheet() {
    return Sheet::fromBytes(permina::platform::readWholeFile(files.lyrics));
}

// The export as the window makes it: the rows decoded, written as LRC, saved durably as it is
// made.
void ExportLrc(benchmark::State& state) {
    const Sheet sheet = loadSheet();
    for (auto _ : state) {
        const permina::platform::FileStamp written =
            permina::platform::writeExport(files.exportTo, sheet, permina::core::Encoding::ShiftJis,
                                           ExportFormat::lrc, {}, "Permina bench");
        if (written.size != files.exportSize) {
            state.SkipWithError("the export's size changed");
            return;
        }
    }
}

// The same export made on one thread, streamed into the save as it is made: the plain way.
void ExportLrcOneThread(benchmark::State& state) {
    const Sheet sheet = loadSheet();
    for (auto _ : state) {
        permina::platform::SheetRows rows(sheet, permina::core::Encoding::ShiftJis);
        const permina::platform::FileStamp written = permina::platform::saveFile(
            files.exportTo, [&sheet] { return std::uint64_t{sheet.byteSize()}; },
            [&rows](permina::platform::ContentSink& sink) {
                permina::core::exportLyrics(ExportFormat::lrc, rows, {}, "Permina bench",
                                            [&sink](std::string_view piece) { sink.put(piece); });
            });
        if (written.size != files.exportSize) {
            state.SkipWithError("the export's size changed");
            return;
        }
    }
}

// The export's bytes alone, made and thrown away: what decoding and formatting cost.
void ExportLrcNoWrite(benchmark::State& state) {
    const Sheet sheet = loadSheet();
    for (auto _ : state) {
        permina::platform::SheetRows rows(sheet, permina::core::Encoding::ShiftJis);
        permina::core::exportLyrics(
            ExportFormat::lrc, rows, {}, "Permina bench",
            [](std::string_view piece) { benchmark::DoNotOptimize(piece.data()); });
    }
}

// Its two parts: the rows decoded to UTF-8, and decoded rows written as LRC.
void ExportDecodeOnly(benchmark::State& state) {
    const Sheet sheet = loadSheet();
    for (auto _ : state) {
        permina::platform::SheetRows rows(sheet, permina::core::Encoding::ShiftJis);
        for (std::size_t index = 0; index < rows.count(); ++index) {
            benchmark::DoNotOptimize(rows.row(index).data());
        }
    }
}

// Rows decoded beforehand.
class DecodedRows final : public permina::core::ExportRows {
public:
    explicit DecodedRows(const Sheet& sheet) {
        permina::platform::SheetRows rows(sheet, permina::core::Encoding::ShiftJis);
        for (std::size_t index = 0; index < rows.count(); ++index) {
            rows_.emplace_back(rows.row(index));
        }
    }
    std::size_t count() const override { return rows_.size(); }
    std::string_view row(std::size_t index) override { return rows_[index]; }

private:
    std::vector<std::string> rows_;
};

void ExportFormatOnly(benchmark::State& state) {
    DecodedRows rows(loadSheet());
    for (auto _ : state) {
        permina::core::exportLyrics(
            ExportFormat::lrc, rows, {}, "Permina bench",
            [](std::string_view piece) { benchmark::DoNotOptimize(piece.data()); });
    }
}

bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// The bytes in pieces of `step`, each sent on to the disk as soon as it is written, as the save
// does: the disk starts while the rest is still being copied.
bool writeAllSendingOn(int fd, const std::string& bytes, std::size_t step) {
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        const std::size_t size = std::min(step, bytes.size() - at);
        if (!writeAll(fd, std::string_view(bytes).substr(at, size))) {
            return false;
        }
        ::sync_file_range(fd, static_cast<off_t>(at), static_cast<off_t>(size),
                          SYNC_FILE_RANGE_WRITE);
    }
    return true;
}

// The floor: as many bytes as the export makes, written to a new file, synced, renamed. Written
// at once, or in pieces sent on to the disk as they are written (`state.range(0)`, bytes a
// piece), whichever is faster in a run is the floor.
void ExportFloor(benchmark::State& state) {
    const std::string bytes(files.exportSize, 'x');
    const std::string path = QFile::encodeName(files.floorTo).toStdString();
    const std::string temporary = path + ".new";
    const auto step = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            state.SkipWithError("cannot create the floor's file");
            return;
        }
        const bool written = step == 0 ? writeAll(fd, bytes) : writeAllSendingOn(fd, bytes, step);
        const bool synced = ::fdatasync(fd) == 0;
        ::close(fd);
        const bool renamed = ::rename(temporary.c_str(), path.c_str()) == 0;
        if (!written || !synced || !renamed) {
            state.SkipWithError("the floor's write failed");
            return;
        }
    }
}

// The durable save the export goes through, given bytes made beforehand: what the save costs
// beyond the floor (a temporary file, its sync, the rename and the folder's sync).
void ExportSaveOnly(benchmark::State& state) {
    const std::string bytes(files.exportSize, 'x');
    for (auto _ : state) {
        const permina::platform::FileStamp written = permina::platform::saveFile(
            files.saveTo, [&bytes] { return std::uint64_t{bytes.size()}; },
            [&bytes](permina::platform::ContentSink& sink) {
                for (std::size_t at = 0; at < bytes.size(); at += permina::core::kExportPiece) {
                    sink.put(std::string_view(bytes).substr(at, permina::core::kExportPiece));
                }
            });
        if (written.size != files.exportSize) {
            state.SkipWithError("the save's size changed");
            return;
        }
    }
}

BENCHMARK(ExportFloor)
    ->Arg(0)
    ->Arg(std::int64_t{1} << 20)
    ->Arg(std::int64_t{4} << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ExportLrc)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExportLrcOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExportSaveOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExportLrcNoWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExportDecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExportFormatOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console report, and the export's median against the floor's.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration;
            if (!run.error_occurred && (single || run.aggregate_name == "median")) {
                milliseconds_.emplace(run.run_name.function_name, run.GetAdjustedRealTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        const auto measured = milliseconds_.find("ExportLrc");
        // The best of the floor's ways of writing.
        double floor = 0;
        for (const auto& [name, milliseconds] : milliseconds_) {
            if (name == "ExportFloor" && (floor == 0 || milliseconds < floor)) {
                floor = milliseconds;
            }
        }
        if (measured == milliseconds_.end() || floor <= 0) {
            return;
        }
        const double times = measured->second / floor;
        std::printf("\n%-40s %7.1f ms %7.1f ms %6.2fx at most 1.5x: %s\n", "export to LRC, 1M rows",
                    measured->second, floor, times, times <= 1.5 ? "met" : "MISSED");
    }

private:
    std::multimap<std::string, double> milliseconds_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // On the disk the user's files would be on, not a RAM disk, unless told otherwise.
    const QString base = qEnvironmentVariableIsSet("PERMINA_BENCH_DIR")
                             ? qEnvironmentVariable("PERMINA_BENCH_DIR")
                             : QDir::tempPath();
    QTemporaryDir folder(base + QStringLiteral("/permina-export-bench-XXXXXX"));
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    files.lyrics = folder.filePath(QStringLiteral("lyrics.txt"));
    files.exportTo = folder.filePath(QStringLiteral("lyrics.lrc"));
    files.floorTo = folder.filePath(QStringLiteral("floor.lrc"));
    files.saveTo = folder.filePath(QStringLiteral("save.lrc"));
    if (!permina::bench::writeFile(
            files.lyrics, permina::bench::makeLyricBytes(permina::bench::kBenchRows, true))) {
        std::fprintf(stderr, "cannot write the lyric file\n");
        return 1;
    }
    files.exportSize = permina::platform::writeExport(files.exportTo, loadSheet(),
                                                      permina::core::Encoding::ShiftJis,
                                                      ExportFormat::lrc, {}, "Permina bench")
                           .size;
    std::printf("export of %zu rows: %zu bytes\n", permina::bench::kBenchRows, files.exportSize);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
