#pragma once

#include "audio/Engine.h"
#include "core/Peaks.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace permina::platform {

// The outline of a song's waveform, worked out on a thread of its own from a decoder of its own
// while the song plays, and handed to the thread this object lives on in pieces as they come.
// Every request has a serial number: pieces of a song given up (closed, or another bound) are
// dropped when they arrive late.
class SongPeaks : public QObject {
    Q_OBJECT
public:
    explicit SongPeaks(QObject* parent = nullptr);
    // Stops the work and waits for its thread.
    ~SongPeaks() override;
    SongPeaks(const SongPeaks&) = delete;
    SongPeaks& operator=(const SongPeaks&) = delete;

    // Forgets the outline so far and starts on the song at `path`.
    void start(const QString& path);
    // Stops the work and forgets the outline.
    void cancel();

    const core::Peaks& peaks() const { return peaks_; }
    // The whole song is outlined (or its decoding stopped where the song's data did, or the file
    // could not be opened at all: the outline is then empty).
    bool finished() const { return finished_; }
    // The request whose pieces are being taken.
    int serial() const { return serial_; }

signals:
    // More of the outline has come.
    void grew();
    // The outline is as whole as it gets.
    void completed();

private:
    struct Job {
        std::atomic<bool> cancelled{false};
    };
    void stopWorker();
    void work(int serial, const std::string& path, const std::shared_ptr<audio::Song>& song,
              const std::shared_ptr<Job>& job);
    void begin(int serial, int rate, std::int64_t frames);
    void receive(int serial, const std::vector<core::PeakPair>& buckets, bool last);

    std::shared_ptr<Job> job_;
    std::thread worker_;
    int serial_ = 0;
    core::Peaks peaks_;
    bool finished_ = false;
};

} // namespace permina::platform
