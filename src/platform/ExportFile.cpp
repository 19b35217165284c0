#include "ExportFile.h"

#include "Files.h"
#include "RowText.h"
#include "StyleFolder.h"
#include "core/SheetLoad.h"
#include "core/TextGuess.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace permina::platform {

namespace {

std::string_view rowBytes(const core::Sheet& sheet, std::size_t index, bool utf8) {
    std::string_view bytes = sheet.row(index);
    if (index == 0 && utf8 && bytes.starts_with(core::kUtf8ByteOrderMark)) {
        bytes.remove_prefix(core::kUtf8ByteOrderMark.size());
    }
    return bytes;
}

} // namespace

std::string_view SheetRows::row(std::size_t index) {
    const std::string_view bytes = index == toldIndex_ ? told_ : rowBytes(sheet_, index, utf8_);
    if (asTheyLie_) {
        return bytes;
    }
    return decoder_.utf8View(bytes, utf8_ ? core::Encoding::Utf8 : core::Encoding::ShiftJis, text_);
}

bool SheetRows::mayBeTimed(std::size_t index) {
    // Kept for the row's text, which is asked for next when it may be timed.
    toldIndex_ = index;
    told_ = rowBytes(sheet_, index, utf8_);
    return told_.starts_with('[');
}

bool SheetRows::mayBeRuby(std::size_t index) {
    toldIndex_ = index;
    told_ = rowBytes(sheet_, index, utf8_);
    return told_.starts_with('@'); // a first byte is no trail byte: '@' reads as itself
}

namespace {

// A format written row by row is made in parts of this many rows (some hundred KiB of LRC), on
// worker threads while the calling thread writes the parts made so far in order: making the
// bytes then costs little more than writing them. Parts are small, so that a part whose worker
// lost its core for a while holds up little.
constexpr std::size_t kPartRows = 2048;
// Workers enough to make the bytes a little faster than they are written, where there are cores:
// a worker makes some 500-600 MB of LRC a second from Shift-JIS, the writing takes some 3 GB a
// second. More workers than that lose more to a loaded machine than they win.
constexpr unsigned kMostWorkers = 6;
// Parts made or being made ahead of the writing: what the export holds in memory, some 2 MiB.
constexpr std::size_t kPartsAhead = 24;
// What the writing thread hands on at once, at most: a write of parts made ahead.
constexpr std::size_t kWriteBytes = std::size_t{1} << 20;

// A core is left to the writing; no more workers than parts.
unsigned workerCount(std::size_t parts) {
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned workers = std::clamp(cores > 1 ? cores - 1 : 1U, 1U, kMostWorkers);
    return static_cast<unsigned>(std::min<std::size_t>(workers, parts));
}

// The export's one fast path, for large sheets in the LRC forms; the plain export (core's writer
// on one thread, streamed into the save, as writeExport makes every other export) is the
// reference it is held to byte for byte. Kept because it is felt: a 1M-row LRC export takes
// some 29 ms this way against 93 ms plain, where writing the bytes durably takes 23 ms.
//
// The threads meet through atomic counters alone, no lock: on a loaded machine a thread that
// lost its core while holding a lock held up all the others. The writing thread never waits for
// a worker either. While the part to write next is not made it makes a later one, and when none
// is left to take it makes that part itself: a worker that has no core then holds up nothing.
// Each part's bytes are the same whoever makes them.
class PartedExport {
public:
    PartedExport(const core::Sheet& sheet, core::Encoding encoding, core::ExportFormat format,
                 const core::SongInfo& song, std::string_view program)
        : sheet_(sheet), encoding_(encoding), format_(format), song_(song), program_(program),
          parts_(static_cast<Count>((sheet.count() + kPartRows - 1) / kPartRows)) {}

    // Whether a sheet is made in parts: one that takes more than a part, counted in a counter.
    static bool takes(const core::Sheet& sheet) {
        return sheet.count() > kPartRows && sheet.count() / kPartRows < kMostParts;
    }

    PartedExport(const PartedExport&) = delete;
    PartedExport& operator=(const PartedExport&) = delete;

    ~PartedExport() {
        stop();
        for (std::thread& worker : workers_) {
            worker.join();
        }
    }

    // Hands every part to `sink` in order. Throws what a worker or the sink threw; the workers
    // stop then.
    void writeTo(ContentSink& sink) {
        const unsigned workers = workerCount(parts_);
        for (unsigned i = 0; i < workers; ++i) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break; // no thread to be had: those started do the work, or this one
            }
        }
        Maker maker(sheet_, encoding_);
        std::string own;
        std::vector<std::string_view> pieces;
        pieces.reserve(kPartsAhead);
        try {
            for (Count part = 0; part < parts_;) {
                // The next part, whoever makes it, and those after it made already, up to a
                // write's worth: a few large writes cost the kernel less than many small ones.
                pieces.assign(1, madeForWriting(maker, part, own));
                std::size_t bytes = pieces.back().size();
                for (++part; part < parts_ && bytes < kWriteBytes && made(part); ++part) {
                    pieces.push_back(slotOf(part).bytes);
                    bytes += pieces.back().size();
                }
                sink.putAll(pieces);
                // Workers waiting for a slot wake once a write, not once a part: each wake is a
                // call into the kernel, and a core woken.
                written_.store(part, std::memory_order_release);
                written_.notify_all();
            }
        } catch (...) {
            stop();
            throw;
        }
    }

private:
    // Parts, and parts made or written (the number of the part and one: 0 is none yet).
    using Count = std::uint32_t;
    static constexpr Count kStopped = std::numeric_limits<Count>::max();
    static constexpr std::size_t kMostParts = kStopped / 2;

    // A slot to a cache line: a thread that tells its slot made holds up no other.
    struct alignas(64) Slot {
        std::atomic<Count> made{0}; // by the thread that took the part, also when it failed
        std::string bytes;
    };

    // What a thread makes parts with. A part is made in a buffer of the thread's own and
    // swapped into its slot once made: the slot's line is not written while the others look.
    struct Maker {
        Maker(const core::Sheet& sheet, core::Encoding encoding) : rows(sheet, encoding) {}
        SheetRows rows;
        std::string bytes;
    };

    Slot& slotOf(Count part) { return slots_[part % kPartsAhead]; }

    // Whether the slot of `part` is done with the part before it in the slot: made and written.
    bool slotFree(Count part) {
        if (part < kPartsAhead) {
            return true;
        }
        const Count before = part - static_cast<Count>(kPartsAhead) + 1;
        return slotOf(part).made.load(std::memory_order_acquire) >= before &&
               written_.load(std::memory_order_acquire) >= before;
    }

    // The bytes of `part`, the next to write: made by a worker, or here. Throws what a worker
    // threw.
    std::string_view madeForWriting(Maker& maker, Count part, std::string& own) {
        const Slot& slot = slotOf(part);
        while (slot.made.load(std::memory_order_acquire) != part + 1) {
            rethrowFailure();
            if (!takeLater(maker, part)) {
                // Nothing to take: the part itself, beside the worker that may be making it. Not
                // taken from the workers (its slot may not be free): one may make it again.
                own.clear();
                make(maker.rows, part, own);
                return own;
            }
        }
        rethrowFailure();
        return slot.bytes;
    }

    // Whether `part` is made, by a worker or by the writing thread ahead of time. Throws what a
    // worker threw.
    bool made(Count part) {
        if (slotOf(part).made.load(std::memory_order_acquire) != part + 1) {
            return false;
        }
        rethrowFailure();
        return true;
    }

    // Takes a part after `part` that no one has taken yet, if its slot is free, and makes it.
    bool takeLater(Maker& maker, Count part) {
        Count later = next_.load(std::memory_order_relaxed);
        while (later < parts_ && later < part + kPartsAhead && slotFree(later)) {
            if (next_.compare_exchange_weak(later, later + 1, std::memory_order_relaxed)) {
                makeInSlot(maker, later);
                return true;
            }
        }
        return false;
    }

    void rethrowFailure() {
        if (failed_.load(std::memory_order_acquire)) {
            std::rethrow_exception(failure_);
        }
    }

    void stop() {
        stopped_.store(true, std::memory_order_release);
        written_.store(kStopped, std::memory_order_release);
        written_.notify_all();
    }

    void make(SheetRows& rows, Count part, std::string& bytes) const {
        core::exportLyricRows(format_, rows, std::size_t{part} * kPartRows,
                              (std::size_t{part} + 1) * kPartRows, song_, program_, bytes);
    }

    // Makes `part` in its slot, which is free, and tells it made whatever comes of it.
    void makeInSlot(Maker& maker, Count part) {
        Slot& slot = slotOf(part);
        try {
            maker.bytes.clear();
            make(maker.rows, part, maker.bytes);
            slot.bytes.swap(maker.bytes);
        } catch (...) {
            const std::lock_guard lock(failureMutex_);
            if (!failed_.load(std::memory_order_relaxed)) {
                failure_ = std::current_exception();
                failed_.store(true, std::memory_order_release);
            }
        }
        slot.made.store(part + 1, std::memory_order_release);
        slot.made.notify_all();
    }

    // Takes the next part not yet taken and makes it, until none is left.
    void work() {
        try {
            Maker maker(sheet_, encoding_);
            while (true) {
                const Count part = next_.fetch_add(1, std::memory_order_relaxed);
                if (part >= parts_) {
                    return;
                }
                if (part >= kPartsAhead) {
                    // The slot is free once the part before in it is made and written.
                    const Count before = part - static_cast<Count>(kPartsAhead) + 1;
                    Slot& slot = slotOf(part);
                    for (Count made = slot.made.load(std::memory_order_acquire); made < before;
                         made = slot.made.load(std::memory_order_acquire)) {
                        slot.made.wait(made, std::memory_order_acquire);
                    }
                    for (Count written = written_.load(std::memory_order_acquire); written < before;
                         written = written_.load(std::memory_order_acquire)) {
                        written_.wait(written, std::memory_order_acquire);
                    }
                }
                if (stopped_.load(std::memory_order_acquire) ||
                    failed_.load(std::memory_order_acquire)) {
                    // Told done, for the one that takes the slot next.
                    slotOf(part).made.store(part + 1, std::memory_order_release);
                    slotOf(part).made.notify_all();
                    return;
                }
                makeInSlot(maker, part);
            }
        } catch (...) {
            // Only the rows' decoder can throw here, before any part is taken.
            const std::lock_guard lock(failureMutex_);
            if (!failed_.load(std::memory_order_relaxed)) {
                failure_ = std::current_exception();
                failed_.store(true, std::memory_order_release);
            }
        }
    }

    const core::Sheet& sheet_;
    const core::Encoding encoding_;
    const core::ExportFormat format_;
    const core::SongInfo& song_;
    const std::string_view program_;
    const Count parts_;

    alignas(64) std::atomic<Count> next_{0};    // the next part to be taken
    alignas(64) std::atomic<Count> written_{0}; // parts written, by the writing thread
    std::atomic<bool> stopped_{false};
    std::atomic<bool> failed_{false};
    std::mutex failureMutex_; // only for the first failure
    std::exception_ptr failure_;
    std::array<Slot, kPartsAhead> slots_;
    std::vector<std::thread> workers_;
};

} // namespace

namespace {

FileStamp writeExportOf(const QString& path, const core::Sheet& sheet, core::Encoding encoding,
                        core::ExportFormat format, const core::SongInfo& song,
                        std::string_view program, const SaveRules& rules, bool rowsAreText) {
    // The display ASS is laid out in the chosen style and measured in its font.
    std::optional<VideoExportSettings> video;
    if (format == core::ExportFormat::assKaraoke && song.video == nullptr) {
        video.emplace(song, QFileInfo(path).completeBaseName());
    }
    const core::SongInfo& info = video ? video->song() : song;
    // The size is not known before the export is made: the sheet's is near it.
    const ContentSize size = [&sheet] { return std::uint64_t{sheet.byteSize()}; };
    if (core::exportsRowByRow(format) && PartedExport::takes(sheet)) {
        return saveFile(
            path, size,
            [&](ContentSink& sink) {
                PartedExport(sheet, encoding, format, song, program).writeTo(sink);
            },
            nullptr, rules);
    }
    SheetRows rows(sheet, encoding, rowsAreText);
    return saveFile(
        path, size,
        [&](ContentSink& sink) {
            core::exportLyrics(format, rows, info, program,
                               [&sink](std::string_view piece) { sink.put(piece); });
        },
        nullptr, rules);
}

} // namespace

FileStamp writeExport(const QString& path, const core::Sheet& sheet, core::Encoding encoding,
                      core::ExportFormat format, const core::SongInfo& song,
                      std::string_view program, const SaveRules& rules) {
    return writeExportOf(path, sheet, encoding, format, song, program, rules, false);
}

FileStamp exportLyricFile(const QString& lyrics, const QString& target, core::ExportFormat format,
                          const core::SongInfo& song, std::string_view program,
                          const SaveRules& rules, std::size_t* rowsNotText) {
    const core::LoadedSheet loaded = core::loadSheet(readWholeFile(lyrics));
    // Known text from the load, or counted, the rows need no second look while they are exported.
    const bool counted = rowsNotText != nullptr;
    if (counted) {
        *rowsNotText = loaded.encoding == core::Encoding::Utf8 && !loaded.rowsAreText
                           ? core::rowsNotUtf8(loaded.sheet)
                           : 0;
    }
    return writeExportOf(target, loaded.sheet, loaded.encoding, format, song, program, rules,
                         loaded.rowsAreText || (counted && *rowsNotText == 0));
}

QString exportPath(const QString& path, core::ExportFormat format, const QString& folder) {
    const QFileInfo file(path);
    const std::string_view extension = core::exportExtension(format);
    const QString name =
        file.completeBaseName() + QLatin1Char('.') +
        QString::fromLatin1(extension.data(), static_cast<qsizetype>(extension.size()));
    if (folder.isEmpty()) {
        return path.left(path.size() - file.fileName().size()) + name; // the path as given
    }
    return QDir(folder).filePath(name);
}

QString exportFilter() {
    QStringList parts;
    for (const core::LyricFormat& format : core::kExportFormats) {
        const QString pattern =
            QStringLiteral("*.") +
            QString::fromLatin1(format.extension.data(),
                                static_cast<qsizetype>(format.extension.size()));
        parts << QString::fromUtf8(format.filter.data(),
                                   static_cast<qsizetype>(format.filter.size())) +
                     QStringLiteral(" (") + pattern + QLatin1Char(')')
              << pattern;
    }
    return parts.join(QLatin1Char('|'));
}

} // namespace permina::platform
