// Load, save and time-tag insertion on a lyric file of a million rows, each beside the plain
// floor of the same work on the same run: one read and a line count, one write.

#include "LyricFileMaker.h"
#include "Startup.h"
#include "Unit1.h"
#include "core/Sheet.h"
#include "core/TagPlacement.h"
#include "core/TextGuess.h"
#include "core/TimeTag.h"
#include "platform/Files.h"
#include "platform/ListBox.h"
#include "platform/OpenDialog.h"
#include "platform/Ticks.h"
#include "support/FakeTicks.h"
#include "support/LoadedWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using permina::core::Sheet;

// The files every benchmark works on, made once before the first runs.
struct Files {
    QString lyrics;  // a million rows, three in four with an empty tag
    QString filled;  // the same rows with every tag filled: an insertion scans to the end
    QString saveTo;  // where the saves write
    QString floorTo; // where the floor's plain write goes
    std::size_t size = 0;
};
Files files;

std::string nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// --- Load ------------------------------------------------------------------------------------

// The floor: one read of the whole file into a buffer, then the line breaks counted.
void LoadFloor(benchmark::State& state) {
    const std::string path = nativePath(files.lyrics);
    std::size_t lines = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            state.SkipWithError("cannot open the lyric file");
            return;
        }
        const auto size = static_cast<std::size_t>(info.st_size);
        std::unique_ptr<char[]> buffer(new char[size]);
        std::size_t have = 0;
        while (have < size) {
            const ssize_t got = ::read(fd, buffer.get() + have, size - have);
            if (got <= 0) {
                break;
            }
            have += static_cast<std::size_t>(got);
        }
        ::close(fd);
        lines = 0;
        const char* pos = buffer.get();
        const char* const end = pos + have;
        while (const void* found = std::memchr(pos, '\n', static_cast<std::size_t>(end - pos))) {
            ++lines;
            pos = static_cast<const char*>(found) + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.counters["rows"] = static_cast<double>(lines);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(files.size));
}

// What a load does to the list: the old rows go, the file is read and cut into rows, and the
// list takes them at once and is repainted.
void Load(benchmark::State& state) {
    permina::platform::ListBox box;
    box.resize(452, 97);
    box.show();
    auto& rows = box.Items();
    for (auto _ : state) {
        rows.clear();
        std::string bytes = permina::platform::readWholeFile(files.lyrics);
        const bool utf8 = permina::core::looksLikeUtf8(bytes);
        rows.assign(Sheet::fromBytes(std::move(bytes)), utf8);
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = static_cast<double>(rows.count());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(files.size));
}

// --- The main window -------------------------------------------------------------------------

// The main window with a file loaded through its own load command.
class Window : public permina::testing::LoadedWindow {
public:
    using LoadedWindow::LoadedWindow;
    bool loaded(const QString& path) const {
        return LoadedWindow::loaded(path, permina::bench::kBenchRows);
    }
};

// Reload in the window: the whole handler, the status line and the repaint included.
void ReloadInWindow(benchmark::State& state) {
    Window window(files.lyrics);
    if (!window.loaded(files.lyrics)) {
        state.SkipWithError("the window did not load the file");
        return;
    }
    for (auto _ : state) {
        window.form->reloadClick(window.form->reload);
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = static_cast<double>(window.form->lylic->Items().count());
}

// --- Save ------------------------------------------------------------------------------------

// The floors: the same bytes, one plain write over the file. `Synced` also waits for the disk;
// `Replaced` writes a new file beside it, waits for the disk and renames it over the old one,
// which is the least a save that never leaves a half-written file can do.
enum class Floor { Plain, Synced, Replaced };

void writeFloor(benchmark::State& state, Floor floor) {
    const std::string bytes = permina::platform::readWholeFile(files.lyrics);
    const std::string path = nativePath(files.floorTo);
    const std::string temporary = path + ".new";
    for (auto _ : state) {
        const std::string& target = floor == Floor::Replaced ? temporary : path;
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            state.SkipWithError("cannot create the floor's file");
            return;
        }
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (put <= 0) {
                break;
            }
            done += static_cast<std::size_t>(put);
        }
        const bool synced = floor == Floor::Plain || ::fsync(fd) == 0;
        ::close(fd);
        const bool renamed =
            floor != Floor::Replaced || ::rename(temporary.c_str(), path.c_str()) == 0;
        if (done != bytes.size() || !synced || !renamed) {
            state.SkipWithError("the floor's write failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}

void SaveFloor(benchmark::State& state) {
    writeFloor(state, Floor::Plain);
}
void SaveFloorSynced(benchmark::State& state) {
    writeFloor(state, Floor::Synced);
}
void SaveFloorReplaced(benchmark::State& state) {
    writeFloor(state, Floor::Replaced);
}

bool savedAsLoaded(benchmark::State& state) {
    if (permina::platform::readWholeFile(files.saveTo) !=
        permina::platform::readWholeFile(files.lyrics)) {
        state.SkipWithError("the saved file differs from the loaded one");
        return false;
    }
    return true;
}

// What a save does: the file replaced by the rows, each with its CR LF.
void Save(benchmark::State& state) {
    const Sheet sheet = Sheet::fromBytes(permina::platform::readWholeFile(files.lyrics));
    for (auto _ : state) {
        permina::platform::writeSheet(files.saveTo, sheet);
    }
    if (savedAsLoaded(state)) {
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                static_cast<std::int64_t>(files.size));
    }
}

// The same save with the text joined into one buffer first, for comparison.
void SaveOneBuffer(benchmark::State& state) {
    const Sheet sheet = Sheet::fromBytes(permina::platform::readWholeFile(files.lyrics));
    for (auto _ : state) {
        permina::platform::writeWholeFile(files.saveTo, sheet.toBytes());
    }
    if (savedAsLoaded(state)) {
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                static_cast<std::int64_t>(files.size));
    }
}

// A save of a file with a second name: written in place, after a backup copy of the old text.
void SaveInPlace(benchmark::State& state) {
    const Sheet sheet = Sheet::fromBytes(permina::platform::readWholeFile(files.lyrics));
    permina::platform::writeSheet(files.saveTo, sheet);
    const QString second = files.saveTo + QStringLiteral(".second");
    QFile::remove(second);
    if (::link(nativePath(files.saveTo).c_str(), nativePath(second).c_str()) != 0) {
        state.SkipWithError("cannot give the file a second name");
        return;
    }
    for (auto _ : state) {
        permina::platform::writeSheet(files.saveTo, sheet);
    }
    QFile::remove(second);
    if (savedAsLoaded(state)) {
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                static_cast<std::int64_t>(files.size));
    }
}

// Save in the window: the whole handler, on a copy of the file.
void SaveInWindow(benchmark::State& state) {
    QFile::remove(files.saveTo);
    QFile::copy(files.lyrics, files.saveTo);
    Window window(files.saveTo);
    if (!window.loaded(files.saveTo)) {
        state.SkipWithError("the window did not load the file");
        return;
    }
    for (auto _ : state) {
        window.form->saveClick(window.form->save);
    }
    savedAsLoaded(state);
}

// --- Insertion -------------------------------------------------------------------------------

using BenchTicks = permina::testing::FakeTicks;

// Each iteration's own time, so that the median of single insertions can be told.
class Stopwatch {
public:
    void start() { begin_ = std::chrono::steady_clock::now(); }
    double stop(benchmark::State& state) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin_;
        state.SetIterationTime(took.count());
        times_.push_back(took.count() * 1e3);
        return took.count();
    }
    void report(benchmark::State& state) {
        if (times_.empty()) {
            return;
        }
        std::sort(times_.begin(), times_.end());
        state.counters["median_ms"] = times_[times_.size() / 2];
        state.counters["max_ms"] = times_.back();
    }

private:
    std::chrono::steady_clock::time_point begin_;
    std::vector<double> times_;
};

// The Enter key's action in the window, on a million rows whose tags are all filled: the scan
// for an empty tag reaches the end, and the tag becomes a new last row, selected and shown.
void InsertInWindow(benchmark::State& state) {
    BenchTicks ticks;
    Window window(files.filled);
    if (!window.loaded(files.filled)) {
        state.SkipWithError("the window did not load the file");
        return;
    }
    TForm1& form = *window.form;
    form.startClick(form.start);
    const std::size_t before = form.lylic->Items().count();
    Stopwatch stopwatch;
    for (auto _ : state) {
        ticks.advance(10);
        stopwatch.start();
        form.Action1Execute(nullptr);
        QCoreApplication::processEvents();
        stopwatch.stop(state);
    }
    const auto& rows = form.lylic->Items();
    if (rows.count() != before + static_cast<std::size_t>(state.iterations()) ||
        !rows.row(rows.count() - 1).starts_with('[') ||
        form.lylic->selected() != rows.count() - 1) {
        state.SkipWithError("the insertions did not append selected tag rows");
    }
    stopwatch.report(state);
}

// The same insertion with the core functions alone: what the scan itself costs.
void InsertInSheet(benchmark::State& state) {
    Sheet sheet = Sheet::fromBytes(permina::platform::readWholeFile(files.filled));
    std::int32_t reading = 0;
    permina::core::EmptyTagFinder finder;
    Stopwatch stopwatch;
    for (auto _ : state) {
        reading += 10;
        stopwatch.start();
        const std::string tag = permina::core::timeTag(reading);
        permina::core::makeEdit(sheet, permina::core::placeTag(sheet, tag, finder));
        stopwatch.stop(state);
    }
    if (sheet.count() !=
        permina::bench::kBenchRows + static_cast<std::size_t>(state.iterations())) {
        state.SkipWithError("the insertions did not append");
    }
    stopwatch.report(state);
}

BENCHMARK(LoadFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Load)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReloadInWindow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveFloorSynced)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveFloorReplaced)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Save)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveOneBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveInWindow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(InsertInWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
BENCHMARK(InsertInSheet)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);

// The console report, plus a summary of each benchmark's median against its floor.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred ||
                (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")) {
                continue;
            }
            Figures& figures = byName_[run.run_name.function_name];
            figures.milliseconds = run.GetAdjustedRealTime(); // every benchmark reports in ms
            if (const auto median = run.counters.find("median_ms"); median != run.counters.end()) {
                figures.medianMs = median->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        std::printf("\nLyric file: %zu rows, %.1f MB\n", permina::bench::kBenchRows,
                    static_cast<double>(files.size) / 1e6);
        ratio("load", "Load", "LoadFloor", 2.0);
        ratio("reload in the window", "ReloadInWindow", "LoadFloor", 2.0);
        ratio("save", "Save", "SaveFloor", 2.0);
        ratio("save in the window", "SaveInWindow", "SaveFloor", 2.0);
        ratio("save in one buffer", "SaveOneBuffer", "SaveFloor", 2.0);
        ratio("save, floor synced", "Save", "SaveFloorSynced", 2.0);
        ratio("save, floor replaced", "Save", "SaveFloorReplaced", 2.0);
        single("insertion in the window", "InsertInWindow", 5.0);
        single("insertion in the sheet", "InsertInSheet", 5.0);
    }

private:
    struct Figures {
        double milliseconds = 0;
        double medianMs = -1;
    };

    const Figures* find(const std::string& name) const {
        const auto found = byName_.find(name);
        return found != byName_.end() ? &found->second : nullptr;
    }

    void ratio(const char* what, const std::string& name, const std::string& floor,
               double goal) const {
        const Figures* measured = find(name);
        const Figures* base = find(floor);
        if (measured == nullptr || base == nullptr || base->milliseconds <= 0) {
            return;
        }
        const double times = measured->milliseconds / base->milliseconds;
        std::printf("%-26s %8.1f ms, floor %8.1f ms: %.2fx (goal %.0fx: %s)\n", what,
                    measured->milliseconds, base->milliseconds, times, goal,
                    times <= goal ? "met" : "MISSED");
    }

    void single(const char* what, const std::string& name, double goalMs) const {
        const Figures* measured = find(name);
        if (measured == nullptr || measured->medianMs < 0) {
            return;
        }
        std::printf("%-26s median %.3f ms (goal under %.0f ms: %s)\n", what, measured->medianMs,
                    goalMs, measured->medianMs < goalMs ? "met" : "MISSED");
    }

    std::map<std::string, Figures> byName_;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    InitialiseApplication();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }

    // On the disk the user's files would be on, not a RAM disk, unless told otherwise.
    const QString base = qEnvironmentVariableIsSet("PERMINA_BENCH_DIR")
                             ? qEnvironmentVariable("PERMINA_BENCH_DIR")
                             : QDir::tempPath();
    QTemporaryDir folder(base + QStringLiteral("/permina-bench-XXXXXX"));
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    files.lyrics = folder.filePath(QStringLiteral("lyrics.txt"));
    files.filled = folder.filePath(QStringLiteral("filled.txt"));
    files.saveTo = folder.filePath(QStringLiteral("saved.txt"));
    files.floorTo = folder.filePath(QStringLiteral("floor.txt"));
    const std::string lyrics = permina::bench::makeLyricBytes(permina::bench::kBenchRows, false);
    files.size = lyrics.size();
    if (!permina::bench::writeFile(files.lyrics, lyrics) ||
        !permina::bench::writeFile(
            files.filled, permina::bench::makeLyricBytes(permina::bench::kBenchRows, true))) {
        std::fprintf(stderr, "cannot write the lyric files\n");
        return 1;
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
