#pragma once

#include "AudioOutput.h"
#include "RingBuffer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace permina::audio {

class SongDecoder;

// The song from one frame on, at one tempo, decoded ahead on a worker thread into a short ring
// (never the whole song). At a tempo below 100 the samples are stretched with the pitch kept, and
// the stretcher's own delay is cut off, so output frame k is song frame start + k * tempo / 100.
// A stream may stop before the song's end, at a song frame of its own (a span played in a loop).
class SongStream : public AudioSource {
public:
    // The decoder is the stream's alone until the stream is destroyed. A `stopFrame` below 0
    // plays to the song's end.
    SongStream(SongDecoder& decoder, std::int64_t startFrame, int tempoPercent,
               std::int64_t stopFrame = -1);
    ~SongStream() override;
    SongStream(const SongStream&) = delete;
    SongStream& operator=(const SongStream&) = delete;

    std::size_t pull(float* target, std::size_t frames) override;
    bool exhausted() const override;

    // The song frame where the stream ends (the song's end or its stop frame), once decoding has
    // reached it; -1 before.
    std::int64_t endFrame() const { return endFrame_.load(); }

private:
    void run();
    void wait();

    SongDecoder& decoder_;
    const std::int64_t startFrame_;
    const int tempoPercent_;
    const std::int64_t stopFrame_;
    RingBuffer ring_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> decoded_{false};
    std::atomic<std::int64_t> endFrame_{-1};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread worker_;
};

} // namespace permina::audio
