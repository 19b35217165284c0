/*
 * Checks that a time is matched to the closest onset within a window on either side, and to
 * nothing when none is that near. The first test runs a table against the default window, the
 * second passes windows of its own. The onset lists are all in ascending order.
 */
#include "core/Onsets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using permina::core::nearestOnset;

struct NearestCase {
    const char* name;
    std::vector<std::int64_t> onsets;
    std::int64_t time;
    std::optional<std::int64_t> nearest;
};

TEST(NearestOnset, isTheClosestWithinTheWindowEitherWay) {
    const std::vector<std::int64_t> song = {1000, 1200, 1500, 3000};
    // The default window is 150 and includes its edge: 2850 still reaches 3000, 2849 does not.
    // 1350 lies 150 from both 1200 and 1500, and the earlier wins. An onset at zero is a real
    // result, distinct from std::nullopt.
    const std::vector<NearestCase> cases = {
        {"no onsets at all", {}, 1000, std::nullopt},
        {"on an onset", song, 1200, 1200},
        {"late tap goes back", song, 1290, 1200},
        {"early tap goes on", song, 1460, 1500},
        {"the nearer of two in range", song, 1340, 1200},
        {"the nearer of two in range, the later", song, 1360, 1500},
        {"a tie takes the earlier", song, 1350, 1200},
        {"exactly the window before", song, 2850, 3000},
        {"exactly the window after", song, 3150, 3000},
        {"one past the window before", song, 2849, std::nullopt},
        {"one past the window after", song, 3151, std::nullopt},
        {"between onsets, none in range", song, 2200, std::nullopt},
        {"before the first", song, 900, 1000},
        {"long before the first", song, 0, std::nullopt},
        {"after the last", song, 3100, 3000},
        {"one onset, at zero", {0}, 140, 0},
        {"the earlier is out of range, the later in", {100, 400}, 300, 400},
        {"the later is out of range, the earlier in", {100, 400}, 200, 100},
        {"equal onsets", {500, 500}, 560, 500},
    };
    for (const NearestCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearestOnset(c.onsets, c.time), c.nearest);
    }
}

TEST(NearestOnset, takesTheWindowItIsGiven) {
    const std::vector<std::int64_t> onsets = {1000};
    EXPECT_EQ(nearestOnset(onsets, 1040, 50), 1000);
    EXPECT_EQ(nearestOnset(onsets, 1060, 50), std::nullopt);
    // A window of zero accepts only an exact hit.
    EXPECT_EQ(nearestOnset(onsets, 1000, 0), 1000);
    EXPECT_EQ(nearestOnset(onsets, 1001, 0), std::nullopt);
}

} // namespace
