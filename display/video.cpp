/*
 * Owns the shared display state and takes it through its stages: initVideo, openFullScreen, a
 * presentFrame for each frame, then closeVideo. Each stage checks flags set by the earlier ones,
 * and closeVideo clears them, so video can be brought up again.
 */
#include "display/video.h"

#include "display/back_buffer.h"
#include "display/display_state.h"
#include "display/present_hook.h"
#include "display/sprites.h"
#include "platform/platform.h"

DisplayState displayState;
bool applicationActive = true;

namespace {
constexpr int32_t ScreenDepth = 16;
} // namespace

bool initVideo() {
    if (displayState.videoUp) return true;
    if (!platformInitVideo()) return false;
    displayState.videoUp = true;
    return true;
}

bool openFullScreen(int32_t width, int32_t height, int32_t depth, const char* title) {
    if (!displayState.videoUp || displayState.fullScreenOpen || depth != ScreenDepth) return false;
    if (!platformOpenDisplay(width, height, title)) return false;
    if (!openBackBuffer(width, height)) {
        // The display is already open at this point, so it is closed again to leave nothing half
        // open.
        platformCloseDisplay();
        return false;
    }
    displayState.fullScreenOpen = true;
    applicationActive = true;
    platformPresent(displayState.backBuffer.data()); // the front buffer is black as well
    return true;
}

void presentFrame() {
    // Comes before the early returns, so focus and quit events are still seen while nothing can be
    // shown.
    handlePendingEvents();
    if (displayState.backBuffer.empty()) return;
    if (!applicationActive) {
        // Nothing is shown while another program has the foreground, but the loop keeps its pace.
        if (displayState.fullScreenOpen) platformWaitRefresh();
        return;
    }
    if (displayState.fullScreenOpen) platformPresent(displayState.backBuffer.data());
    // A copy, so the presented frame stays intact while the next one is drawn; the hook gets this
    // copy.
    displayState.frontBuffer = displayState.backBuffer;
    if (displayState.presentHook != nullptr)
        displayState.presentHook(displayState.frontBuffer.data(), displayState.width, displayState.height,
                                 displayState.presentHookUser);
}

const uint16_t* presentedFramePixels() {
    return displayState.frontBuffer.empty() ? nullptr : displayState.frontBuffer.data();
}

void setPresentHook(PresentHook hook, void* user) {
    displayState.presentHook = hook;
    displayState.presentHookUser = user;
}

void closeVideo() {
    if (!displayState.videoUp) return;
    // Read before the flag is cleared, so the back buffer is closed here only if a full screen was
    // open.
    const bool hadScreen = displayState.fullScreenOpen;
    platformCloseDisplay();
    displayState.fullScreenOpen = false;
    if (hadScreen) closeBackBuffer();
    releaseSprites();
    platformQuitVideo();
    displayState.videoUp = false;
}
