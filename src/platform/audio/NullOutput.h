#pragma once

#include "AudioOutput.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace permina::audio {

// An output without a device, for tests: its clock moves only when the test plays frames
// through it, and it keeps what it played so a test can look at the samples.
class NullOutput : public AudioOutput {
public:
    AudioError connect() override {
        return serverMissing_ ? AudioError::NoServer : AudioError::None;
    }
    void start(AudioSource* source, int sampleRate, Events events) override;
    // Only notes the source: it plays once started, and is counted as started then.
    void cue(AudioSource* source, int sampleRate) override;
    bool startCued(Events events) override;
    void setPaused(bool paused) override;
    void stop() override;
    std::int64_t heardMicroseconds() override;

    // Plays `frames` frames (waiting, up to a few seconds, for the decoder to catch up) and
    // returns how many there were before the song ended. Does nothing while paused. Sends the
    // drained event once the source is exhausted.
    std::int64_t play(std::int64_t frames);
    // The sound server vanishes: the lost event comes, as from a real output.
    void vanish();
    void setServerMissing(bool missing) { serverMissing_ = missing; }

    bool streaming() const;
    bool paused() const;
    int streamsStarted() const;
    // Of those, the ones started from the stream cued for them.
    int cuedStarts() const;
    AudioSource* cued() const;
    // Left channel of every frame played since the last start.
    std::vector<float> played() const;

private:
    mutable std::mutex mutex_;
    AudioSource* source_ = nullptr;
    Events events_;
    int rate_ = 0;
    bool paused_ = false;
    bool serverMissing_ = false;
    int started_ = 0;
    AudioSource* cued_ = nullptr;
    int cuedRate_ = 0;
    int cuedStarts_ = 0;
    std::int64_t heardFrames_ = 0;
    std::vector<float> played_;
};

} // namespace permina::audio
