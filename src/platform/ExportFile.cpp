#include "ExportFile.h"

#include "Files.h"
#include "RowText.h"
#include "core/TextGuess.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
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
    return decoder_.utf8View(bytes, utf8_, text_);
}

bool SheetRows::mayBeTimed(std::size_t index) {
    // Kept for the row's text, which is asked for next when it may be timed.
    toldIndex_ = index;
    told_ = rowBytes(sheet_, index, utf8_);
    return told_.starts_with('[');
}

namespace {

// A format written row by row is made in parts of this many rows (some hundred KiB of LRC), on
// worker threads while the calling thread writes the parts made so far in order (and makes one
// itself while the next to write is not ready): making the bytes then costs little more than
// writing them. A part is big enough to be written at once.
constexpr std::size_t kPartRows = 8192;
// Workers enough to make the bytes about as fast as they are written, where there are cores: a
// worker makes some 500 MB of LRC a second from Shift-JIS, the writing takes 2-3 GB a second.
// More workers than that lose more to a loaded machine, where the writing waits in order for a
// part whose worker has no core, than they win.
constexpr unsigned kMostWorkers = 4;
// Parts made or being made ahead of the writing, at most each worker's two: what the export
// holds in memory, some 3 MiB.
constexpr std::size_t kPartsAhead = std::size_t{2} * kMostWorkers;

// A core is left to the writing; no more workers than parts.
unsigned workerCount(std::size_t parts) {
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned workers = std::clamp(cores > 1 ? cores - 1 : 1U, 1U, kMostWorkers);
    return static_cast<unsigned>(std::min<std::size_t>(workers, parts));
}

class PartedExport {
public:
    PartedExport(const core::Sheet& sheet, bool utf8, core::ExportFormat format,
                 const core::SongInfo& song, std::string_view program)
        : sheet_(sheet), utf8_(utf8), format_(format), song_(song), program_(program),
          parts_((sheet.count() + kPartRows - 1) / kPartRows) {}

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
        if (workers_.empty()) {
            SheetRows rows(sheet_, utf8_);
            for (std::size_t part = 0; part < parts_; ++part) {
                make(rows, part, slots_[0].bytes);
                sink.put(slots_[0].bytes);
            }
            return;
        }
        std::optional<SheetRows> ownRows;
        for (std::size_t part = 0; part < parts_; ++part) {
            Slot& slot = slots_[part % kPartsAhead];
            {
                std::unique_lock lock(mutex_);
                while (slot.part != part && !failure_) {
                    // While the part to write next is being made, one more is made here rather
                    // than waited for, where a slot is free.
                    if (next_ < parts_ && next_ < written_ + kPartsAhead) {
                        const std::size_t mine = next_++;
                        lock.unlock();
                        if (!ownRows) {
                            ownRows.emplace(sheet_, utf8_);
                        }
                        Slot& made = slots_[mine % kPartsAhead];
                        make(*ownRows, mine, made.bytes);
                        lock.lock();
                        made.part = mine;
                        continue;
                    }
                    made_.wait(lock);
                }
                if (failure_) {
                    std::rethrow_exception(failure_);
                }
            }
            try {
                sink.put(slot.bytes); // the slot is not touched again before `written_` says so
            } catch (...) {
                stop();
                throw;
            }
            {
                const std::lock_guard lock(mutex_);
                written_ = part + 1;
            }
            taken_.notify_all();
        }
    }

private:
    struct Slot {
        std::size_t part = kNone; // the part the bytes are of, once made
        std::string bytes;
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        taken_.notify_all();
    }

    void make(SheetRows& rows, std::size_t part, std::string& bytes) const {
        bytes.clear();
        core::exportLyricRows(format_, rows, part * kPartRows, (part + 1) * kPartRows, song_,
                              program_, bytes);
    }

    // Makes the next part not yet taken until none is left.
    void work() {
        try {
            SheetRows rows(sheet_, utf8_);
            while (true) {
                std::size_t part = 0;
                {
                    std::unique_lock lock(mutex_);
                    if (next_ == parts_ || stopped_ || failure_) {
                        return;
                    }
                    part = next_++;
                    // The slot is free once the part it held before has been written.
                    taken_.wait(lock, [&] { return part < written_ + kPartsAhead || stopped_; });
                    if (stopped_) {
                        return;
                    }
                }
                Slot& slot = slots_[part % kPartsAhead];
                make(rows, part, slot.bytes);
                {
                    const std::lock_guard lock(mutex_);
                    slot.part = part;
                }
                made_.notify_all();
            }
        } catch (...) {
            {
                const std::lock_guard lock(mutex_);
                if (!failure_) {
                    failure_ = std::current_exception();
                }
            }
            made_.notify_all();
        }
    }

    const core::Sheet& sheet_;
    const bool utf8_;
    const core::ExportFormat format_;
    const core::SongInfo& song_;
    const std::string_view program_;
    const std::size_t parts_;

    std::mutex mutex_;
    std::condition_variable made_;  // a part is made, or a worker failed
    std::condition_variable taken_; // a part is written, or the export stops
    std::size_t next_ = 0;          // the next part to be taken by a worker
    std::size_t written_ = 0;       // parts written so far
    bool stopped_ = false;
    std::exception_ptr failure_;
    std::array<Slot, kPartsAhead> slots_;
    std::vector<std::thread> workers_;
};

} // namespace

FileStamp writeExport(const QString& path, const core::Sheet& sheet, bool utf8,
                      core::ExportFormat format, const core::SongInfo& song,
                      std::string_view program) {
    // The size is not known before the export is made: the sheet's is near it.
    const ContentSize size = [&sheet] { return std::uint64_t{sheet.byteSize()}; };
    if (core::exportsRowByRow(format) && sheet.count() > kPartRows) {
        return saveFile(path, size, [&](ContentSink& sink) {
            PartedExport(sheet, utf8, format, song, program).writeTo(sink);
        });
    }
    SheetRows rows(sheet, utf8);
    return saveFile(path, size, [&](ContentSink& sink) {
        core::exportLyrics(format, rows, song, program,
                           [&sink](std::string_view piece) { sink.put(piece); });
    });
}

FileStamp exportLyricFile(const QString& lyrics, const QString& target, core::ExportFormat format,
                          const core::SongInfo& song, std::string_view program) {
    core::Bytes bytes = readWholeFile(lyrics);
    const bool utf8 = core::looksLikeUtf8(bytes);
    const core::Sheet sheet = core::Sheet::fromBytes(std::move(bytes));
    return writeExport(target, sheet, utf8, format, song, program);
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

} // namespace permina::platform
