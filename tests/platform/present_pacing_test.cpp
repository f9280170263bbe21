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
