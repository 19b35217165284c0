/*
 * Switches one field between start tick and elapsed time by subtracting it from now, which undoes
 * itself when repeated.
 */
#include "Stopwatch.h"

namespace permina::core {

Stopwatch::Start Stopwatch::start(std::uint32_t now) {
    running_ = true;
    if (clockValue_ != 0) {
        // With 1200 elapsed and now 5000, the start tick becomes 3800.
        clockValue_ = tickDifference(now, clockValue_);
        return Start::resumed;
    }
    clockValue_ = static_cast<std::int32_t>(now);
    return Start::fresh;
}

void Stopwatch::stop(std::uint32_t now) {
    // Needs a running clock: a paused one's elapsed time would be taken for a start tick.
    clockValue_ = tickDifference(now, clockValue_);
    running_ = false;
}

void Stopwatch::reset() {
    clockValue_ = 0;
    running_ = false;
}

void Stopwatch::setReading(std::int32_t elapsed, std::uint32_t now) {
    clockValue_ =
        running_ ? static_cast<std::int32_t>(now - static_cast<std::uint32_t>(elapsed)) : elapsed;
}

std::int32_t Stopwatch::reading(std::uint32_t now) const {
    return running_ ? tickDifference(now, clockValue_) : clockValue_;
}

} // namespace permina::core
