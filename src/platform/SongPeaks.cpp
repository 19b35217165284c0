#include "SongPeaks.h"

#include "FilePath.h"
#include "SongEngine.h"

#include <QMetaObject>

#include <chrono>
#include <utility>

namespace permina::platform {

namespace {
// Frames decoded between two looks at the cancel flag: a few milliseconds of work.
constexpr std::size_t kReadFrames = 8192;
// How often pieces go to the window while the work runs: often enough to see it grow, seldom
// enough that drawing does not slow the work.
constexpr auto kHandOver = std::chrono::milliseconds(100);
} // namespace

SongPeaks::SongPeaks(QObject* parent) : QObject(parent) {}

SongPeaks::~SongPeaks() {
    stopWorker();
}

void SongPeaks::stopWorker() {
    if (job_) {
        job_->cancelled = true;
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    job_.reset();
}

void SongPeaks::cancel() {
    stopWorker();
    ++serial_; // pieces already on their way are dropped
    peaks_ = core::Peaks();
    finished_ = false;
}

void SongPeaks::start(const QString& path) {
    cancel();
    const std::optional<QByteArray> native = nativePath(path);
    if (!native || native->isEmpty()) {
        return;
    }
    job_ = std::make_shared<Job>();
    // The engine is loaded here, on the object's thread; the worker only uses the song it makes.
    audio::Engine* engine = songEngine();
    std::shared_ptr<audio::Song> song;
    if (engine != nullptr) {
        song = engine->makeSong();
    }
    worker_ =
        std::thread(&SongPeaks::work, this, serial_, native->toStdString(), std::move(song), job_);
}

// On the worker thread: touches nothing of this object but the queued calls, which run on the
// object's own thread, after it has checked the serial.
void SongPeaks::work(int serial, const std::string& path, const std::shared_ptr<audio::Song>& song,
                     const std::shared_ptr<Job>& job) {
    if (!song || song->open(path, &job->cancelled) != audio::AudioError::None) {
        // The player says what is wrong with the file; the outline stays empty.
        QMetaObject::invokeMethod(
            this, [this, serial] { receive(serial, {}, true); }, Qt::QueuedConnection);
        return;
    }
    const int rate = song->sampleRate();
    const std::int64_t frames = song->statedFrames();
    QMetaObject::invokeMethod(
        this, [this, serial, rate, frames] { begin(serial, rate, frames); }, Qt::QueuedConnection);
    core::Peaks peaks(rate);
    std::vector<float> samples(kReadFrames * audio::Song::kChannels);
    auto handedOver = std::chrono::steady_clock::now();
    const auto handOver = [&](bool last) {
        QMetaObject::invokeMethod(
            this,
            [this, serial, last, buckets = peaks.takeNew()] { receive(serial, buckets, last); },
            Qt::QueuedConnection);
    };
    while (!job->cancelled) {
        const std::size_t read = song->read(samples.data(), kReadFrames);
        if (read == 0) {
            peaks.finish();
            handOver(true);
            return;
        }
        peaks.add(samples.data(), read, audio::Song::kChannels);
        if (const auto now = std::chrono::steady_clock::now(); now - handedOver >= kHandOver) {
            handedOver = now;
            handOver(false);
        }
    }
}

void SongPeaks::begin(int serial, int rate, std::int64_t frames) {
    if (serial == serial_) {
        peaks_ = core::Peaks(rate, frames);
    }
}

void SongPeaks::receive(int serial, const std::vector<core::PeakPair>& buckets, bool last) {
    if (serial != serial_) {
        return;
    }
    peaks_.append(buckets);
    emit grew();
    if (last) {
        finished_ = true;
        if (worker_.joinable()) {
            worker_.join(); // it has nothing left to do
        }
        job_.reset();
        emit completed();
    }
}

} // namespace permina::platform
