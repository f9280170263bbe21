#include "platform/web/rgba_frame.h"

#include <array>
#include <cstring>

namespace {

constexpr uint8_t OpaqueAlpha = 0xFF;
constexpr int32_t PixelValues = 1 << 16;
constexpr int32_t RedShift = 11;
constexpr int32_t GreenShift = 5;
constexpr uint32_t FiveBits = 0x1F;
constexpr uint32_t SixBits = 0x3F;

// A 5- or 6-bit component to 8 bits: its top bits repeated below it.
constexpr uint8_t widen5(uint32_t v) {
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}

constexpr uint8_t widen6(uint32_t v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// One lookup a pixel keeps the copy to the canvas cheap: 256 KiB, built at the first frame.
const std::array<uint32_t, PixelValues>& rgbaTable() {
    static std::array<uint32_t, PixelValues> table;
    static const bool built = [] {
        for (int32_t p = 0; p < PixelValues; ++p) table[p] = rgbaOfRgb565(static_cast<uint16_t>(p));
        return true;
    }();
    (void)built;
    return table;
}

} // namespace

uint32_t rgbaOfRgb565(uint16_t pixel) {
    // Memory order red, green, blue, alpha whatever the machine's byte order.
    const uint8_t bytes[4] = {widen5(pixel >> RedShift), widen6((pixel >> GreenShift) & SixBits),
                              widen5(pixel & FiveBits), OpaqueAlpha};
    uint32_t rgba;
    std::memcpy(&rgba, bytes, sizeof rgba);
    return rgba;
}

void convertRgb565ToRgba(const uint16_t* pixels, int32_t count, uint32_t* rgba) {
    const uint32_t* table = rgbaTable().data();
    for (int32_t i = 0; i < count; ++i) rgba[i] = table[pixels[i]];
}
