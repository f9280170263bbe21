/*
 * Scales in integers until one side of the frame meets the output, then splits what is left over
 * into bars.
 */
#include "platform/frame_fit.h"

FrameRect fitFrame(int32_t outputWidth, int32_t outputHeight, int32_t frameWidth, int32_t frameHeight) {
    if (outputWidth <= 0 || outputHeight <= 0 || frameWidth <= 0 || frameHeight <= 0) return {0, 0, 0, 0};
    int64_t width = outputWidth;
    int64_t height = outputHeight;
    // Compared as products, so no rounding decides which side limits the frame.
    if (int64_t{outputWidth} * frameHeight <= int64_t{outputHeight} * frameWidth) {
        height = int64_t{outputWidth} * frameHeight / frameWidth;
    } else {
        // A 640x480 frame on 1920x1080 lands here: width = 1080 * 640 / 480 = 1440, so x = 240.
        width = int64_t{outputHeight} * frameWidth / frameHeight;
    }
    return {static_cast<int32_t>((outputWidth - width) / 2),
            static_cast<int32_t>((outputHeight - height) / 2), static_cast<int32_t>(width),
            static_cast<int32_t>(height)};
}
