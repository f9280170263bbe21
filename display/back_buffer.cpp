/*
 * Opens, reports, fills and closes the pixel buffers held in displayState. An empty back buffer
 * means none is open, and the getters test that rather than the stored size.
 */
#include "display/back_buffer.h"

#include <algorithm>

#include "display/display_state.h"
#include "display/pixel_format.h"

namespace {
constexpr int32_t MaxBufferSide = 8192;
}

bool openBackBuffer(int32_t width, int32_t height) {
    // The limit applies to each side, so a buffer holds at most 8192 x 8192 = 67108864 pixels. A
    // refused size leaves the open buffer as it was.
    if (width <= 0 || height <= 0 || width > MaxBufferSide || height > MaxBufferSide) return false;
    displayState.width = width;
    displayState.height = height;
    displayState.backBuffer.assign(static_cast<size_t>(width) * height, 0);
    displayState.frontBuffer.assign(static_cast<size_t>(width) * height, 0);
    return true;
}

const uint16_t* backBufferPixels() {
    return displayState.backBuffer.empty() ? nullptr : displayState.backBuffer.data();
}

int32_t backBufferWidth() {
    return displayState.backBuffer.empty() ? 0 : displayState.width;
}
int32_t backBufferHeight() {
    return displayState.backBuffer.empty() ? 0 : displayState.height;
}

void fillBackBuffer(int32_t r, int32_t g, int32_t b) {
    if (!drawingEnabled()) return;
    // Components are clamped before they are narrowed: 300 becomes 255 instead of wrapping to 44.
    const auto component = [](int32_t c) { return static_cast<uint8_t>(std::clamp(c, 0, 255)); };
    const uint16_t colour = packRgb565(component(r), component(g), component(b));
    std::fill(displayState.backBuffer.begin(), displayState.backBuffer.end(), colour);
}

void closeBackBuffer() {
    // Full screen keeps its buffers; here they would be emptied under it.
    if (displayState.fullScreenOpen) return;
    displayState.backBuffer = {};
    displayState.frontBuffer = {};
    displayState.width = 0;
    displayState.height = 0;
}
