/*
 * Drives the form's stopwatch through button clicks while the test sets the tick counter by hand,
 * so elapsed times are exact and need no waiting. Most readings come from calling the timer
 * handler directly; one test leaves the refresh to the real timer. The display's Tag carries the
 * clock between clicks: the start tick after a fresh start, the elapsed milliseconds after a stop,
 * zero when idle. The text shown is output only and is never read back.
 */
#include "FormFixture.h"

#include "Messages.h"

using permina::testing::FormFixture;

namespace {

class Stopwatch : public FormFixture {
protected:
    // What the display shows after the next refresh.
    QString refreshed() {
        // Calling the handler directly refreshes the display at once, without running the event
        // loop, so the ticks set just before decide the reading.
        form->Timer1Timer(&form->Timer1);
        return form->time->text();
    }
    // The meaning depends on the state: 5000 after a start at tick 5000, but 62234 once stopped
    // 62234 ms later.
    std::int32_t clockValue() const { return form->time->Tag; }
    int interval() const { return form->Timer1.Interval(); }
};

TEST_F(Stopwatch, opensIdle) {
    EXPECT_EQ(form->time->text(), "[00:00:00]");
    EXPECT_EQ(clockValue(), 0);
    EXPECT_EQ(interval(), 0);
    EXPECT_EQ(flags(), (Flags{true, false, false, false, true, false, false, false}));
    EXPECT_EQ(status(), "");
}

TEST_F(Stopwatch, runsPausesResumesAndResets) {
    ticks.set(5000);
    click(form->start);
    EXPECT_EQ(status(), texts::kStarted);
    EXPECT_EQ(clockValue(), 5000);
    EXPECT_EQ(interval(), 10);
    EXPECT_EQ(flags(), (Flags{false, true, false, false, true, false, false, false}));
    EXPECT_EQ(form->time->text(), "[00:00:00]") << "the display waits for the first refresh";

    ticks.advance(61234);
    // The fields are minutes, seconds and hundredths: 61234 ms is 1 min 1 s 234 ms, and the last
    // digit is cut off, not rounded.
    EXPECT_EQ(refreshed(), "[01:01:23]");
    EXPECT_EQ(clockValue(), 5000) << "a refresh changes nothing but the display";

    ticks.advance(1000);
    click(form->stop);
    EXPECT_EQ(status(), texts::kStopped);
    EXPECT_EQ(clockValue(), 62234);
    EXPECT_EQ(interval(), 0);
    EXPECT_EQ(form->time->text(), "[01:01:23]") << "a stop does not rewrite the display";
    EXPECT_EQ(flags(), (Flags{true, false, true, false, true, false, false, false}));

    ticks.advance(100000); // time spent paused does not count
    click(form->start);
    EXPECT_EQ(status(), texts::kResumed);
    EXPECT_EQ(flags(), (Flags{false, true, true, false, true, false, false, false}));
    ticks.advance(766);
    // 62234 ms kept from before the pause plus 766 ms since resuming makes 63000 ms; the 100000 ms
    // in between are left out.
    EXPECT_EQ(refreshed(), "[01:03:00]");

    // Reset stays usable while running after a resume.
    click(form->reset);
    EXPECT_EQ(status(), texts::kReset);
    EXPECT_EQ(clockValue(), 0);
    EXPECT_EQ(interval(), 0);
    EXPECT_EQ(form->time->text(), "[00:00:00]");
    EXPECT_EQ(flags(), (Flags{true, false, false, false, true, false, false, false}));

    ticks.advance(5);
    click(form->start);
    EXPECT_EQ(status(), texts::kStarted) << "after a reset the next start is fresh";
}

// With no time elapsed the stop leaves 0 in the clock, the same value as after a reset, so the
// next click reports a start and not a resume.
TEST_F(Stopwatch, stopAtTheStartTickMakesTheNextStartFresh) {
    ticks.set(7000);
    click(form->start);
    click(form->stop);
    EXPECT_EQ(clockValue(), 0);
    ticks.advance(2000);
    click(form->start);
    EXPECT_EQ(status(), texts::kStarted);
    ticks.advance(10);
    EXPECT_EQ(refreshed(), "[00:00:01]");
}

// Unsigned 32-bit subtraction stays right across the wrap: from 500 ticks before it to tick 500 is
// 1000 ms.
TEST_F(Stopwatch, readingsSurviveAWrapOfTheTickCounter) {
    ticks.set(0xFFFFFFFFU - 499U); // half a second before the wrap
    click(form->start);
    ticks.set(500);
    EXPECT_EQ(refreshed(), "[00:01:00]");
    click(form->stop);
    EXPECT_EQ(clockValue(), 1000);
    // Paused across another stretch and resumed: still exact.
    ticks.set(0xFFFFFF00U);
    click(form->start);
    ticks.set(0x100U);
    // 0xFFFFFF00 lies 256 ticks before the wrap and 0x100 lies 256 after it; 1512 ms in total
    // shows as 01:51.
    EXPECT_EQ(refreshed(), "[00:01:51]"); // 1000 + 512 ms
}

// Here the running clock may hold 0, which is also its idle value, so the stop must not take that
// zero for "not running".
TEST_F(Stopwatch, aStartTickOfZeroDoesNoHarm) {
    ticks.set(0);
    click(form->start);
    ticks.set(1500);
    click(form->stop);
    EXPECT_EQ(clockValue(), 1500);
    EXPECT_EQ(flags().reset, true);
}

TEST_F(Stopwatch, enablesInsertOnlyWhenAFileWasLoadedAtTheStart) {
    click(form->start);
    EXPECT_FALSE(form->lap->isEnabled());
    LyricFileName = folder.write("song.txt", "[]a\r\n");
    EXPECT_FALSE(form->lap->isEnabled()) << "a file loaded while running changes nothing";
    click(form->stop);
    click(form->start);
    EXPECT_TRUE(form->lap->isEnabled());
    click(form->reset);
    EXPECT_FALSE(form->lap->isEnabled());
}

TEST_F(Stopwatch, theRealTimerRefreshesTheDisplay) {
    click(form->start);
    ticks.advance(12340);
    // Runs the event loop until the text matches or 2 seconds pass. The tick counter stands still
    // meanwhile, so each refresh gives the same reading.
    QTRY_COMPARE_WITH_TIMEOUT(form->time->text(), QStringLiteral("[00:12:34]"), 2000);
}

TEST_F(Stopwatch, typedDisplayTextNeverAffectsTheClock) {
    form->time->setText(QStringLiteral("hello"));
    click(form->start);
    ticks.advance(2000);
    EXPECT_EQ(refreshed(), "[00:02:00]");
    click(form->stop);
    form->time->setText(QStringLiteral("[99:99:99]"));
    EXPECT_EQ(clockValue(), 2000);
}

} // namespace
