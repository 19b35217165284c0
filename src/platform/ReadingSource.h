#pragma once

#include <cstdint>

namespace permina::platform {

// Where the stopwatch reads its time: a millisecond count that wraps after 2^32 ms. The
// reading while running is now() minus the value stored at the start.
class ReadingSource {
public:
    virtual ~ReadingSource() = default;
    virtual std::uint32_t now() = 0;
};

} // namespace permina::platform
