#include "core/ReactionMeasure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace permina::core {
namespace {

// Taps at each click of the default track plus the lateness given for it.
std::vector<std::int64_t> tapsLate(const std::vector<std::int64_t>& lateness) {
    const ClickTrack track;
    std::vector<std::int64_t> taps;
    taps.reserve(lateness.size());
    for (std::size_t i = 0; i < lateness.size(); ++i) {
        taps.push_back(track.clickAt(static_cast<int>(i)) + lateness[i]);
    }
    return taps;
}

TEST(ReactionMeasure, takesTheMedianLatenessAndItsSpread) {
    struct Case {
        std::string name;
        std::vector<std::int64_t> taps;
        std::size_t matched;
        std::int32_t median;
        std::int32_t spread;
        bool trusted;
    };
    // Clicks at 1500, 2100, ... 6900 ms. Spreads are the distance of the quartiles, each taken
    // between its two nearest ranks: 96.25 and 103.75 for the wander, 22.5 and 177.5 for the wide.
    const ClickTrack track;
    const std::vector<Case> cases = {
        {"steady taps 120 ms late", tapsLate(std::vector<std::int64_t>(10, 120)), 10, 120, 0, true},
        {"a little wander around 100 ms", tapsLate({90, 110, 100, 95, 105, 100, 120, 80, 100, 100}),
         10, 100, 8, true},
        // One stray tap does not move the median.
        {"one tap far off", tapsLate({100, 100, 100, 100, 290, 100, 100, 100, 100, 100}), 10, 100,
         0, true},
        {"early taps give a negative median", tapsLate(std::vector<std::int64_t>(10, -40)), 10, -40,
         0, true},
        {"an even count takes the middle of the two", tapsLate({10, 20, 30, 40, 50, 60, 70, 80}), 8,
         45, 35, true},
        {"too few taps", tapsLate(std::vector<std::int64_t>(7, 100)), 7, 100, 0, false},
        {"too wide a spread", tapsLate({0, 200, 10, 190, 20, 180, 30, 170, 40, 160}), 10, 100, 155,
         false},
        {"no taps", {}, 0, 0, 0, false},
        // Before the first click's half beat, after the last one's, or double taps.
        {"taps outside the track are left out",
         {0, 1100, track.clickAt(9) + 300, track.clickAt(9) + 5000},
         0,
         0,
         0,
         false},
        {"a second tap on one click: the nearer one counts",
         {1500 + 250, 1500 + 50, 2100 + 50, 2700 + 50, 3300 + 50, 3900 + 50, 4500 + 50, 5100 + 50,
          5700 + 50},
         8,
         50,
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReactionMeasurement measured = measureReaction(track, c.taps);
        EXPECT_EQ(measured.matched, c.matched);
        EXPECT_EQ(measured.medianMs, c.median);
        EXPECT_EQ(measured.spreadMs, c.spread);
        EXPECT_EQ(measured.trusted, c.trusted);
    }
}

TEST(ReactionMeasure, aTapIsMatchedToTheNearestClickEvenWhenLaterThanHalfAnotherBeat) {
    // 290 ms late is still the click before (half a beat is 300 ms); 310 ms late is 290 ms early
    // for the next click.
    const ClickTrack track;
    EXPECT_EQ(measureReaction(track, {track.clickAt(3) + 290}).medianMs, 290);
    EXPECT_EQ(measureReaction(track, {track.clickAt(3) + 310}).medianMs, -290);
    EXPECT_EQ(track.lengthMs(), track.clickAt(9) + track.beatMs);
}

} // namespace
} // namespace permina::core
