// Load, save, time-tag insertion and the first paint of large lyric files, each beside the true
// floor of the same work measured in the same run: the bytes read (or mapped) and their line
// breaks counted in one vectorised pass; the bytes written as a durable save must write them.

#include "LyricFileMaker.h"
#include "Startup.h"
#include "Unit1.h"
#include "core/LyricDocument.h"
#include "core/Sheet.h"
#include "core/TagEdit.h"
#include "core/TagPlacement.h"
#include "core/TextGuess.h"
#include "core/TimeTag.h"
#include "core/Wav.h"
#include "platform/Files.h"
#include "platform/ListBox.h"
#include "platform/OpenDialog.h"
#include "platform/SongPlayer.h"
#include "platform/Ticks.h"
#include "platform/audio/NullOutput.h"
#include "support/FakeTicks.h"
#include "support/LoadedWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using permina::app::InitialiseApplication;

using permina::core::Sheet;

constexpr std::size_t kSmallRows = 10000;
constexpr std::size_t kLargeRows = 4 * permina::bench::kBenchRows;
constexpr std::size_t kFiftyMegabytes = std::size_t{50} * 1000 * 1000;

// The files every benchmark works on, made once before the first runs.
struct Files {
    std::map<std::size_t, QString> lyrics; // by rows; three in four with an empty tag
    std::map<std::size_t, QString> filled; // by rows; every tag filled: no empty tag is left
    std::map<std::size_t, std::size_t> sizes;
    QString longRow;    // one row of 50 MB
    QString normalRows; // 50 MB of ordinary rows
    QString saveTo;     // where the saves write
    QString floorTo;    // where the floor's write goes
    QString byRows;     // the 1M-row lyrics written a row at a time, as an editor writes them
    QString taggedLong; // one tagged row of 50 MB
    QString song;       // a minute of silence, as a WAV
};
Files files;

std::string nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// --- Floors ----------------------------------------------------------------------------------

// Line feeds in the bytes, one pass: byte counters summed every 255 blocks.
std::size_t countLineFeeds(const char* data, std::size_t size) {
    std::size_t count = 0;
    std::size_t pos = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    while (pos + 16 <= size) {
        __m128i counters = _mm_setzero_si128();
        const std::size_t blocks = std::min<std::size_t>(255, (size - pos) / 16);
        for (std::size_t i = 0; i < blocks; ++i, pos += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(bytes, lineFeed));
        }
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; pos < size; ++pos) {
        count += data[pos] == '\n' ? 1 : 0;
    }
    return count;
}

// The floor of a load: the whole file read into a buffer made once and reused, then its line
// breaks counted.
void LoadFloor(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const std::string path = nativePath(files.lyrics.at(rows));
    const std::size_t size = files.sizes.at(rows);
    std::unique_ptr<char[]> buffer(new char[size]);
    std::memset(buffer.get(), 0, size); // touched once, before the runs
    std::size_t lines = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("cannot open the lyric file");
            return;
        }
        std::size_t have = 0;
        while (have < size) {
            const ssize_t got = ::read(fd, buffer.get() + have, size - have);
            if (got <= 0) {
                break;
            }
            have += static_cast<std::size_t>(got);
        }
        ::close(fd);
        lines = countLineFeeds(buffer.get(), have);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["rows"] = static_cast<double>(lines);
}

// The same floor with the file mapped instead of read.
void LoadFloorMapped(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const std::string path = nativePath(files.lyrics.at(rows));
    std::size_t lines = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            state.SkipWithError("cannot open the lyric file");
            return;
        }
        const auto size = static_cast<std::size_t>(info.st_size);
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        ::close(fd);
        if (mapped == MAP_FAILED) {
            state.SkipWithError("cannot map the lyric file");
            return;
        }
        lines = countLineFeeds(static_cast<const char*>(mapped), size);
        benchmark::DoNotOptimize(lines);
        ::munmap(mapped, size);
    }
    state.counters["rows"] = static_cast<double>(lines);
}

// --- Load ------------------------------------------------------------------------------------

// What a load does to the bytes: read, looked at for the encoding, cut into the sheet's rows.
void Load(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const QString path = files.lyrics.at(rows);
    std::size_t count = 0;
    for (auto _ : state) {
        permina::core::Bytes bytes = permina::platform::readLyricBytes(path);
        const bool utf8 = permina::core::looksLikeUtf8(bytes);
        benchmark::DoNotOptimize(utf8);
        const Sheet sheet = Sheet::fromBytes(std::move(bytes));
        count = sheet.count();
    }
    if (count != rows) {
        state.SkipWithError("the load did not give every row");
    }
    state.counters["rows"] = static_cast<double>(count);
}

// The two halves of a load on their own: the read, and the cut into rows.
void LoadReadOnly(benchmark::State& state) {
    const QString path = files.lyrics.at(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(permina::platform::readLyricBytes(path).size());
    }
}

void LoadCutOnly(benchmark::State& state) {
    const permina::core::Bytes bytes =
        permina::platform::readWholeFile(files.lyrics.at(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        permina::core::Bytes copy = permina::core::Bytes::copyOf(bytes);
        state.ResumeTiming();
        benchmark::DoNotOptimize(Sheet::fromBytes(std::move(copy)).count());
    }
}

// Loads as a user meets them: the file an editor wrote row by row (its pages in the cache laid out
// by many writes), and the file read back cold from the disk, each beside the same floor.
void dropFromCache(const QString& path) {
    const int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void readFloor(benchmark::State& state, const QString& file, bool cold) {
    const std::string path = nativePath(file);
    const auto size = static_cast<std::size_t>(QFileInfo(file).size());
    std::unique_ptr<char[]> buffer(new char[size]);
    std::memset(buffer.get(), 0, size);
    std::size_t lines = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            dropFromCache(file);
            state.ResumeTiming();
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t have = 0;
        for (ssize_t got = 1; fd >= 0 && have < size && got > 0;) {
            got = ::read(fd, buffer.get() + have, size - have);
            have += got > 0 ? static_cast<std::size_t>(got) : 0;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        lines = countLineFeeds(buffer.get(), have);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["rows"] = static_cast<double>(lines);
}

void load(benchmark::State& state, const QString& path, bool cold) {
    std::size_t count = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            dropFromCache(path);
            state.ResumeTiming();
        }
        permina::core::Bytes bytes = permina::platform::readWholeFile(path);
        benchmark::DoNotOptimize(permina::core::looksLikeUtf8(bytes));
        count = Sheet::fromBytes(std::move(bytes)).count();
    }
    if (count != permina::bench::kBenchRows) {
        state.SkipWithError("the load did not give every row");
    }
}

void LoadFloorByRows(benchmark::State& state) {
    readFloor(state, files.byRows, false);
}
void LoadByRows(benchmark::State& state) {
    load(state, files.byRows, false);
}
void LoadFloorCold(benchmark::State& state) {
    readFloor(state, files.byRows, true);
}
void LoadCold(benchmark::State& state) {
    load(state, files.byRows, true);
}

// --- The main window -------------------------------------------------------------------------

// The main window with a file loaded through its own load command.
class Window : public permina::testing::LoadedWindow {
public:
    using LoadedWindow::LoadedWindow;
};

// Reload in the window: the whole handler, the status line and the repaint included.
void ReloadInWindow(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    Window window(files.lyrics.at(rows));
    if (!window.loaded(files.lyrics.at(rows), rows)) {
        state.SkipWithError("the window did not load the file");
        return;
    }
    for (auto _ : state) {
        window.form->reloadClick(window.form->reload);
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = static_cast<double>(window.form->lylic->Items().count());
}

// Reload and the list painted at once: for a file of one 50 MB row against 50 MB of rows.
void reloadAndPaint(benchmark::State& state, const QString& path) {
    Window window(path);
    if (LyricFileName != path || window.form->lylic->Items().count() == 0) {
        state.SkipWithError("the window did not load the file");
        return;
    }
    for (auto _ : state) {
        window.form->reloadClick(window.form->reload);
        window.form->lylic->viewport()->repaint();
    }
    state.counters["rows"] = static_cast<double>(window.form->lylic->Items().count());
}

void PaintOneLongRow(benchmark::State& state) {
    reloadAndPaint(state, files.longRow);
}
void PaintNormalRows(benchmark::State& state) {
    reloadAndPaint(state, files.normalRows);
}

// --- Save ------------------------------------------------------------------------------------

// All of `bytes` written to `fd`.
bool writeAll(int fd, const std::string& bytes) {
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

// The floor of a durable save: the bytes written to a new file beside the old one, synced to
// the disk, and renamed over the old file.
void SaveFloor(benchmark::State& state) {
    const std::string bytes(
        permina::platform::readWholeFile(files.lyrics.at(permina::bench::kBenchRows)).view());
    const std::string path = nativePath(files.floorTo);
    const std::string temporary = path + ".new";
    for (auto _ : state) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            state.SkipWithError("cannot create the floor's file");
            return;
        }
        const bool written = writeAll(fd, bytes);
        const bool synced = ::fdatasync(fd) == 0;
        ::close(fd);
        const bool renamed = ::rename(temporary.c_str(), path.c_str()) == 0;
        if (!written || !synced || !renamed) {
            state.SkipWithError("the floor's write failed");
            return;
        }
    }
}

// What a durable save over a file with a second name must do, the name and so the file kept:
// a copy of the old content made to last, the new content written over the file to last, the
// copy removed.
void SaveInPlaceFloor(benchmark::State& state) {
    const std::string bytes(
        permina::platform::readWholeFile(files.lyrics.at(permina::bench::kBenchRows)).view());
    const std::string path = nativePath(files.floorTo) + ".inplace";
    const std::string copy = path + ".old";
    const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (made < 0 || !writeAll(made, bytes) || ::close(made) != 0) {
        state.SkipWithError("cannot make the floor's file");
        return;
    }
    for (auto _ : state) {
        const int old = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool copied = old >= 0 && writeAll(old, bytes) && ::fsync(old) == 0;
        if (old >= 0) {
            ::close(old);
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        const bool written = fd >= 0 && writeAll(fd, bytes) &&
                             ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
                             ::fsync(fd) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        const bool removed = ::unlink(copy.c_str()) == 0;
        if (!copied || !written || !removed) {
            state.SkipWithError("the floor's write failed");
            return;
        }
    }
    ::unlink(path.c_str());
}

// A file written a row at a time, one write each, as an editor saves.
bool writeByRows(const QString& path, const std::string& bytes) {
    const int fd = ::open(nativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool written = true;
    for (std::size_t at = 0; written && at < bytes.size();) {
        const std::size_t end = std::min(bytes.find('\n', at), bytes.size() - 1) + 1;
        written = writeAll(fd, bytes.substr(at, end - at));
        at = end;
    }
    return ::close(fd) == 0 && written;
}

bool savedAsLoaded(benchmark::State& state) {
    if (permina::platform::readWholeFile(files.saveTo).view() !=
        permina::platform::readWholeFile(files.lyrics.at(permina::bench::kBenchRows)).view()) {
        state.SkipWithError("the saved file differs from the loaded one");
        return false;
    }
    return true;
}

// What a save does: the file replaced by the rows, each with its CR LF.
void Save(benchmark::State& state) {
    const Sheet sheet = Sheet::fromBytes(
        permina::platform::readWholeFile(files.lyrics.at(permina::bench::kBenchRows)));
    for (auto _ : state) {
        permina::platform::writeSheet(files.saveTo, sheet);
    }
    savedAsLoaded(state);
}

// A save of a file with a second name: written in place, after a backup copy of the old text.
void SaveInPlace(benchmark::State& state) {
    const Sheet sheet = Sheet::fromBytes(
        permina::platform::readWholeFile(files.lyrics.at(permina::bench::kBenchRows)));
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
    savedAsLoaded(state);
}

// Save in the window: the whole handler, on a copy of the file.
void SaveInWindow(benchmark::State& state) {
    QFile::remove(files.saveTo);
    QFile::copy(files.lyrics.at(permina::bench::kBenchRows), files.saveTo);
    Window window(files.saveTo);
    if (!window.loaded(files.saveTo, permina::bench::kBenchRows)) {
        state.SkipWithError("the window did not load the file");
        return;
    }
    // Each save follows a tap, as a user saves: the sheet is not the file as loaded.
    TForm1& form = *window.form;
    permina::testing::FakeTicks ticks;
    form.startClick(form.start);
    for (auto _ : state) {
        state.PauseTiming();
        ticks.advance(10);
        form.Action1Execute(nullptr);
        state.ResumeTiming();
        form.saveClick(form.save);
    }
    if (permina::platform::readWholeFile(files.saveTo).view() !=
        form.lylic->Items().sheet().toBytes()) {
        state.SkipWithError("the saved file differs from the sheet");
    }
}

// --- Insertion -------------------------------------------------------------------------------

using BenchTicks = permina::testing::FakeTicks;

// Each iteration's own time, so that the median of single insertions can be told.
class Stopwatch {
public:
    void start() { begin_ = std::chrono::steady_clock::now(); }
    void stop(benchmark::State& state) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin_;
        state.SetIterationTime(took.count());
        times_.push_back(took.count() * 1e3);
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

// The Enter key's action in the window on rows whose tags are all filled: no empty tag is
// left, and the tag becomes a new last row, selected, shown and painted.
void InsertInWindow(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    BenchTicks ticks;
    Window window(files.filled.at(rows));
    if (!window.loaded(files.filled.at(rows), rows)) {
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
    const auto& items = form.lylic->Items();
    if (items.count() != before + static_cast<std::size_t>(state.iterations()) ||
        !items.row(items.count() - 1).starts_with('[') ||
        form.lylic->selected() != items.count() - 1) {
        state.SkipWithError("the insertions did not append selected tag rows");
    }
    stopwatch.report(state);
}

// Enter in the window on 1M rows, three in four with an empty tag: a row at a time, or in
// karaoke timing a sung character at a time (the tag, the list's marks of the next unit and the
// repaint). The first rows are Shift-JIS text of some fifteen characters.
void tapInWindow(benchmark::State& state, bool byUnit) {
    const QString path = files.lyrics.at(permina::bench::kBenchRows);
    BenchTicks ticks;
    Window window(path);
    if (!window.loaded(path, permina::bench::kBenchRows)) {
        state.SkipWithError("the window did not load the file");
        return;
    }
    TForm1& form = *window.form;
    form.corrections().unitModeAction()->setChecked(byUnit);
    form.startClick(form.start);
    Stopwatch stopwatch;
    for (auto _ : state) {
        ticks.advance(10);
        stopwatch.start();
        form.Action1Execute(nullptr);
        QCoreApplication::processEvents();
        stopwatch.stop(state);
    }
    // The first row tapped holds one tag, or one a unit and its end.
    const auto& items = form.lylic->Items();
    std::size_t row = 0;
    while (row + 1 < items.count() && !permina::core::leadingTag(items.row(row), row)) {
        ++row;
    }
    const std::size_t tags =
        permina::core::rowTags(items.row(row), row, permina::core::Encoding::ShiftJis).size();
    if (!items.document().modified() || (byUnit ? tags < 2 : tags != 1)) {
        state.SkipWithError("the taps did not tag what they should");
    }
    stopwatch.report(state);
}
void TapRowInWindow(benchmark::State& state) {
    tapInWindow(state, false);
}
void TapUnitInWindow(benchmark::State& state) {
    tapInWindow(state, true);
}

// Enter in the window on 1M tagged rows with a song bound: the tag becomes a new last row, and
// the passed-row mark follows. The song plays through an output whose clock the benchmark moves
// (10 ms a tap), so no sound server is needed.
void InsertWithSongInWindow(benchmark::State& state) {
    permina::audio::NullOutput* output = nullptr;
    permina::platform::SongPlayer::setOutputFactory([&output] {
        auto made = std::make_unique<permina::audio::NullOutput>();
        output = made.get();
        return made;
    });
    const QString path = files.filled.at(permina::bench::kBenchRows);
    {
        Window window(path);
        TForm1& form = *window.form;
        form.songControls().bind(files.song);
        if (!window.loaded(path, permina::bench::kBenchRows) ||
            !form.songControls().song().isBound() || output == nullptr) {
            state.SkipWithError("the window did not load the file and bind the song");
        } else {
            form.startClick(form.start);
            const std::size_t before = form.lylic->Items().count();
            Stopwatch stopwatch;
            for (auto _ : state) {
                output->play(480);
                stopwatch.start();
                form.Action1Execute(nullptr);
                QCoreApplication::processEvents();
                stopwatch.stop(state);
            }
            const std::size_t last = form.lylic->Items().count() - 1;
            if (last + 1 != before + static_cast<std::size_t>(state.iterations()) ||
                form.lylic->passedRow() != last) {
                state.SkipWithError("the taps did not append rows the song has passed");
            }
            stopwatch.report(state);
        }
    }
    permina::platform::SongPlayer::setOutputFactory({});
}

// A WAV of `seconds` of silence: 48 kHz, 16-bit stereo.
bool writeSilentWav(const QString& path, int seconds) {
    constexpr int kRate = 48000;
    const std::vector<std::int16_t> silence(static_cast<std::size_t>(kRate) * 2 *
                                            static_cast<std::size_t>(seconds));
    return permina::bench::writeFile(path, permina::core::pcmWav(silence, kRate, 2));
}

// The same insertion with the core functions alone: what the scan itself costs.
void InsertInSheet(benchmark::State& state) {
    Sheet sheet = Sheet::fromBytes(
        permina::platform::readWholeFile(files.filled.at(permina::bench::kBenchRows)));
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

// --- Moving tags -------------------------------------------------------------------------------

// The bytes an edit keeps in the history.
double historyBytes(const permina::core::Edit& edit) {
    double bytes = sizeof edit +
                   static_cast<double>(edit.changes.capacity()) * sizeof(permina::core::RowChange);
    for (const permina::core::RowChange& change : edit.changes) {
        bytes += static_cast<double>(change.heapBytes());
    }
    if (edit.shift) {
        bytes += static_cast<double>(sizeof *edit.shift + edit.shift->heapBytes());
    }
    return bytes;
}

// Alt+Up in the window on a tagged row of 50 MB.
void NudgeLongRow(benchmark::State& state) {
    Window window(files.taggedLong);
    if (LyricFileName != files.taggedLong || window.form->lylic->Items().count() != 1) {
        state.SkipWithError("the window did not load the file");
        return;
    }
    TForm1& form = *window.form;
    form.lylic->select(0);
    state.counters["history_bytes"] = historyBytes(
        permina::core::nudgeTag(form.lylic->Items().sheet(), 0, 10, permina::core::Encoding::Utf8)
            .edit);
    Stopwatch stopwatch;
    for (auto _ : state) {
        stopwatch.start();
        form.corrections().nudgeSelectedTag(10);
        QCoreApplication::processEvents();
        stopwatch.stop(state);
    }
    if (!form.lylic->Items().row(0).starts_with("[00:")) {
        state.SkipWithError("the tag did not move");
    }
    stopwatch.report(state);
}

// The unit cursor in the window on 1M tagged rows: Alt+Up on a chosen unit (its tag alone, held
// between its neighbours), Alt+K splitting it (after its first mora, or at the last place chosen
// with Alt+. outside the timing), or Alt+M spreading a run of two from it (Alt+Shift+Right
// outside the timing); each edit taken back outside the timing. On a row half way down that is
// timed a unit at a time.
enum class UnitEdit { nudge, split, splitAtPlace, spreadRun };
void unitEditInWindow(benchmark::State& state, UnitEdit edit) {
    const bool split = edit != UnitEdit::nudge;
    const QString path = files.filled.at(permina::bench::kBenchRows);
    Window window(path);
    if (!window.loaded(path, permina::bench::kBenchRows)) {
        state.SkipWithError("the window did not load the file");
        return;
    }
    TForm1& form = *window.form;
    const std::size_t row = permina::bench::kBenchRows / 2;
    permina::core::LyricDocument& document = form.document();
    // The run's spread moves song's tag: love is sung shorter than its four letters.
    document.apply(permina::core::Edit::replace(row, document.row(row),
                                                edit == UnitEdit::spreadRun
                                                    ? "[01:23:45]love[01:23:75]song[01:24:45]"
                                                    : "[01:23:45]love[01:23:95]song[01:24:45]"));
    form.lylic->select(row);
    form.corrections().nextUnitAction()->trigger(); // love
    form.corrections().nextUnitAction()->trigger(); // song
    const std::string before(document.row(row));
    Stopwatch stopwatch;
    std::int32_t delta = 10;
    if (edit == UnitEdit::spreadRun) {
        form.corrections().previousUnitAction()->trigger(); // love, the run's first
    }
    for (auto _ : state) {
        if (edit == UnitEdit::splitAtPlace) {
            form.corrections().splitPlaceLaterAction()->trigger();
            form.corrections().splitPlaceLaterAction()->trigger(); // so|ng
        } else if (edit == UnitEdit::spreadRun) {
            form.corrections().runLaterAction()->trigger();
        }
        QCoreApplication::processEvents();
        stopwatch.start();
        if (edit == UnitEdit::spreadRun) {
            form.corrections().spreadUnitsAction()->trigger();
        } else if (split) {
            form.corrections().splitUnitAction()->trigger();
        } else {
            form.corrections().nudgeSelectedTag(delta);
        }
        QCoreApplication::processEvents();
        stopwatch.stop(state);
        if (split) {
            form.corrections().undo();
            QCoreApplication::processEvents(); // its repaint is not the split's
        }
        delta = -delta;
    }
    if (split ? document.row(row) != before
              : document.row(row) == before && state.iterations() % 2 == 1) {
        state.SkipWithError("the unit edits did not do what they should");
    }
    stopwatch.report(state);
}
void UnitNudgeInWindow(benchmark::State& state) {
    unitEditInWindow(state, UnitEdit::nudge);
}
void UnitSplitInWindow(benchmark::State& state) {
    unitEditInWindow(state, UnitEdit::split);
}
void UnitSplitAtPlaceInWindow(benchmark::State& state) {
    unitEditInWindow(state, UnitEdit::splitAtPlace);
}
void RunSpreadInWindow(benchmark::State& state) {
    unitEditInWindow(state, UnitEdit::spreadRun);
}

// Alt+Shift+Up in the window from the first of 1M tagged rows, beside the load of that file.
void ShiftInWindow(benchmark::State& state) {
    const QString path = files.filled.at(permina::bench::kBenchRows);
    Window window(path);
    if (!window.loaded(path, permina::bench::kBenchRows)) {
        state.SkipWithError("the window did not load the file");
        return;
    }
    TForm1& form = *window.form;
    form.lylic->select(0);
    for (auto _ : state) {
        form.corrections().shiftTagsFromSelected(10);
        QCoreApplication::processEvents();
    }
    // What the history keeps of the last shift, and what taking it back and making it again
    // cost (the document alone, without the window).
    permina::core::LyricDocument& document = form.document();
    const auto undoStart = std::chrono::steady_clock::now();
    const permina::core::Edit* shift = document.undo();
    const auto redoStart = std::chrono::steady_clock::now();
    if (shift == nullptr || document.redo() == nullptr ||
        !form.lylic->Items().row(1).starts_with("[01:23:")) {
        state.SkipWithError("the shifts did not move the tags");
        return;
    }
    const auto redoEnd = std::chrono::steady_clock::now();
    using Ms = std::chrono::duration<double, std::milli>;
    state.counters["undo_ms"] = Ms(redoStart - undoStart).count();
    state.counters["redo_ms"] = Ms(redoEnd - redoStart).count();
    state.counters["history_bytes"] = historyBytes(*shift);
}

// The same shift with a song bound: the waveform's markers follow every tag.
void ShiftWithSongInWindow(benchmark::State& state) {
    permina::platform::SongPlayer::setOutputFactory(
        [] { return std::make_unique<permina::audio::NullOutput>(); });
    const QString path = files.filled.at(permina::bench::kBenchRows);
    {
        Window window(path);
        TForm1& form = *window.form;
        form.songControls().bind(files.song);
        if (!window.loaded(path, permina::bench::kBenchRows) ||
            !form.songControls().song().isBound()) {
            state.SkipWithError("the window did not load the file and bind the song");
        } else {
            form.lylic->select(0);
            for (auto _ : state) {
                form.corrections().shiftTagsFromSelected(10);
                QCoreApplication::processEvents();
            }
            if (!form.lylic->Items().row(1).starts_with("[01:23:")) {
                state.SkipWithError("the shifts did not move the tags");
            }
        }
    }
    permina::platform::SongPlayer::setOutputFactory({});
}

// The same shift on the document alone: what the shift itself costs, beside what the window adds.
void ShiftInDocument(benchmark::State& state) {
    permina::core::LyricDocument document;
    document.replaceRows(Sheet::fromBytes(permina::platform::readWholeFile(
                             files.filled.at(permina::bench::kBenchRows))),
                         permina::core::Encoding::Utf8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(document.shift(0, 10).moved);
    }
    if (!document.row(1).starts_with("[01:23:")) {
        state.SkipWithError("the shifts did not move the tags");
    }
}

// The same shift the plain way, which the fast one is held to: every tag's change made and kept.
void ShiftPlainInSheet(benchmark::State& state) {
    Sheet sheet = Sheet::fromBytes(
        permina::platform::readWholeFile(files.filled.at(permina::bench::kBenchRows)));
    for (auto _ : state) {
        const permina::core::TagMove move =
            permina::core::shiftTags(sheet, 0, 10, permina::core::Encoding::ShiftJis);
        permina::core::makeEdit(sheet, move.edit);
        benchmark::DoNotOptimize(move.edit.changes.data());
    }
    if (!sheet.row(1).starts_with("[01:23:")) {
        state.SkipWithError("the shifts did not move the tags");
    }
}
void LoadFilled(benchmark::State& state) {
    load(state, files.filled.at(permina::bench::kBenchRows), false);
}

BENCHMARK(LoadFloor)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadFloorMapped)
    ->Arg(1000000)
    ->Arg(4000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Load)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadReadOnly)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadCutOnly)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReloadInWindow)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PaintOneLongRow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PaintNormalRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Save)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveInPlaceFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveInWindow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(InsertInWindow)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(300);
BENCHMARK(InsertWithSongInWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
BENCHMARK(TapRowInWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
BENCHMARK(TapUnitInWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
BENCHMARK(InsertInSheet)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
BENCHMARK(LoadFloorByRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadByRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadFloorCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NudgeLongRow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);
BENCHMARK(UnitNudgeInWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
BENCHMARK(UnitSplitInWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
BENCHMARK(UnitSplitAtPlaceInWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(300);
BENCHMARK(RunSpreadInWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
BENCHMARK(ShiftInWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ShiftWithSongInWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ShiftInDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(ShiftPlainInSheet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(LoadFilled)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console report, plus a table of each benchmark's median against its floor.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred ||
                (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")) {
                continue;
            }
            // "Name/arg" without the aggregate's suffix and the time mode.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) {
                name += "/" + run.run_name.args;
            }
            Figures& figures = byName_[name];
            figures.milliseconds = run.GetAdjustedRealTime(); // every benchmark reports in ms
            if (const auto median = run.counters.find("median_ms"); median != run.counters.end()) {
                figures.medianMs = median->second.value;
            }
            if (const auto history = run.counters.find("history_bytes");
                history != run.counters.end()) {
                figures.historyBytes = history->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        std::printf("\n%-40s %10s %10s %7s %s\n", "what", "measured", "floor", "ratio", "goal");
        for (const std::size_t rows : {permina::bench::kBenchRows, kLargeRows}) {
            const std::string arg = "/" + std::to_string(rows);
            const std::string what =
                "load (read + cut), " + std::to_string(rows / 1000000) + "M rows";
            ratio(what.c_str(), "Load" + arg, "LoadFloor" + arg, 2.0);
        }
        const std::string million = "/" + std::to_string(permina::bench::kBenchRows);
        ratio("load, 1M rows an editor wrote", "LoadByRows", "LoadFloorByRows", 2.0);
        ratio("load, 1M rows read cold", "LoadCold", "LoadFloorCold", 2.0);
        ratio("reload in the window, 1M rows", "ReloadInWindow" + million, "LoadFloor" + million,
              2.5);
        ratio("load + paint, one 50 MB row", "PaintOneLongRow", "PaintNormalRows", 2.0);
        ratio("save, 1M rows", "Save", "SaveFloor", 1.2);
        ratio("save after a tap, window, 1M rows", "SaveInWindow", "SaveFloor", 1.2);
        ratio("shift 1M tags, window (vs their load)", "ShiftInWindow", "LoadFilled", 2.0);
        ratio("shift 1M tags, window with a song", "ShiftWithSongInWindow", "LoadFilled", 2.0);
        ratio("shift 1M tags, document alone", "ShiftInDocument", "LoadFilled", 2.0);
        ratio("shift 1M tags, plain (the reference)", "ShiftPlainInSheet", "LoadFilled", 2.0);
        if (const Figures* nudge = find("NudgeLongRow"); nudge != nullptr) {
            std::printf(
                "%-40s %8.3f ms %7s %7s under 1 ms: %s; history %.0f bytes (under 100: %s)\n",
                "Alt+Up on a 50 MB row (median)", nudge->medianMs, "", "",
                nudge->medianMs < 1.0 ? "met" : "MISSED", nudge->historyBytes,
                nudge->historyBytes < 100 ? "met" : "MISSED");
        }
        for (const auto& [what, name] :
             {std::pair{"unit-cursor Alt+Up, 1M rows (median)", "UnitNudgeInWindow"},
              std::pair{"split a unit, 1M rows (median)", "UnitSplitInWindow"},
              std::pair{"split at a chosen place, 1M rows (median)", "UnitSplitAtPlaceInWindow"},
              std::pair{"spread a run of units, 1M rows (median)", "RunSpreadInWindow"}}) {
            if (const Figures* unit = find(name); unit != nullptr) {
                std::printf("%-40s %8.3f ms %7s %7s under 1 ms: %s\n", what, unit->medianMs, "", "",
                            unit->medianMs < 1.0 ? "met" : "MISSED");
            }
        }
        if (const Figures* shift = find("ShiftInWindow"); shift != nullptr) {
            std::printf("%-40s %.1f MB for 1M tags (%.0f bytes a tag)\n", "history of a shift",
                        shift->historyBytes / 1e6,
                        shift->historyBytes / static_cast<double>(permina::bench::kBenchRows));
        }
        ratio("save in place (second name), 1M rows", "SaveInPlace", "SaveInPlaceFloor", 1.2);
        const Figures* small = find("InsertInWindow/" + std::to_string(kSmallRows));
        const Figures* large = find("InsertInWindow" + million);
        if (small != nullptr && large != nullptr && small->medianMs > 0) {
            std::printf("%-40s %8.3f ms %7s %7s under 1 ms: %s\n", "Enter, 1M filled rows (median)",
                        large->medianMs, "", "", large->medianMs < 1.0 ? "met" : "MISSED");
            const double times = large->medianMs / small->medianMs;
            std::printf("%-40s %8.3f ms %7.3f ms %6.2fx at most 1.5x: %s\n",
                        "Enter, 1M against 10k rows (median)", large->medianMs, small->medianMs,
                        times, times <= 1.5 ? "met" : "MISSED");
        }
        if (const Figures* song = find("InsertWithSongInWindow"); song != nullptr) {
            std::printf("%-40s %8.3f ms %7s %7s under 1 ms: %s\n",
                        "Enter with a song, 1M filled rows (median)", song->medianMs, "", "",
                        song->medianMs < 1.0 ? "met" : "MISSED");
        }
        const Figures* row = find("TapRowInWindow");
        const Figures* unit = find("TapUnitInWindow");
        if (row != nullptr && unit != nullptr && row->medianMs > 0) {
            const double times = unit->medianMs / row->medianMs;
            std::printf("%-40s %8.3f ms %7.3f ms %6.2fx under 1 ms and at most 1.5x: %s\n",
                        "unit tap against row tap, 1M rows", unit->medianMs, row->medianMs, times,
                        unit->medianMs < 1.0 && times <= 1.5 ? "met" : "MISSED");
        }
    }

private:
    struct Figures {
        double milliseconds = 0;
        double medianMs = -1;
        double historyBytes = 0;
    };

    const Figures* find(const std::string& name) const {
        const auto found = byName_.find(name);
        return found != byName_.end() ? &found->second : nullptr;
    }

    // The faster of two floors is the true one.
    std::string lowerOf(const std::string& a, const std::string& b) const {
        const Figures* first = find(a);
        const Figures* second = find(b);
        if (first == nullptr) {
            return b;
        }
        if (second == nullptr) {
            return a;
        }
        return first->milliseconds <= second->milliseconds ? a : b;
    }

    void ratio(const char* what, const std::string& name, const std::string& floor,
               double goal) const {
        const Figures* measured = find(name);
        const Figures* base = find(floor);
        if (measured == nullptr || base == nullptr || base->milliseconds <= 0) {
            return;
        }
        const double times = measured->milliseconds / base->milliseconds;
        std::printf("%-40s %7.1f ms %7.1f ms %6.2fx at most %.1fx: %s  (floor: %s)\n", what,
                    measured->milliseconds, base->milliseconds, times, goal,
                    times <= goal ? "met" : "MISSED", floor.c_str());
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
    bool written = true;
    for (const std::size_t rows : {kSmallRows, permina::bench::kBenchRows, kLargeRows}) {
        const QString count = QString::number(rows);
        files.lyrics[rows] = folder.filePath(QStringLiteral("lyrics-%1.txt").arg(count));
        files.filled[rows] = folder.filePath(QStringLiteral("filled-%1.txt").arg(count));
        const std::string lyrics = permina::bench::makeLyricBytes(rows, false);
        files.sizes[rows] = lyrics.size();
        written = written && permina::bench::writeFile(files.lyrics[rows], lyrics) &&
                  permina::bench::writeFile(files.filled[rows],
                                            permina::bench::makeLyricBytes(rows, true));
    }
    files.longRow = folder.filePath(QStringLiteral("long-row.txt"));
    files.normalRows = folder.filePath(QStringLiteral("normal-rows.txt"));
    files.saveTo = folder.filePath(QStringLiteral("saved.txt"));
    files.byRows = folder.filePath(QStringLiteral("by-rows.txt"));
    files.taggedLong = folder.filePath(QStringLiteral("tagged-long-row.txt"));
    files.floorTo = folder.filePath(QStringLiteral("floor.txt"));
    files.song = folder.filePath(QStringLiteral("song.wav"));
    std::string longRow = "[]" + permina::bench::makeLyricBytes(kFiftyMegabytes / 30, false);
    std::erase_if(longRow, [](char byte) { return byte == '\r' || byte == '\n'; });
    longRow.resize(kFiftyMegabytes);
    std::string normalRows = permina::bench::makeLyricBytes(kFiftyMegabytes / 30, false);
    normalRows.resize(kFiftyMegabytes);
    written = written && permina::bench::writeFile(files.longRow, longRow) &&
              permina::bench::writeFile(files.normalRows, normalRows) &&
              permina::bench::writeFile(files.taggedLong, "[00:01:00]" + longRow.substr(2)) &&
              writeSilentWav(files.song, 60) &&
              writeByRows(files.byRows,
                          permina::bench::makeLyricBytes(permina::bench::kBenchRows, false));
    if (!written) {
        std::fprintf(stderr, "cannot write the lyric files\n");
        return 1;
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
