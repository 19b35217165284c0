/*
 * Sessions are played on a stopwatch with made-up tick values, so no real time passes and every
 * expected number is exact. The watch keeps one clock value with two meanings: while it runs, the
 * tick at which the reading would have been 0, and while it is paused, the reading itself. Start,
 * stop and setReading convert between the two by subtracting from "now", and the cases check both
 * that value and the reading. The subtraction has to hold when the 32-bit counter wraps.
 */
#include "core/Stopwatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using permina::core::Stopwatch;
using permina::core::tapReading;

namespace {

// One step of a user's session with the stopwatch, at a given "now".
struct Step {
    // A reset takes no time of its own, so the `now` of such a step only serves the reading taken
    // after it.
    enum { start, stop, reset } action;
    std::uint32_t now;
    // Signed although ticks are unsigned: a start late in the counter's range leaves a negative
    // number here, with the same 32 bits.
    std::int32_t clockValueAfter;
    std::int32_t readingAfter; // read at the same "now"
};

struct SessionCase {
    const char* name;
    std::vector<Step> steps;
    // Holds one entry per start step, none for stops and resets, so it is shorter than `steps`.
    std::vector<Stopwatch::Start> starts; // how each start went, in order
};

class StopwatchSession : public testing::TestWithParam<SessionCase> {};

TEST_P(StopwatchSession, keepsTheClockValueAndReading) {
    Stopwatch watch;
    std::vector<Stopwatch::Start> starts;
    for (const Step& step : GetParam().steps) {
        switch (step.action) {
        case Step::start:
            starts.push_back(watch.start(step.now));
            break;
        case Step::stop:
            watch.stop(step.now);
            break;
        case Step::reset:
            watch.reset();
            break;
        }
        EXPECT_EQ(watch.clockValue(), step.clockValueAfter) << "at now " << step.now;
        // Read after the action at the same tick. A resume at 9000 with 1000 held sets the clock
        // value to 9000 - 1000 = 8000, and the reading is still 9000 - 8000 = 1000.
        EXPECT_EQ(watch.reading(step.now), step.readingAfter) << "at now " << step.now;
    }
    EXPECT_EQ(starts, GetParam().starts);
}

// A start is fresh when the held reading is 0, even if that came from a stop at the start tick
// (700 - 700 = 0); with anything else held it resumes.
constexpr auto kFresh = Stopwatch::Start::fresh;
constexpr auto kResumed = Stopwatch::Start::resumed;
constexpr std::uint32_t kBeforeWrap = 0xFFFFFF9CU; // 100 ms before the counter wraps

// The wrap case in numbers: started 100 ticks before the wrap and stopped at 250, the watch reads
// 350. Resumed at 0xFFFFFFFF, its clock value is 350 below that, 0xFFFFFEA1, and a stop at 49
// gives 400.
INSTANTIATE_TEST_SUITE_P(
    Sessions, StopwatchSession,
    testing::Values(
        SessionCase{
            "startStop", {{Step::start, 1000, 1000, 0}, {Step::stop, 3500, 2500, 2500}}, {kFresh}},
        SessionCase{"pausedTimeDoesNotCount",
                    {{Step::start, 1000, 1000, 0},
                     {Step::stop, 2000, 1000, 1000},
                     {Step::start, 9000, 8000, 1000},
                     {Step::stop, 9500, 1500, 1500}},
                    {kFresh, kResumed}},
        SessionCase{
            "stopAtTheStartTickMakesTheNextStartFresh",
            {{Step::start, 700, 700, 0}, {Step::stop, 700, 0, 0}, {Step::start, 900, 900, 0}},
            {kFresh, kFresh}},
        SessionCase{"resetWhilePausedAndWhileRunning",
                    {{Step::start, 10, 10, 0},
                     {Step::stop, 50, 40, 40},
                     {Step::reset, 60, 0, 0},
                     {Step::start, 100, 100, 0},
                     {Step::reset, 150, 0, 0}},
                    {kFresh, kFresh}},
        SessionCase{"wrapOfTheCounterWhileRunningAndPaused",
                    {{Step::start, kBeforeWrap, static_cast<std::int32_t>(kBeforeWrap), 0},
                     {Step::stop, 250, 350, 350},
                     {Step::start, 0xFFFFFFFFU, static_cast<std::int32_t>(0xFFFFFEA1U), 350},
                     {Step::stop, 49, 400, 400}},
                    {kFresh, kResumed}},
        SessionCase{"aStartTickOfZeroDoesNoHarm",
                    {{Step::start, 0, 0, 0}, {Step::stop, 30, 30, 30}},
                    {kFresh}}),
    [](const testing::TestParamInfo<SessionCase>& param) { return std::string(param.param.name); });

TEST(Stopwatch, readsAfreshWhileRunningAndHoldsStillOtherwise) {
    Stopwatch watch;
    EXPECT_EQ(watch.reading(5000), 0) << "idle";
    watch.start(5000);
    EXPECT_TRUE(watch.running());
    EXPECT_EQ(watch.reading(5010), 10);
    EXPECT_EQ(watch.reading(6234), 1234);
    // Earlier than the last reading taken, at 6234: reading leaves nothing behind in the watch, so
    // the stop still counts 6000 - 5000.
    watch.stop(6000);
    EXPECT_FALSE(watch.running());
    EXPECT_EQ(watch.reading(99999), 1000) << "paused";
}

TEST(Stopwatch, setReadingJumpsTheClockRunningOrPausedAndItGoesOnFromThere) {
    Stopwatch watch;
    watch.start(3000); // a song started at 3 s: the reading would wrongly begin at 0
    watch.setReading(3000, 3000);
    EXPECT_EQ(watch.reading(3500), 3500);
    watch.setReading(1000, 3600); // seeked back while playing
    EXPECT_EQ(watch.reading(3850), 1250);
    // The subtraction goes across the wrap: from 0xFFFFFF00 to 0x100 are 0x200 ticks.
    watch.setReading(0, 0xFFFFFF00U); // a now near the wrap holds too
    EXPECT_EQ(watch.reading(0x100U), 0x200);
    watch.stop(0x100U);
    // While paused the reading is held as it is, so the "now" of 0 plays no part and the later
    // look at 1 gives 7000 unchanged.
    watch.setReading(7000, 0); // seeked while paused
    EXPECT_EQ(watch.reading(1), 7000);
    EXPECT_EQ(watch.start(7000), Stopwatch::Start::resumed);
    EXPECT_EQ(watch.reading(7400), 7400);
}

TEST(TapReading, takesTheReactionOffsetOffButNeverGoesBelowZero) {
    const struct {
        std::int32_t reading, offset, expected;
    } cases[] = {{1000, 0, 1000}, {1000, 150, 850}, {150, 150, 0}, {100, 150, 0}, {0, 500, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(tapReading(c.reading, c.offset), c.expected) << c.reading << " - " << c.offset;
    }
}

} // namespace
