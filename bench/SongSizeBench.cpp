// The sizes users meet: a song of 100 rows of some 20 characters, tagged a character at a time.
// A tap, a unit tap, a nudge and a save in the window, and an export, each beside the floor of the
// same work measured in the same run: one row of a bare Qt list set and painted for the edits, the
// same bytes written durably for the save and the export.

#include "Unit1.h"
#include "core/Export.h"
#include "core/Sheet.h"
#include "core/TimeTag.h"
#include "platform/ExportFile.h"
#include "platform/Files.h"
#include "platform/ListBox.h"
#include "support/FakeTicks.h"
#include "support/LoadedWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kSongRows = 100;
constexpr std::size_t kRowCharacters = 20;

struct Files {
    QString untagged; // every row "[]" and its text
    QString tagged;   // every character tagged, each row with its end tag
    QString saveTo;
    QString exportTo;
    QString floorTo;
    std::string taggedBytes;
    std::size_t exportSize = 0;
};
Files files;

// The characters of a row: kana and kanji in turn, as lyrics hold them.
std::string character(std::size_t i) {
    static const char* const kCharacters[] = {"あ", "い", "う", "え", "お",   "か", "き",
                                              "空", "花", "夢", "ん", "しゃ", "ー", "愛"};
    return kCharacters[i % std::size(kCharacters)];
}

std::string songBytes(bool tagged) {
    std::string bytes;
    std::int32_t ms = 1000;
    for (std::size_t row = 0; row < kSongRows; ++row) {
        if (!tagged) {
            bytes += "[]";
        }
        for (std::size_t c = 0; c < kRowCharacters; ++c) {
            if (tagged) {
                bytes += permina::core::timeTag(ms);
                ms += 250;
            }
            bytes += character(row * 7 + c);
        }
        if (tagged) {
            bytes += permina::core::timeTag(ms);
            ms += 1000;
        }
        bytes += "\r\n";
    }
    return bytes;
}

bool writeFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

// Each iteration's own time, so that the median of single edits can be told.
class Stopwatch {
public:
    void start() { begin_ = std::chrono::steady_clock::now(); }
    void stop(benchmark::State& state) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin_;
        state.SetIterationTime(took.count());
    }

private:
    std::chrono::steady_clock::time_point begin_;
};

// --- Floors ------------------------------------------------------------------------------------

// One row of a bare Qt list of the song's rows set to new text and painted: the least a visible
// edit of one row costs in Qt.
void EditFloor(benchmark::State& state) {
    QListWidget list;
    list.setUniformItemSizes(true); // as the program's list: a row's new text lays out no other
    for (const QString& row : QString::fromStdString(songBytes(false))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        list.addItem(row);
    }
    list.resize(600, 400);
    list.show();
    QCoreApplication::processEvents();
    Stopwatch stopwatch;
    std::int32_t ms = 0;
    for (auto _ : state) {
        ms += 10;
        stopwatch.start();
        QListWidgetItem* item = list.item(static_cast<int>(ms / 10 % 20));
        item->setText(QString::fromStdString(permina::core::timeTag(ms)) + item->text().mid(2));
        QCoreApplication::processEvents();
        stopwatch.stop(state);
    }
}

// The bytes written to a new file, synced, renamed over the old one.
void durableWrite(benchmark::State& state, std::size_t size) {
    const std::string bytes(size, 'x');
    const std::string path = QFile::encodeName(files.floorTo).toStdString();
    const std::string temporary = path + ".new";
    for (auto _ : state) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) ==
                                            static_cast<ssize_t>(bytes.size());
        const bool synced = fd >= 0 && ::fdatasync(fd) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        if (!written || !synced || ::rename(temporary.c_str(), path.c_str()) != 0) {
            state.SkipWithError("the floor's write failed");
            return;
        }
    }
}
void SaveFloor(benchmark::State& state) {
    durableWrite(state, files.taggedBytes.size());
}
void ExportFloor(benchmark::State& state) {
    durableWrite(state, files.exportSize);
}

// --- The song in the window --------------------------------------------------------------------

// Enter on the song: a row at a time, or a character at a time in karaoke timing. Once every
// row is tagged the song is loaded again (not timed).
void tapSong(benchmark::State& state, bool byUnit) {
    permina::testing::FakeTicks ticks;
    auto window = std::make_unique<permina::testing::LoadedWindow>(files.untagged);
    const auto ready = [&] {
        TForm1& form = *window->form;
        form.corrections().unitModeAction()->setChecked(byUnit);
        form.startClick(form.start);
    };
    if (!window->loaded(files.untagged, kSongRows)) {
        state.SkipWithError("the window did not load the song");
        return;
    }
    ready();
    std::size_t taps = 0;
    const std::size_t tapsASong = byUnit ? kSongRows * (kRowCharacters + 1) : kSongRows;
    Stopwatch stopwatch;
    for (auto _ : state) {
        if (taps == tapsASong) {
            state.PauseTiming();
            window = std::make_unique<permina::testing::LoadedWindow>(files.untagged);
            ready();
            taps = 0;
            state.ResumeTiming();
        }
        ticks.advance(10);
        stopwatch.start();
        if (byUnit && taps % (kRowCharacters + 1) == kRowCharacters) {
            window->form->corrections().endUnitTag(); // "E" at the row's end
        } else {
            window->form->Action1Execute(nullptr);
        }
        QCoreApplication::processEvents();
        stopwatch.stop(state);
        ++taps;
    }
    if (!window->form->lylic->Items().document().modified()) {
        state.SkipWithError("the taps tagged nothing");
    }
}
void TapRow(benchmark::State& state) {
    tapSong(state, false);
}
void TapUnit(benchmark::State& state) {
    tapSong(state, true);
}

// Alt+Up on a row tagged a character at a time: its 21 tags move together.
void Nudge(benchmark::State& state) {
    permina::testing::LoadedWindow window(files.tagged);
    if (!window.loaded(files.tagged, kSongRows)) {
        state.SkipWithError("the window did not load the song");
        return;
    }
    TForm1& form = *window.form;
    form.lylic->select(50);
    Stopwatch stopwatch;
    for (auto _ : state) {
        stopwatch.start();
        form.corrections().nudgeSelectedTag(10);
        QCoreApplication::processEvents();
        stopwatch.stop(state);
    }
    if (!form.lylic->Items().document().modified()) {
        state.SkipWithError("the tags did not move");
    }
}

// セーブ after a nudge, as a user saves: the whole handler, on a copy of the tagged song.
void Save(benchmark::State& state) {
    QFile::remove(files.saveTo);
    QFile::copy(files.tagged, files.saveTo);
    permina::testing::LoadedWindow window(files.saveTo);
    if (!window.loaded(files.saveTo, kSongRows)) {
        state.SkipWithError("the window did not load the song");
        return;
    }
    TForm1& form = *window.form;
    form.lylic->select(10);
    for (auto _ : state) {
        state.PauseTiming();
        form.corrections().nudgeSelectedTag(10);
        state.ResumeTiming();
        form.saveClick(form.save);
    }
    if (permina::platform::readWholeFile(files.saveTo).view() !=
        form.lylic->Items().sheet().toBytes()) {
        state.SkipWithError("the saved file differs from the sheet");
    }
}

// The export to enhanced LRC as the window makes it: the rows decoded, written durably.
void Export(benchmark::State& state) {
    const permina::core::Sheet sheet =
        permina::core::Sheet::fromBytes(permina::platform::readWholeFile(files.tagged));
    for (auto _ : state) {
        const permina::platform::FileStamp written = permina::platform::writeExport(
            files.exportTo, sheet, permina::core::Encoding::Utf8,
            permina::core::ExportFormat::enhancedLrc, {}, "Permina bench");
        if (written.size != files.exportSize) {
            state.SkipWithError("the export's size changed");
            return;
        }
    }
}

BENCHMARK(EditFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
BENCHMARK(TapRow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
BENCHMARK(TapUnit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
BENCHMARK(Nudge)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
BENCHMARK(SaveFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Save)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExportFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Export)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console report, and each median against its floor.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration;
            if (!run.error_occurred && (single || run.aggregate_name == "median")) {
                milliseconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        std::printf("\n%-40s %10s %10s %7s %s\n", "what (a song, 100 rows)", "measured", "floor",
                    "ratio", "goal");
        ratio("tap (Enter)", "TapRow", "EditFloor");
        ratio("unit tap (Enter, karaoke timing)", "TapUnit", "EditFloor");
        ratio("nudge (Alt+Up), 21 tags", "Nudge", "EditFloor");
        ratio("save after a nudge", "Save", "SaveFloor");
        ratio("export to enhanced LRC", "Export", "ExportFloor");
    }

private:
    void ratio(const char* what, const std::string& name, const std::string& floor) const {
        const auto measured = milliseconds_.find(name);
        const auto base = milliseconds_.find(floor);
        if (measured == milliseconds_.end() || base == milliseconds_.end() || base->second <= 0) {
            return;
        }
        const double times = measured->second / base->second;
        std::printf("%-40s %7.3f ms %7.3f ms %6.2fx at most 2x: %s\n", what, measured->second,
                    base->second, times, times <= 2.0 ? "met" : "MISSED");
    }

    std::map<std::string, double> milliseconds_;
};

} // namespace

// Copies every file of folder `from` into folder `to` as a safe save writes a file: a new file
// beside its name, its data synced, renamed into place, the folder synced. Prints the
// milliseconds it took: the album's floor of a durable copy file by file.
int durableCopy(const char* from, const char* to) {
    const QDir source(QString::fromLocal8Bit(from));
    const std::string target = to;
    const auto begin = std::chrono::steady_clock::now();
    const int folder = ::open(to, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return 1;
    }
    for (const QString& name : source.entryList(QDir::Files, QDir::Name)) {
        QFile file(source.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            return 1;
        }
        const QByteArray bytes = file.readAll();
        const std::string path = target + "/" + name.toStdString();
        const std::string temporary = target + "/." + name.toStdString() + ".new";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written =
            fd >= 0 &&
            ::write(fd, bytes.data(), static_cast<std::size_t>(bytes.size())) == bytes.size();
        const bool synced = fd >= 0 && ::fdatasync(fd) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        if (!written || !synced || ::rename(temporary.c_str(), path.c_str()) != 0 ||
            ::fsync(folder) != 0) {
            return 1;
        }
    }
    ::close(folder);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - begin;
    std::printf("%.0f\n", took.count() * 1000);
    return 0;
}

int main(int argc, char** argv) {
    // "song PATH": writes the tagged song and ends, for the album's files (script/bench);
    // "durable-copy FROM TO": the album's floor, in microseconds.
    if (argc == 3 && std::string_view(argv[1]) == "song") {
        QCoreApplication core(argc, argv);
        return writeFile(QString::fromLocal8Bit(argv[2]), songBytes(true)) ? 0 : 1;
    }
    if (argc == 4 && std::string_view(argv[1]) == "durable-copy") {
        QCoreApplication core(argc, argv);
        return durableCopy(argv[2], argv[3]);
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const QString base = qEnvironmentVariableIsSet("PERMINA_BENCH_DIR")
                             ? qEnvironmentVariable("PERMINA_BENCH_DIR")
                             : QDir::tempPath();
    QTemporaryDir folder(base + QStringLiteral("/permina-song-bench-XXXXXX"));
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    files.untagged = folder.filePath(QStringLiteral("song.txt"));
    files.tagged = folder.filePath(QStringLiteral("song-tagged.txt"));
    files.saveTo = folder.filePath(QStringLiteral("saved.txt"));
    files.exportTo = folder.filePath(QStringLiteral("song.lrc"));
    files.floorTo = folder.filePath(QStringLiteral("floor.txt"));
    files.taggedBytes = songBytes(true);
    if (!writeFile(files.untagged, songBytes(false)) ||
        !writeFile(files.tagged, files.taggedBytes)) {
        std::fprintf(stderr, "cannot write the song's lyrics\n");
        return 1;
    }
    files.exportSize =
        permina::platform::writeExport(
            files.exportTo,
            permina::core::Sheet::fromBytes(permina::platform::readWholeFile(files.tagged)),
            permina::core::Encoding::Utf8, permina::core::ExportFormat::enhancedLrc, {},
            "Permina bench")
            .size;
    std::printf("a song of %zu rows: %zu bytes, its export %zu bytes\n", kSongRows,
                files.taggedBytes.size(), files.exportSize);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
