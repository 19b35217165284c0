#include "ReactionMeasure.h"

#include "Wav.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>

namespace permina::core {

namespace {

// The value at quantile q (0..1) of sorted values, taken linearly between the two nearest ranks.
double quantile(const std::vector<std::int64_t>& sorted, double q) {
    const double at = q * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const double part = at - static_cast<double>(below);
    return static_cast<double>(sorted[below]) * (1.0 - part) +
           static_cast<double>(sorted[above]) * part;
}

std::int32_t rounded(double value) {
    return static_cast<std::int32_t>(value < 0 ? value - 0.5 : value + 0.5);
}

} // namespace

std::string clickTrackWav(const ClickTrack& track, int sampleRate) {
    const auto frames = static_cast<std::size_t>(track.lengthMs() * sampleRate / 1000);
    std::vector<std::int16_t> samples(frames);
    // 30 ms of a 1.5 kHz tone, loudest on its first frame and fading out: heard as a click
    // whose start is plain.
    const auto burst = static_cast<std::size_t>(sampleRate * 3 / 100);
    for (int click = 0; click < track.clicks; ++click) {
        const auto at = static_cast<std::size_t>(track.clickAt(click) * sampleRate / 1000);
        for (std::size_t i = 0; i < burst && at + i < frames; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            const double fade = 1.0 - static_cast<double>(i) / static_cast<double>(burst);
            samples[at + i] = static_cast<std::int16_t>(
                std::lround(24000.0 * fade * std::cos(2.0 * std::numbers::pi * 1500.0 * t)));
        }
    }
    return pcmWav(samples, sampleRate, 1);
}

ReactionMeasurement measureReaction(const ClickTrack& track,
                                    const std::vector<std::int64_t>& taps) {
    // The tap nearest each click, of the taps within half a beat of it.
    std::vector<std::optional<std::int64_t>> nearest(static_cast<std::size_t>(track.clicks));
    for (const std::int64_t tap : taps) {
        const std::int64_t fromFirst = tap - track.firstClickMs;
        // The click nearest this tap, by rounding to the beat.
        std::int64_t index =
            (fromFirst >= 0 ? fromFirst + track.beatMs / 2 : fromFirst - track.beatMs / 2) /
            track.beatMs;
        if (index < 0 || index >= track.clicks) {
            continue;
        }
        const std::int64_t late = tap - track.clickAt(static_cast<int>(index));
        if (2 * std::abs(late) >= track.beatMs) {
            continue;
        }
        auto& kept = nearest[static_cast<std::size_t>(index)];
        if (!kept || std::abs(late) < std::abs(*kept)) {
            kept = late;
        }
    }
    std::vector<std::int64_t> lateness;
    for (const auto& late : nearest) {
        if (late) {
            lateness.push_back(*late);
        }
    }
    ReactionMeasurement result;
    result.matched = lateness.size();
    if (lateness.empty()) {
        return result;
    }
    std::sort(lateness.begin(), lateness.end());
    result.medianMs = rounded(quantile(lateness, 0.5));
    result.spreadMs = rounded(quantile(lateness, 0.75) - quantile(lateness, 0.25));
    result.trusted = result.matched >= kFewestTaps && result.spreadMs <= kWidestSpreadMs;
    return result;
}

} // namespace permina::core
