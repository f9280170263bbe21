/*
 * Tests the window, presentation and keyboard side of the display through SDL, with window, quit,
 * reset and key events pushed into its queue. Drawing goes to a 16-bit back buffer; presentFrame
 * handles the waiting events and then, unless the application is inactive, hands the frame to the
 * present hook and the renderer. The tests therefore look at a frame in three places: the back
 * buffer, the copy taken by the hook, and the pixels read back from the renderer. Key state
 * changes at pollKeyboard, not when an event is queued.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "display/display_state.h"
#include "display/pixel_format.h"
#include "display/present_hook.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_state.h"
#include "tests/display/bmp_fixture.h"
#include "tests/display/display_fixture.h"
#include "tests/display/sdl_events.h"

namespace {

struct PresentLog {
    int32_t count;
    std::vector<uint16_t> lastFrame;
};

void logPresent(const uint16_t* pixels, int32_t width, int32_t height, void* user) {
    auto* log = static_cast<PresentLog*>(user);
    log->count += 1;
    // Copies the frame, so that a test can still compare it after presentFrame returns; rows
    // follow each other without gaps.
    log->lastFrame.assign(pixels, pixels + width * height);
}

void pushWindowEvent(SDL_WindowEventID id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = id;
    SDL_PushEvent(&event);
}

// Video on SDL's offscreen driver: a real window path that needs no display.
class VideoTest : public DisplayTest {
  protected:
    void SetUp() override {
        // SDL reads the driver name when video starts, so the variable has to be set before
        // initVideo. No windowless back buffer is opened here, as openFullScreen supplies its own.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        resetDisplay(0, 0);
        ASSERT_TRUE(initVideo());
    }
};

TEST_F(VideoTest, FullScreenNeedsSixteenBitsAndStartsBlack) {
    EXPECT_FALSE(openFullScreen(640, 480, 24, "Quarn"));
    EXPECT_FALSE(openFullScreen(640, 480, 32, "Quarn"));
    EXPECT_EQ(backBufferPixels(), nullptr);
    ASSERT_TRUE(openFullScreen(640, 480, 16, "Quarn"));
    EXPECT_FALSE(openFullScreen(640, 480, 16, "Quarn"));
    ASSERT_EQ(backBufferWidth(), 640);
    ASSERT_EQ(backBufferHeight(), 480);
    const std::vector<uint16_t> black(640 * 480, 0);
    EXPECT_EQ(backBufferCopy(), black);
    EXPECT_EQ(std::vector<uint16_t>(presentedFramePixels(), presentedFramePixels() + 640 * 480), black);

    PresentLog log{};
    setPresentHook(logPresent, &log);
    presentFrame();
    EXPECT_EQ(log.count, 1);
    EXPECT_EQ(log.lastFrame, black);
    fillBackBuffer(255, 0, 0);
    presentFrame();
    EXPECT_EQ(log.count, 2);
    EXPECT_EQ(log.lastFrame, std::vector<uint16_t>(640 * 480, 0xF800));

    closeVideo();
    EXPECT_EQ(backBufferPixels(), nullptr);
}

TEST_F(VideoTest, FocusLossStopsDrawingAndPresenting) {
    ASSERT_TRUE(openFullScreen(640, 480, 16, "Quarn"));
    PresentLog log{};
    setPresentHook(logPresent, &log);
    // The queued event takes effect inside the next presentFrame, which must handle it before
    // deciding whether to show the frame: the loss already suppresses that present, and the gain
    // below already allows it.
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    presentFrame();
    EXPECT_FALSE(applicationActive);
    EXPECT_EQ(log.count, 0);
    fillBackBuffer(255, 255, 255);
    EXPECT_EQ(pixelAt(0, 0), 0);

    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    presentFrame();
    EXPECT_TRUE(applicationActive);
    EXPECT_EQ(log.count, 1);
}

// The colour the renderer shows at the centre of each quarter of the screen, back in RGB565 (the
// renderer may widen components slightly differently, so only their top bits are compared).
std::vector<uint16_t> shownQuarters() {
    int32_t width = 0;
    int32_t height = 0;
    SDL_GetRendererOutputSize(sdlDisplay.renderer, &width, &height);
    std::vector<uint32_t> output(static_cast<size_t>(width) * height);
    // On failure the empty result can't equal the four expected colours, so the comparing test
    // fails.
    if (SDL_RenderReadPixels(sdlDisplay.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, output.data(),
                             width * 4) != 0)
        return {};
    std::vector<uint16_t> quarters;
    for (const auto& [x, y] :
         std::vector<std::pair<int32_t, int32_t>>{{160, 120}, {480, 120}, {160, 360}, {480, 360}}) {
        // Sample points are given for 640 x 480 and scaled to the real output: at 1280 x 960,
        // (160, 120) becomes (320, 240).
        const uint32_t argb = output[static_cast<size_t>(y * height / 480) * width + x * width / 640];
        quarters.push_back(packRgb565(static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                                      static_cast<uint8_t>(argb)));
    }
    return quarters;
}

TEST_F(VideoTest, PresentedFramesReachTheScreenAlsoAfterADeviceReset) {
    ASSERT_TRUE(openFullScreen(640, 480, 16, "Quarn"));
    int32_t width = 0;
    int32_t height = 0;
    SDL_GetRendererOutputSize(sdlDisplay.renderer, &width, &height);
    if (width * 3 != height * 4) GTEST_SKIP() << "the output is not 4:3, so the picture is letterboxed";
    loadBmp(1, makeSolidBmp(320, 240, 0xFF0000)); // a red quarter
    fillBackBuffer(0, 0, 255);
    // The red sprite covers the top right and bottom left quarters; shownQuarters lists top left,
    // top right, bottom left, bottom right.
    blitSprite(1, 320, 0);
    blitSprite(1, 0, 240);
    presentFrame();
    EXPECT_EQ(shownQuarters(), (std::vector<uint16_t>{0x001F, 0xF800, 0xF800, 0x001F}));

    // After a device reset SDL requires textures to be created again. The second picture differs
    // from the first in every quarter, so an image left over from before the reset can't pass.
    SDL_Event reset{};
    reset.type = SDL_RENDER_DEVICE_RESET;
    SDL_PushEvent(&reset);
    fillBackBuffer(0, 255, 0);
    blitSprite(1, 0, 0);
    presentFrame();
    EXPECT_EQ(shownQuarters(), (std::vector<uint16_t>{0xF800, 0x07E0, 0x07E0, 0x07E0}));
}

// The renderer's real output size decides where the frame goes, whatever size was asked for: after the
// window changes size the frame is shown whole at 4:3, centred between black bars.
TEST_F(VideoTest, AResizedWindowShowsTheWholeFrameBetweenBlackBars) {
    ASSERT_TRUE(openFullScreen(640, 480, 16, "Quarn"));
    SDL_SetWindowFullscreen(sdlDisplay.window, 0);
    SDL_SetWindowSize(sdlDisplay.window, 1000, 480);
    int32_t width = 0;
    int32_t height = 0;
    SDL_GetRendererOutputSize(sdlDisplay.renderer, &width, &height);
    if (width != 1000 || height != 480) GTEST_SKIP() << "the driver keeps the window's size";
    fillBackBuffer(255, 0, 0);
    presentFrame();
    std::vector<uint32_t> output(static_cast<size_t>(width) * height);
    ASSERT_EQ(SDL_RenderReadPixels(sdlDisplay.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, output.data(),
                                   width * 4),
              0);
    const auto shown = [&](int32_t x, int32_t y) {
        return output[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
    };
    // At 480 high a 4:3 frame is 640 wide, which leaves (1000 - 640) / 2 = 180 columns on each
    // side, so it fills columns 180 to 819. The top, middle and bottom rows show that it also
    // spans the full height.
    for (int32_t y : {0, 240, 479}) {
        EXPECT_EQ(shown(0, y), 0u) << "left bar";
        EXPECT_EQ(shown(179, y), 0u) << "left bar's inner edge";
        EXPECT_EQ(shown(180, y) & 0xF80000, 0xF80000u) << "the frame's left column";
        EXPECT_EQ(shown(819, y) & 0xF80000, 0xF80000u) << "the frame's right column";
        EXPECT_EQ(shown(820, y), 0u) << "right bar";
    }
}

TEST_F(VideoTest, CloseRequestIsIgnored) {
    ASSERT_TRUE(openFullScreen(640, 480, 16, "Quarn"));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // The quit event is waiting when the frame is presented; it must neither close the video nor
    // count as a request to terminate.
    presentFrame();
    EXPECT_NE(backBufferPixels(), nullptr);
    EXPECT_FALSE(terminationRequested());
}

TEST_F(VideoTest, PresentKeepsTheRefreshPeriodWhereTheDriverDoesNotWait) {
    ASSERT_TRUE(openFullScreen(640, 480, 16, "Quarn"));
    SDL_DisplayMode mode{};
    int32_t rate = 60;
    // SDL reports a refresh rate of 0 when it is unknown, and 60 is assumed then.
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) rate = mode.refresh_rate;
    constexpr int32_t Presents = 7;
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < Presents; ++i) presentFrame();
    // At 60 Hz the six waits must take at least 6 * 0.95 / 60 = 0.095 s. There is no upper bound,
    // so a slow machine does not fail the test.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The first present may follow the opening one late enough to need no wait; the others each wait.
    EXPECT_GE(seconds, (Presents - 1) * 0.95 / rate);
}

TEST_F(VideoTest, KeyboardReportsScanCodesOfTheLastPoll) {
    EXPECT_FALSE(isKeyDown(KeyEscape));
    ASSERT_TRUE(openKeyboard());
    pushKey(SDL_SCANCODE_ESCAPE, true);
    EXPECT_FALSE(isKeyDown(KeyEscape)); // not polled yet
    pollKeyboard();
    EXPECT_TRUE(isKeyDown(KeyEscape));
    pollKeyboard();
    EXPECT_TRUE(isKeyDown(KeyEscape)); // still held
    pushKey(SDL_SCANCODE_ESCAPE, false);
    pollKeyboard();
    EXPECT_FALSE(isKeyDown(KeyEscape));

    // A tap between two polls counts once.
    pushKey(SDL_SCANCODE_A, true);
    // The release is already queued when the poll runs, yet that poll has to report the press and
    // the next one drop it, or a quick tap would be lost.
    pushKey(SDL_SCANCODE_A, false);
    pollKeyboard();
    EXPECT_TRUE(isKeyDown(0x1E));
    pollKeyboard();
    EXPECT_FALSE(isKeyDown(0x1E));

    // Code 0 is what scanCodeOfSdlScancode gives for an unmapped key, so it must not read as held.
    for (int32_t k : {-1, 0, KeyCodeCount, INT32_MAX}) EXPECT_FALSE(isKeyDown(k)) << k;
    closeKeyboard();
    EXPECT_FALSE(isKeyDown(KeyEscape));
}

TEST(KeyboardMapping, MainKeysHaveTheirScanCodes) {
    // The arrows and right Ctrl have 0x80 added to a base code: up is 0x48 + 0x80 = 0xC8.
    const struct {
        SDL_Scancode sdl;
        int32_t scanCode;
    } keys[] = {{SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},
                {SDL_SCANCODE_0, 0x0B},      {SDL_SCANCODE_Q, 0x10},
                {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_Z, 0x2C},
                {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_SPACE, 0x39},
                {SDL_SCANCODE_F1, 0x3B},     {SDL_SCANCODE_F12, 0x58},
                {SDL_SCANCODE_UP, 0xC8},     {SDL_SCANCODE_DOWN, 0xD0},
                {SDL_SCANCODE_LEFT, 0xCB},   {SDL_SCANCODE_RIGHT, 0xCD},
                {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_NONUSBACKSLASH, 0x56}};
    for (const auto& k : keys) EXPECT_EQ(scanCodeOfSdlScancode(k.sdl), k.scanCode) << k.sdl;
    EXPECT_EQ(scanCodeOfSdlScancode(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(scanCodeOfSdlScancode(-1), 0);
    EXPECT_EQ(scanCodeOfSdlScancode(SDL_NUM_SCANCODES), 0);
}

TEST_F(DisplayTest, FacilitiesNeverBroughtUpCloseQuietly) {
    // Video was not started here, so each of the open calls must refuse instead of starting it.
    resetDisplay(0, 0);
    EXPECT_FALSE(openKeyboard());
    EXPECT_FALSE(initQuadRenderer());
    EXPECT_FALSE(openFullScreen(640, 480, 16, "Quarn"));
    ASSERT_TRUE(openBackBuffer(8, 8));
    releaseQuadSprites();
    closeVideo();
    closeKeyboard();
    EXPECT_NE(backBufferPixels(), nullptr); // a windowless buffer is not video's to free
}

TEST(ErrorBox, GoesToStandardErrorWithoutADisplay) {
    // With neither variable set there is no X11 or Wayland display to show a box on, so the text
    // must reach standard error. They stay unset for the rest of the process; the video tests
    // choose the offscreen driver and do not need them.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    testing::internal::CaptureStderr();
    showErrorBox("Quarn", "Error: Can't open a 640 * 480 screen !");
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("Quarn"), std::string::npos);
    EXPECT_NE(output.find("Error: Can't open a 640 * 480 screen !"), std::string::npos);
}

} // namespace
