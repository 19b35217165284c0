#include "Onsets.h"

#include <algorithm>

namespace permina::core {

std::optional<std::int64_t> nearestOnset(std::span<const std::int64_t> onsets, std::int64_t time,
                                         std::int64_t window) {
    // Only the first onset at or after the time and the one before it can be the nearest.
    const auto after = std::lower_bound(onsets.begin(), onsets.end(), time);
    std::optional<std::int64_t> nearest;
    if (after != onsets.begin() && time - *std::prev(after) <= window) {
        nearest = *std::prev(after);
    }
    if (after != onsets.end() && *after - time <= window &&
        (!nearest || *after - time < time - *nearest)) {
        nearest = *after;
    }
    return nearest;
}

} // namespace permina::core
