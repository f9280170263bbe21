/*
 * Encodes an RGB565 frame as a 24-bit BMP in memory and then writes the bytes to disk in one call.
 * At shutdown the path comes from the environment, and the last presented frame goes to the
 * writer. The writer checks the pointers and sizes before encoding, because the encoder itself
 * checks nothing.
 */
#include "intro/frame_dump.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "assets/generator/bmp_writer.h"
#include "display/back_buffer.h"
#include "display/pixel_format.h"
#include "display/video.h"

namespace {

// A 5- or 6-bit component widened to 8 bits: its top bits repeated below it, so full stays full.
uint8_t widen(uint32_t component, int bits) {
    // With 5 bits, 17 gives 17 << 3 = 136 and 17 >> 2 = 4, so 140; 31 gives 248 | 7 = 255.
    return static_cast<uint8_t>(component << (8 - bits) | component >> (2 * bits - 8));
}

} // namespace

std::vector<uint8_t> encodeFrameBmp(const uint16_t* pixels, int32_t width, int32_t height) {
    RgbImage image = makeImage(width, height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint16_t p = pixels[i];
        image.pixels[i] = {widen((p & RedMask) >> RedShift, 5), widen((p & GreenMask) >> GreenShift, 6),
                           widen(p & BlueMask, 5)};
    }
    return encodeBmp24(image);
}

bool writeFrameBmp(const char* path, const uint16_t* pixels, int32_t width, int32_t height) {
    if (path == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
    const std::vector<uint8_t> bytes = encodeFrameBmp(pixels, width, height);
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first in the condition so that the file is closed even after a short write,
    // and a failed final flush also counts as failure.
    return std::fclose(file) == 0 && written;
}

void dumpLastFrameIfAsked() {
    const char* path = std::getenv(DumpLastFrameVariable);
    if (path == nullptr || *path == '\0') return;
    writeFrameBmp(path, presentedFramePixels(), backBufferWidth(), backBufferHeight());
}
