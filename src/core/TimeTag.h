#pragma once

#include <cstdint>
#include <string>

namespace permina::core {

// The text of a stopwatch reading: "[" minutes ":" seconds ":" hundredths "]", each field at
// least two digits wide, the minutes unbounded, the last millisecond digit dropped (not rounded).
//
// A negative count can only come from a reading of 2^31 ms (about 24.8 days) or more, which
// overflows the signed subtraction of tick counts. Such a count is taken as the unsigned 32-bit
// number it stands for, so the tag keeps counting up to the tick counter's own wrap (49.7 days)
// instead of showing a minus sign or garbage.
std::string timeTag(std::int32_t milliseconds);

} // namespace permina::core
