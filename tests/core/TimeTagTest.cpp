/*
 * Checks how millisecond counts become bracketed time tags and how tick differences behave when
 * the 32-bit counter wraps. Both rest on the same convention: a signed value carries the bits of
 * an unsigned count, so negative input is a valid reading. The cases sit on either side of each
 * carry and of the sign change.
 */
#include "core/TimeTag.h"
#include "core/Stopwatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using permina::core::tickDifference;
using permina::core::timeTag;

namespace {

struct TagCase {
    std::int32_t milliseconds;
    const char* tag;
};

class TimeTagTable : public testing::TestWithParam<TagCase> {};

// Digits below a hundredth are dropped, never rounded, so 1999 stays at 01:99. For -1 the count is
// 4294967295 ms: 71582 minutes leave 47295 ms, shown as 47:29.
TEST_P(TimeTagTable, formatsMinutesSecondsAndTruncatedHundredths) {
    EXPECT_EQ(timeTag(GetParam().milliseconds), GetParam().tag);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, TimeTagTable,
    testing::Values(TagCase{0, "[00:00:00]"}, TagCase{9, "[00:00:00]"}, TagCase{10, "[00:00:01]"},
                    TagCase{999, "[00:00:99]"}, TagCase{1999, "[00:01:99]"},
                    TagCase{59999, "[00:59:99]"}, TagCase{60000, "[01:00:00]"},
                    TagCase{61234, "[01:01:23]"}, TagCase{599999, "[09:59:99]"},
                    TagCase{600000, "[10:00:00]"}, TagCase{5999999, "[99:59:99]"},
                    TagCase{6000000, "[100:00:00]"}, TagCase{6012345, "[100:12:34]"},
                    TagCase{std::numeric_limits<std::int32_t>::max(), "[35791:23:64]"},
                    // Readings past 2^31 ms wrap negative in the signed subtraction; they are
                    // shown as the unsigned count they stand for.
                    TagCase{std::numeric_limits<std::int32_t>::min(), "[35791:23:64]"},
                    TagCase{-1, "[71582:47:29]"}));

TEST(TimeTag, writesLrcsFormsWithAPointAndTheirDigits) {
    using permina::core::TagForm;
    // Only the separator and the last field differ between forms. 61239 still gives .23, and 60005
    // needs its zeros to read .005.
    const struct {
        std::int32_t milliseconds;
        TagForm form;
        const char* tag;
    } cases[] = {
        {61234, TagForm::LrcHundredths, "[01:01.23]"},
        {61239, TagForm::LrcHundredths, "[01:01.23]"},
        {61234, TagForm::LrcMilliseconds, "[01:01.234]"},
        {60005, TagForm::LrcMilliseconds, "[01:00.005]"},
        {6000050, TagForm::LrcMilliseconds, "[100:00.050]"},
        {-1, TagForm::LrcMilliseconds, "[71582:47.295]"},
        {61234, TagForm::Program, "[01:01:23]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timeTag(c.milliseconds, c.form), c.tag) << c.milliseconds;
    }
}

// Two minute digits give 10 characters; 59999999 ms is still minute 999, and one more millisecond
// makes it 1000.
TEST(TimeTag, lengthGrowsOnlyWithTheMinutes) {
    EXPECT_EQ(timeTag(5999999).size(), 10U);
    EXPECT_EQ(timeTag(6000000).size(), 11U);
    EXPECT_EQ(timeTag(59999999).size(), 11U);
    EXPECT_EQ(timeTag(60000000), "[1000:00:00]");
}

TEST(ClockArithmetic, differenceSurvivesAWrapOfTheTickCounter) {
    // Started 100 ms before the counter wrapped, read 250 ms after it.
    const auto startTick = static_cast<std::int32_t>(0xFFFFFF9CU); // 2^32 - 100
    EXPECT_EQ(tickDifference(250U, startTick), 350);
    // A resume computes a new start tick the same way: now - elapsed.
    EXPECT_EQ(tickDifference(50U, 400), -350);
    // Resumed at tick 50 with 400 ms already elapsed, the start is -350; at tick 300 another 250
    // ms have passed, hence 650.
    EXPECT_EQ(tickDifference(300U, tickDifference(50U, 400)), 650);
}

} // namespace
