#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace permina::core {

// How far a tag may be moved to the onset of a note: farther than this, the onset is likely the
// next or the last syllable's, not the one the tap meant.
inline constexpr std::int64_t kOnsetSnapWindow = 150;

// The onset in `onsets` (milliseconds, in order) nearest to `time` and at most `window` from it
// either way. Of two equally near, the earlier: a tap comes after the sound it answers more often
// than before it.
std::optional<std::int64_t> nearestOnset(std::span<const std::int64_t> onsets, std::int64_t time,
                                         std::int64_t window = kOnsetSnapWindow);

} // namespace permina::core
