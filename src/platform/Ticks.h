#pragma once

#include <cstdint>

namespace permina::platform {

// The system's millisecond tick counter: an unsigned 32-bit count that wraps after 2^32 ms.
std::uint32_t GetTickCount();

// Seam: a test installs its own source of tick counts; nullptr restores the real counter.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual std::uint32_t now() = 0;
};
void setTickSource(TickSource* source);

} // namespace permina::platform
