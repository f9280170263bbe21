/*
 * Runs the display and keyboard code on the fake platform, which keeps the presented frames,
 * messages and refresh waits for the tests to read. Events are queued by the test and take effect
 * only when presentFrame or pollKeyboard collects them. The fixture opens a 640 by 480 screen at
 * 16 bits, and that already presents one black frame, so frame counts start at 1.
 */
#include <gtest/gtest.h>

#include <vector>

#include "display/display.h"
#include "platform/fake/fake_platform.h"

namespace {

class FakeDisplayTest : public ::testing::Test {
  protected:
    // The reset comes first, so that frames, events and forced failures of an earlier test are
    // gone before the screen opens.
    void SetUp() override {
        resetFakePlatform();
        ASSERT_TRUE(initVideo());
        ASSERT_TRUE(openKeyboard());
        ASSERT_TRUE(openFullScreen(640, 480, 16, "Quarn"));
    }
    void TearDown() override {
        closeKeyboard();
        closeVideo();
    }
};

// Pixels hold 5 bits of red, 6 of green and 5 of blue, so full red is 0xF800 and full blue is
// 0x001F.
TEST_F(FakeDisplayTest, EachPresentHandsTheWholeFrameToThePlatform) {
    ASSERT_EQ(fakePresentedFrames().size(), 1u) << "opening shows the black screen";
    EXPECT_EQ(fakeDisplayWidth(), 640);
    EXPECT_EQ(fakeDisplayHeight(), 480);
    EXPECT_EQ(fakePresentedFrames()[0], std::vector<uint16_t>(640 * 480, 0));
    fillBackBuffer(255, 0, 0);
    presentFrame();
    fillBackBuffer(0, 0, 255);
    presentFrame();
    ASSERT_EQ(fakePresentedFrames().size(), 3u);
    EXPECT_EQ(fakePresentedFrames()[1], std::vector<uint16_t>(640 * 480, 0xF800));
    EXPECT_EQ(fakePresentedFrames()[2], std::vector<uint16_t>(640 * 480, 0x001F));
    EXPECT_EQ(fakeRefreshWaits(), 0);
}

// Losing the focus takes effect in the very present that collects the event, so the first of the
// five passes already waits and shows nothing. After the focus returns one more frame appears, and
// the waits stay at 5.
TEST_F(FakeDisplayTest, WhileInactiveEveryPassWaitsOneRefreshAndShowsNothing) {
    pushFakeEvent({PlatformEventKind::FocusLost, 0});
    for (int pass = 1; pass <= 5; ++pass) {
        presentFrame();
        EXPECT_EQ(fakeRefreshWaits(), pass) << "a pass without a present still takes a refresh period";
    }
    EXPECT_FALSE(applicationActive);
    EXPECT_EQ(fakePresentedFrames().size(), 1u);
    pushFakeEvent({PlatformEventKind::FocusGained, 0});
    presentFrame();
    EXPECT_TRUE(applicationActive);
    EXPECT_EQ(fakePresentedFrames().size(), 2u);
    EXPECT_EQ(fakeRefreshWaits(), 5);
}

TEST_F(FakeDisplayTest, KeysAndTheQuitRequestArriveAsEvents) {
    pushFakeEvent({PlatformEventKind::KeyDown, KeyEscape});
    // The event is only queued so far; the key's state changes when pollKeyboard runs.
    EXPECT_FALSE(isKeyDown(KeyEscape));
    pollKeyboard();
    EXPECT_TRUE(isKeyDown(KeyEscape));
    pushFakeEvent({PlatformEventKind::KeyUp, KeyEscape});
    // Valid key codes end just below KeyCodeCount, so this is the first one outside the table.
    pushFakeEvent({PlatformEventKind::KeyDown, KeyCodeCount}); // out of range: ignored
    pollKeyboard();
    EXPECT_FALSE(isKeyDown(KeyEscape));
    EXPECT_FALSE(terminationRequested());
    pushFakeEvent({PlatformEventKind::Quit, 0});
    presentFrame();
    EXPECT_TRUE(terminationRequested());
}

// Does without the fixture because it needs the screen to fail on opening. First the display fails
// with video running, which leaves no back buffer; then, after closeVideo, initVideo itself fails.
TEST(FakeDisplay, TheErrorBoxIsThePlatformsMessageAndAFailedScreenOpensNothing) {
    resetFakePlatform();
    showErrorBox("Quarn", "Error: Can't open a 640 * 480 screen !");
    ASSERT_EQ(fakeMessages().size(), 1u);
    EXPECT_EQ(fakeMessages()[0].caption, "Quarn");
    EXPECT_EQ(fakeMessages()[0].text, "Error: Can't open a 640 * 480 screen !");
    failFakeDisplay(true);
    ASSERT_TRUE(initVideo());
    EXPECT_FALSE(openFullScreen(640, 480, 16, "Quarn"));
    EXPECT_EQ(backBufferPixels(), nullptr);
    closeVideo();
    failFakeVideo(true);
    EXPECT_FALSE(initVideo());
}

} // namespace
