/*
 * Cuts a rectangle down to its part on the screen and tells how far into the source that part
 * begins. With x = -10, w = 30 and a screen 640 wide, screenX is 0, offsetX 10 and width 20.
 */
#include "display/clipping.h"

#include <algorithm>

bool clipRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t screenWidth, int32_t screenHeight,
              ClippedRect& clipped) {
    // 64-bit so that positions near the int32 limits cannot overflow.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + w, screenWidth);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + h, screenHeight);
    // Also catches a zero or negative width or height. The result is then left unwritten, so
    // callers must not use it.
    if (left >= right || top >= bottom) return false;
    clipped.screenX = static_cast<int32_t>(left);
    clipped.screenY = static_cast<int32_t>(top);
    clipped.offsetX = static_cast<int32_t>(left - x);
    clipped.offsetY = static_cast<int32_t>(top - y);
    clipped.width = static_cast<int32_t>(right - left);
    clipped.height = static_cast<int32_t>(bottom - top);
    return true;
}
