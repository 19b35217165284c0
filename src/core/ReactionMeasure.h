#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace permina::core {

// The click track a user taps along with to measure how late their taps come: clicks at a steady
// beat, after a short lead-in so the first one can be expected.
struct ClickTrack {
    std::int64_t firstClickMs = 1500;
    std::int64_t beatMs = 600; // 100 beats a minute: slow enough to tap every one
    int clicks = 10;

    std::int64_t clickAt(int index) const { return firstClickMs + beatMs * index; }
    // Where the track ends: a beat after its last click.
    std::int64_t lengthMs() const { return clickAt(clicks); }
};

// The click track as the bytes of a WAV file (16-bit mono PCM at `sampleRate`): each click a short
// tone burst that starts at full strength on its very frame, silence between.
std::string clickTrackWav(const ClickTrack& track, int sampleRate = 48000);

// What the taps along a click track say of the tapper.
struct ReactionMeasurement {
    // Taps that fell within half a beat of a click, each counted once.
    std::size_t matched = 0;
    // The median of (tap - click) over the matched taps: how late the taps come (negative: early).
    std::int32_t medianMs = 0;
    // The interquartile range of (tap - click): how far the taps wander around the median.
    std::int32_t spreadMs = 0;
    // Whether there were enough taps, close enough together, to take the median as the offset.
    bool trusted = false;
};

// The fewest matched taps, and the widest spread, that make a measurement one to trust.
inline constexpr std::size_t kFewestTaps = 8;
inline constexpr std::int32_t kWidestSpreadMs = 80;

// Matches every tap (song time, ms) to the nearest click within half a beat, a click taking at
// most one tap (the nearest of those that chose it), and measures the rest.
ReactionMeasurement measureReaction(const ClickTrack& track, const std::vector<std::int64_t>& taps);

} // namespace permina::core
