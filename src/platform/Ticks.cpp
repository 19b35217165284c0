#include "Ticks.h"

#include <chrono>

namespace permina::platform {

namespace {
ReadingSource* installed = nullptr;

class TickCounter : public ReadingSource {
public:
    std::uint32_t now() override { return GetTickCount(); }
};
} // namespace

ReadingSource& tickCounter() {
    static TickCounter counter;
    return counter;
}

void setTickSource(ReadingSource* source) {
    installed = source;
}

std::uint32_t GetTickCount() {
    if (installed != nullptr) {
        return installed->now();
    }
    // A monotonic clock: a change of the wall clock never moves a running stopwatch.
    const auto sinceBoot = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceBoot).count();
    return static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(ms)); // wraps like the original counter
}

} // namespace permina::platform
