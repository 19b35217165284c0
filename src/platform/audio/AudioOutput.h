#pragma once

#include "AudioError.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace permina::audio {

// What an output plays: interleaved stereo float frames, pulled on the output's own thread.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Writes up to `frames` frames and returns how many; fewer when the rest is not decoded yet.
    virtual std::size_t pull(float* target, std::size_t frames) = 0;
    // True once every frame has been pulled and no more will come.
    virtual bool exhausted() const = 0;
};

// A sound device with a clock. One stream at a time; a new start replaces the old stream.
// Events come on the output's own thread; the owner moves them where it wants them.
class AudioOutput {
public:
    struct Events {
        std::function<void()> drained; // the last frame of the source has been heard
        std::function<void()> lost;    // the sound server went away; nothing plays any more
    };

    virtual ~AudioOutput() = default;

    // Reaches the sound server; NoServer when there is none. Cheap when already connected.
    virtual AudioError connect() = 0;
    // A new stream that plays `source` (which must outlive it) from its first frame.
    virtual void start(AudioSource* source, int sampleRate, Events events) = 0;
    // A new stream for `source` (which must outlive it) that takes its first frames in ahead but
    // stays silent until startCued(), so that the start then costs only the server's going on.
    // It replaces the old stream as start() does.
    virtual void cue(AudioSource* source, int sampleRate) = 0;
    // Starts the stream cued; false, and nothing started, when there is none ready to start
    // (none cued, it failed, or the server has not set it up yet). Then the source may have
    // given frames to the stream that is gone: start it no more.
    virtual bool startCued(Events events) = 0;
    virtual void setPaused(bool paused) = 0;
    // Drops the stream and whatever it has not played. No event of it comes after this returns.
    virtual void stop() = 0;
    // Microseconds of the stream the listener has heard so far, output latency taken off.
    virtual std::int64_t heardMicroseconds() = 0;
};

} // namespace permina::audio
