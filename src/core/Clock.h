#pragma once

#include <cstdint>

namespace permina::core {

// The stopwatch keeps one signed 32-bit clock value: 0 when idle, the start tick while running,
// the elapsed milliseconds while paused. Tick counts are stored in it bit for bit, and every
// difference is taken modulo 2^32, so a wrap of the tick counter never disturbs a reading.

// Milliseconds between the tick count `later` and the tick count held in `earlier`.
constexpr std::int32_t tickDifference(std::uint32_t later, std::int32_t earlier) {
    return static_cast<std::int32_t>(later - static_cast<std::uint32_t>(earlier));
}

// The tick count `now` as a clock value.
constexpr std::int32_t tickAsClockValue(std::uint32_t now) {
    return static_cast<std::int32_t>(now);
}

} // namespace permina::core
