#pragma once

#include <cstddef>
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
//
// LRC files write their tags with a point before the fraction: "[mm:ss.xx]", or with
// milliseconds, "[mm:ss.xxx]". Those forms are read as tags too, and an edit writes a tag back in
// the form it had.
enum class TagForm {
    Program,         // [mm:ss:xx]
    LrcHundredths,   // [mm:ss.xx]
    LrcMilliseconds, // [mm:ss.xxx]
};
std::string timeTag(std::int32_t milliseconds, TagForm form = TagForm::Program);

// The most bytes a tag takes: minutes of a 32-bit count run to five digits.
constexpr std::size_t kLongestTimeTag = 16;
// The same text written at `out` (room for kLongestTimeTag bytes); returns its length. A shift
// writes a tag a row, so it writes them where they go, with no string made.
std::size_t writeTimeTag(char* out, std::int32_t milliseconds, TagForm form = TagForm::Program);

} // namespace permina::core
