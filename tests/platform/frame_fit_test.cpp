/*
 * Checks how a 640 by 480 frame is fitted into outputs of various sizes: each case compares the
 * whole rectangle, then checks that its right and bottom edges stay within the output.
 */
#include <gtest/gtest.h>

#include "platform/frame_fit.h"

namespace {

TEST(FitFrame, TheLargestFourByThreeRectangleCentredWithBlackBars) {
    const struct Case {
        const char* name;
        int32_t outputWidth, outputHeight;
        // Sizes and offsets round down: a 320x200 output allows 200 * 4 / 3 = 266 columns, leaving
        // (320 - 266) / 2 = 27 at the left.
        FrameRect rect;
    } cases[] = {
        {"the frame's own size", 640, 480, {0, 0, 640, 480}},
        {"twice the size", 1280, 960, {0, 0, 1280, 960}},
        {"5:4, bars above and below", 1280, 1024, {0, 32, 1280, 960}},
        {"16:9, bars left and right", 1920, 1080, {240, 0, 1440, 1080}},
        {"smaller than the frame", 320, 200, {27, 0, 266, 200}},
        {"a tall window", 480, 1000, {0, 320, 480, 360}},
        {"one pixel too wide for an exact fit", 641, 480, {0, 0, 640, 480}},
        {"no output", 0, 480, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameRect r = fitFrame(c.outputWidth, c.outputHeight, 640, 480);
        EXPECT_EQ(r.x, c.rect.x);
        EXPECT_EQ(r.y, c.rect.y);
        EXPECT_EQ(r.width, c.rect.width);
        EXPECT_EQ(r.height, c.rect.height);
        EXPECT_LE(r.x + r.width, c.outputWidth);
        EXPECT_LE(r.y + r.height, c.outputHeight);
    }
}

} // namespace
