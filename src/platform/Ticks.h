#pragma once

#include <cstdint>

namespace permina::platform {

// Where the stopwatch reads "now": a 32-bit millisecond count that wraps after 2^32 ms. The
// system's tick counter is one such source; a song's playback position is another.
class ReadingSource {
public:
    virtual ~ReadingSource() = default;
    virtual std::uint32_t now() = 0;
};

// The system's millisecond tick counter: an unsigned 32-bit count that wraps after 2^32 ms.
std::uint32_t GetTickCount();

// The tick counter as a reading source.
ReadingSource& tickCounter();

// Seam: a test installs its own source of tick counts; nullptr restores the real counter.
void setTickSource(ReadingSource* source);

} // namespace permina::platform
