#pragma once

#include <cstdint>

namespace permina::core {

// The stopwatch: one signed 32-bit clock value and whether it runs.
//
// The clock value is 0 when idle, the start tick (the "now" at which the reading was 0) while
// running, and the elapsed milliseconds while paused. "Now" is a 32-bit count that wraps: the
// system's millisecond tick counter, or a song's playback position. It is stored in the clock
// value bit for bit and every difference is taken modulo 2^32, so a wrap never disturbs a reading.
class Stopwatch {
public:
    enum class Start { fresh, resumed };

    // Starts from idle (the reading begins at 0) or resumes from a pause (the reading goes on
    // from the elapsed time). A clock value of 0 always means a fresh start, also after a stop
    // taken at the very tick of the start.
    Start start(std::uint32_t now);
    // Pauses: the clock value becomes the elapsed milliseconds.
    void stop(std::uint32_t now);
    // Back to idle, whether paused or running.
    void reset();
    // Makes the reading `elapsed` at `now`, running or not: a clock that jumps (a song seeked).
    void setReading(std::int32_t elapsed, std::uint32_t now);

    // The elapsed milliseconds at `now`: counted afresh while running, the stored elapsed time
    // while paused, 0 when idle.
    std::int32_t reading(std::uint32_t now) const;

    std::int32_t clockValue() const { return clockValue_; }
    bool running() const { return running_; }

private:
    std::int32_t clockValue_ = 0;
    bool running_ = false;
};

// Milliseconds between `later` and the count held in `earlier`, modulo 2^32, read as signed.
constexpr std::int32_t tickDifference(std::uint32_t later, std::int32_t earlier) {
    return static_cast<std::int32_t>(later - static_cast<std::uint32_t>(earlier));
}

// The reading a tap writes: taken `reactionOffset` milliseconds earlier, to take back the time
// a person needs to react, but never before the start of the clock.
constexpr std::int32_t tapReading(std::int32_t reading, std::int32_t reactionOffset) {
    if (reading < 0) {
        return reading; // beyond 2^31 ms: leave the wrapped count to the tag as it is
    }
    return reading > reactionOffset ? reading - reactionOffset : 0;
}

} // namespace permina::core
