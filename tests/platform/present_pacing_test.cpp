#include <gtest/gtest.h>

#include "platform/present_pacing.h"

namespace {

constexpr uint64_t Period = 1000;

TEST(PresentPacing, QuickPresentsAreDueOnePeriodAfterThePrevious) {
    const struct {
        const char* name;
        uint64_t previous, start, end, shown;
    } cases[] = {
        {"first present", 0, 50, 60, 60},
        {"quick and early", 5000, 5100, 5200, 6000},
        {"quick, exactly due", 5000, 5990, 6000, 6000},
        {"quick but late", 5000, 6100, 6200, 6200},
        {"waited for the refresh", 5000, 5100, 5600, 5600},
        {"waited just under half", 5000, 5100, 5599, 6000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(presentShownAt(c.previous, Period, c.start, c.end), c.shown) << c.name;
}

TEST(PresentPacing, WaitOvershootDoesNotAddUp) {
    // Each wait ends 150 late and the next frame takes 300 to draw: the rhythm stays one period.
    uint64_t shown = presentShownAt(0, Period, 1000, 1010);
    for (int32_t frame = 1; frame <= 100; ++frame) {
        const uint64_t start = shown + 150 + 300;
        shown = presentShownAt(shown, Period, start, start + 10);
        ASSERT_EQ(shown, 1010 + frame * Period) << frame;
    }
}

} // namespace

namespace {

constexpr uint64_t TicksPerSecond = 600'000; // a sixtieth is 10 000 ticks

TEST(FramePacing, TheRateDecidesBetweenRepeatingRefreshesAndTheClock) {
    const struct {
        int32_t rate;
        bool native;
        PacingMode mode;
        int32_t refreshesPerFrame;
        bool mayDrop;
    } cases[] = {
        {60, false, PacingMode::Repeat, 1, false},  {59, false, PacingMode::Repeat, 1, false},
        {0, false, PacingMode::Repeat, 1, false},   {120, false, PacingMode::Repeat, 2, false},
        {119, false, PacingMode::Repeat, 2, false}, {240, false, PacingMode::Repeat, 4, false},
        {144, false, PacingMode::Clock, 1, false},  {75, false, PacingMode::Clock, 1, false},
        {165, false, PacingMode::Clock, 1, false},  {50, false, PacingMode::Clock, 1, true},
        {144, true, PacingMode::Native, 1, false},
    };
    for (const auto& c : cases) {
        const FramePacing pacing = framePacingFor(c.rate, TicksPerSecond, c.native);
        EXPECT_EQ(pacing.mode, c.mode) << c.rate;
        EXPECT_EQ(pacing.refreshesPerFrame, c.refreshesPerFrame) << c.rate;
        EXPECT_EQ(pacing.mayDropFrames, c.mayDrop) << c.rate;
    }
    EXPECT_TRUE(nativeRefreshChosen("native"));
    EXPECT_FALSE(nativeRefreshChosen(nullptr));
    EXPECT_FALSE(nativeRefreshChosen("60"));
}

TEST(FramePacing, AFrameDrawnLateStandsOnlyForTheRefreshesLeft) {
    FramePacing pacing = framePacingFor(240, TicksPerSecond, false); // a refresh is 2 500 ticks
    EXPECT_EQ(presentsOfFrame(pacing, 1000), 4);
    EXPECT_EQ(nextFrameDue(pacing, 11000), 11000u);
    EXPECT_EQ(presentsOfFrame(pacing, 11100), 4); // drawn within the refresh
    EXPECT_EQ(presentsOfFrame(pacing, 16100), 2); // two refreshes went by while it was drawn
    EXPECT_EQ(presentsOfFrame(pacing, 30000), 1); // later still: shown once, at once
}

TEST(FramePacing, TheClockKeepsItsRhythmCatchesUpALittleAndStartsAgainFarBehind) {
    FramePacing pacing = framePacingFor(144, TicksPerSecond, false);
    EXPECT_EQ(presentsOfFrame(pacing, 100), 1);
    EXPECT_EQ(nextFrameDue(pacing, 4000), 14000u);  // the rhythm starts where the first frame showed
    EXPECT_EQ(nextFrameDue(pacing, 17000), 24000u); // a wait that overshot does not move the rhythm
    EXPECT_EQ(nextFrameDue(pacing, 40000), 40000u); // behind: no wait until caught up
    EXPECT_EQ(nextFrameDue(pacing, 41000), 44000u);
    EXPECT_EQ(nextFrameDue(pacing, 90000), 90000u); // far behind: a new rhythm from here
    EXPECT_EQ(nextFrameDue(pacing, 90500), 100000u);
    restartFramePacing(pacing);
    EXPECT_EQ(nextFrameDue(pacing, 500000), 510000u);
}

TEST(FramePacing, ADisplayBelowSixtyDropsAFrameWhenAWholeOneBehindButNeverTwoInARow) {
    FramePacing pacing = framePacingFor(50, TicksPerSecond, false);
    EXPECT_EQ(presentsOfFrame(pacing, 0), 1);
    nextFrameDue(pacing, 1000);                   // frame 1 due at 11 000
    EXPECT_EQ(presentsOfFrame(pacing, 15000), 1); // late, but not by a whole frame
    nextFrameDue(pacing, 25000);                  // frame 2 due at 21 000
    EXPECT_EQ(presentsOfFrame(pacing, 31000), 0);
    nextFrameDue(pacing, 31000); // frame 3 due at 31 000
    EXPECT_EQ(presentsOfFrame(pacing, 41000), 1);
}

} // namespace
