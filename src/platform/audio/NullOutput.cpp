/*
 * Plays without a device: play() pulls frames from the current source on the caller's thread and
 * moves the clock on by the number it got. A source becomes current through start(), or through
 * cue() followed by startCued(); stop() and vanish() drop both the current and the cued one. The
 * methods here take one mutex around the state they share, and release it before calling an event
 * handler, so a handler may call back into the output.
 */
#include "NullOutput.h"

#include "SongDecoder.h"

#include <array>
#include <chrono>
#include <thread>

namespace permina::audio {

void NullOutput::start(AudioSource* source, int sampleRate, Events events) {
    std::lock_guard lock(mutex_);
    source_ = source;
    events_ = std::move(events);
    rate_ = sampleRate;
    paused_ = false;
    heardFrames_ = 0;
    played_.clear();
    ++started_;
    cued_ = nullptr;
}

void NullOutput::cue(AudioSource* source, int sampleRate) {
    std::lock_guard lock(mutex_);
    // With no current source, play() returns 0 until the cued one is started.
    source_ = nullptr;
    events_ = {};
    cued_ = source;
    cuedRate_ = sampleRate;
}

bool NullOutput::startCued(Events events) {
    AudioSource* source = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (cued_ == nullptr || serverMissing_) {
            return false;
        }
        source = cued_;
        ++cuedStarts_;
    }
    // start() locks the same non-recursive mutex, so the block above must have released it. It
    // also clears the cue, so one cue gives one start.
    start(source, cuedRate_, std::move(events));
    return true;
}

void NullOutput::setPaused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
}

void NullOutput::stop() {
    std::lock_guard lock(mutex_);
    source_ = nullptr;
    events_ = {};
    cued_ = nullptr;
}

std::int64_t NullOutput::heardMicroseconds() {
    std::lock_guard lock(mutex_);
    // Multiplying first keeps the fraction: 441 frames at 44100 Hz give 10000 microseconds.
    return rate_ > 0 ? heardFrames_ * 1'000'000 / rate_ : 0;
}

std::int64_t NullOutput::play(std::int64_t frames) {
    std::unique_lock lock(mutex_);
    if (source_ == nullptr || paused_) {
        return 0;
    }
    constexpr std::size_t kChunk = 256;
    std::array<float, kChunk * SongDecoder::kChannels> chunk{};
    std::int64_t done = 0;
    // Bounds the wait for a source that neither gives frames nor ends.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (done < frames && !source_->exhausted() && std::chrono::steady_clock::now() < giveUp) {
        // At most one chunk a pull: 600 frames go as 256, 256 and 88 when each pull is full.
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(frames - done, kChunk));
        const std::size_t got = source_->pull(chunk.data(), want);
        if (got == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        for (std::size_t i = 0; i < got; ++i) {
            played_.push_back(chunk[i * SongDecoder::kChannels]);
        }
        done += static_cast<std::int64_t>(got);
    }
    heardFrames_ += done;
    if (source_->exhausted() && events_.drained) {
        auto drained = events_.drained;
        // Cleared before the call, so playing on after the end does not report it again.
        events_ = {};
        lock.unlock();
        drained();
    }
    return done;
}

void NullOutput::vanish() {
    std::unique_lock lock(mutex_);
    serverMissing_ = true;
    cued_ = nullptr;
    auto lost = events_.lost;
    events_ = {};
    source_ = nullptr;
    lock.unlock();
    if (lost) {
        lost();
    }
}

bool NullOutput::streaming() const {
    std::lock_guard lock(mutex_);
    return source_ != nullptr;
}

bool NullOutput::paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

int NullOutput::streamsStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

int NullOutput::cuedStarts() const {
    std::lock_guard lock(mutex_);
    return cuedStarts_;
}

AudioSource* NullOutput::cued() const {
    std::lock_guard lock(mutex_);
    return cued_;
}

std::vector<float> NullOutput::played() const {
    std::lock_guard lock(mutex_);
    return played_;
}

} // namespace permina::audio
