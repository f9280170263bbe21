/*
 * Steps the scroller frame by frame and checks the ring of glyph slots, the order in which text is
 * taken and the sine bob. Every test starts from setUpScroller, and drawScroller is both the draw
 * call and the clock: a slot moves left by ScrollStep a frame until it has left the screen, then
 * re-enters at ReenterX with the next character. The tests tell a recycled slot by the jump in its
 * x, and read the back buffer where visibility or height matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "intro/scroller.h"
#include "tests/display/bmp_fixture.h"
#include "tests/intro/scene_fixture.h"

namespace {

class ScrollerTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        setUpScroller(scene);
    }
    // The slot that the frame just drawn recycled, or -1; fails when two slots took a character at once.
    int32_t stepAndFindRecycled() {
        const auto before = scene.scrollGlyphs;
        drawScroller(scene);
        int32_t recycled = -1;
        for (int32_t i = 0; i < ScrollGlyphCount; ++i) {
            if (scene.scrollGlyphs[i].x != before[i].x - ScrollStep) {
                EXPECT_EQ(recycled, -1) << "two slots recycled in one frame";
                EXPECT_EQ(scene.scrollGlyphs[i].x, ReenterX);
                recycled = i;
            }
        }
        return recycled;
    }
};

TEST_F(ScrollerTest, SetUpPlacesSpacesSeventeenPixelsApart) {
    EXPECT_EQ(scene.textPosition, 0);
    // The last slot starts at 17 * 40 - 17 = 663, the same x at which recycled slots re-enter.
    for (int32_t i = 1; i <= ScrollGlyphCount; ++i) {
        EXPECT_EQ(scene.scrollGlyphs[i - 1].x, 17 * i - 17);
        EXPECT_EQ(scene.scrollGlyphs[i - 1].glyph, SpaceGlyph);
        EXPECT_EQ(scene.scrollGlyphs[i - 1].phase, 9 * i);
    }
}

TEST_F(ScrollerTest, FirstCharacterTakenInTheNinthFrameAndSeenTwelveFramesLater) {
    scene.scrollText = "hello@";
    // Only 'h' has a picture, so any lit pixel is that character.
    loadBmp('h', makeSolidBmp(2, 2, 0xFFFFFF));
    // Slot 0 starts at x 0 and stands at -16 after eight frames; the ninth would take it to -18,
    // so it is recycled to x 663. Twelve steps of 2 later it is at 639, the last screen column.
    for (int32_t frame = 1; frame <= 8; ++frame) {
        EXPECT_EQ(stepAndFindRecycled(), -1) << frame;
        EXPECT_EQ(scene.textPosition, 0);
    }
    EXPECT_EQ(stepAndFindRecycled(), 0);
    EXPECT_EQ(scene.textPosition, 1);
    EXPECT_EQ(scene.scrollGlyphs[0].glyph, 'h');
    for (int32_t frame = 10; frame <= 21; ++frame) {
        fillBackBuffer(0, 0, 0);
        drawScroller(scene);
        const std::vector<uint16_t> screen = backBufferCopy();
        const bool anythingLit = std::any_of(screen.begin(), screen.end(), [](uint16_t p) { return p != 0; });
        EXPECT_EQ(anythingLit, frame == 21) << frame;
    }
    EXPECT_EQ(scene.scrollGlyphs[0].x, 639);
}

TEST_F(ScrollerTest, TextRunsInRingOrderAndRestartsAtTheMarker) {
    // A marker puts a space in its slot and sends the reading back to the start, so the text after
    // the first marker is never reached.
    const struct {
        std::string text;
        std::vector<int32_t> taken;
    } cases[] = {
        {"ab@", {'a', 'b', ' ', 'a', 'b', ' ', 'a'}},
        {"xyz@   @", {'x', 'y', 'z', ' ', 'x', 'y', 'z', ' '}},
        {"ab", {'a', 'b', 0, 0, 0}}, // past the end: code 0, which has no glyph
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        setUpScroller(scene);
        scene.scrollText = c.text;
        std::vector<int32_t> taken;
        int32_t expectedSlot = 0;
        while (taken.size() < c.taken.size()) {
            const int32_t slot = stepAndFindRecycled();
            if (slot < 0) continue;
            EXPECT_EQ(slot, expectedSlot);
            expectedSlot = (expectedSlot + 1) % ScrollGlyphCount;
            taken.push_back(scene.scrollGlyphs[slot].glyph);
            EXPECT_NE(scene.scrollGlyphs[slot].glyph, '@');
        }
        EXPECT_EQ(taken, c.taken);
    }
}

TEST_F(ScrollerTest, OnceAllHaveWrappedNeighboursAlternateEighteenAndSixteenApart) {
    scene.scrollText = "a@";
    std::vector<int32_t> order;
    // Three cycles of 341 frames let each slot wrap three times, 120 entries in all.
    for (int32_t frame = 0; frame < 3 * 341; ++frame) {
        const int32_t slot = stepAndFindRecycled();
        if (slot >= 0) order.push_back(slot);
    }
    ASSERT_GT(order.size(), static_cast<size_t>(ScrollGlyphCount));
    for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k], static_cast<int32_t>(k % ScrollGlyphCount));

    // A slot's cycle after its first wrap is 341 frames of 2 pixels. Around the ring the gaps alternate
    // 18 (from an odd slot) and 16 (from an even one); 40 gaps must fill one cycle of 682 pixels, so the
    // gap from slot 40 back to slot 1 is 18 as well.
    constexpr int32_t Cycle = 682;
    for (int32_t frame = 0; frame < 40; ++frame) {
        drawScroller(scene);
        int32_t total = 0;
        for (int32_t i = 1; i <= ScrollGlyphCount; ++i) {
            const ScrollGlyph& here = scene.scrollGlyphs[i - 1];
            const ScrollGlyph& next = scene.scrollGlyphs[i % ScrollGlyphCount];
            EXPECT_NE(here.x % 2, 0) << "after the first wrap every slot moves on odd x";
            // Adding Cycle after the first remainder keeps the gap positive where the next slot is
            // the one further left: (-664 % 682 + 682) % 682 = 18.
            const int32_t gap = ((next.x - here.x) % Cycle + Cycle) % Cycle;
            EXPECT_EQ(gap, i % 2 == 1 || i == ScrollGlyphCount ? 18 : 16) << "slot " << i;
            total += gap;
        }
        EXPECT_EQ(total, Cycle);
    }
}

TEST_F(ScrollerTest, GlyphBobsOnTheSineRoundedToNearest) {
    loadBmp('a', makeSolidBmp(1, 1, 0xFFFFFF));
    // The phase is stepped before it is used, and y is 260 + 60 * sin(phase) in degrees: 20
    // becomes 21, 60 * sin 21 is 21.50, so y is 282, where truncation would give 281. 360 steps to
    // 361 and wraps to 1.
    const struct {
        int32_t phaseBefore;
        int32_t y;
    } cases[] = {{359, 260}, {20, 282}, {89, 320}, {200, 238}, {269, 200}, {360, 261}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phaseBefore);
        for (ScrollGlyph& g : scene.scrollGlyphs) g = ScrollGlyph{300, 0, 0};
        scene.scrollGlyphs[0] = ScrollGlyph{102, 'a', c.phaseBefore};
        fillBackBuffer(0, 0, 0);
        drawScroller(scene);
        EXPECT_EQ(pixelAt(100, c.y), 0xFFFF);
        EXPECT_EQ(pixelAt(100, c.y - 1), 0);
        EXPECT_EQ(pixelAt(100, c.y + 1), 0);
        EXPECT_GE(scene.scrollGlyphs[0].phase, 0);
        EXPECT_LE(scene.scrollGlyphs[0].phase, 359);
    }
}

} // namespace
