/*
 * Blends rows of RGB565 pixels in place. addSaturatedRow does eight pixels at a time where SSE2 is
 * available and leaves the rest, or else the whole row, to addSaturated, which adds all three
 * components in one 32-bit word; both ways give the same pixels. blendWeightedRow unpacks each
 * pixel and weighs its components one by one.
 */
#include "display/row_blend.h"

#include <algorithm>

#include "display/pixel_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t FullWeight = 255;
constexpr int32_t Max5Bit = 31; // red and blue
constexpr int32_t Max6Bit = 63; // green
#if defined(__SSE2__)
constexpr uint16_t GreenTop = 0xFC00; // green shifted left by GreenToTop
constexpr int32_t GreenToTop = 5;
constexpr int32_t BlueToTop = 11;
#endif
constexpr uint32_t SpreadMask = 0x07E0F81F; // green moved to the top half, gaps above every component
constexpr uint32_t RedBlueCarries = 0x00010020;
constexpr uint32_t GreenCarry = 0x08000000;

uint32_t spread(uint16_t p) {
    // Blue ends up in bits 0-4, red in 11-15 and green in 21-26, so an overflowing sum carries
    // into the free bit 5, 16 or 27 and not into its neighbour.
    return (p | (static_cast<uint32_t>(p) << 16)) & SpreadMask;
}

uint16_t addSaturated(uint16_t d, uint16_t s) {
    uint32_t sum = spread(d) + spread(s);
    const uint32_t redBlue = sum & RedBlueCarries;
    const uint32_t green = sum & GreenCarry;
    // Each carry minus itself shifted down by the component's width is that component's full mask.
    // Blue 20 + 15 = 35 sets bit 5; 32 - 1 = 31 is then or-ed in, and the mask drops the carry,
    // leaving 31.
    sum |= (redBlue - (redBlue >> 5)) | (green - (green >> 6));
    sum &= SpreadMask;
    return static_cast<uint16_t>(sum | (sum >> 16));
}

int32_t weighComponent(int32_t s, int32_t d, int32_t fs, int32_t fd, int32_t max) {
    // Adding half of 255 rounds to nearest: s 31 at 128 with d 10 at 127 gives 5365 / 255 = 21.
    // The clamp matters when the two weights add up to more than 255.
    return std::min((s * fs + d * fd + FullWeight / 2) / FullWeight, max);
}

} // namespace

void addSaturatedRow(uint16_t* destination, const uint16_t* source, int32_t count) {
    int32_t i = 0;
#if defined(__SSE2__)
    // Each component moved to the top of its 16-bit lane, where the saturating add clamps it exactly.
    const __m128i redTop = _mm_set1_epi16(static_cast<short>(RedMask));
    const __m128i greenTop = _mm_set1_epi16(static_cast<short>(GreenTop));
    for (; i + 8 <= count; i += 8) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(destination + i));
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i red = _mm_adds_epu16(_mm_and_si128(d, redTop), _mm_and_si128(s, redTop));
        const __m128i green = _mm_adds_epu16(_mm_and_si128(_mm_slli_epi16(d, GreenToTop), greenTop),
                                             _mm_and_si128(_mm_slli_epi16(s, GreenToTop), greenTop));
        const __m128i blue = _mm_adds_epu16(_mm_slli_epi16(d, BlueToTop), _mm_slli_epi16(s, BlueToTop));
        // A clamped lane is 0xFFFF, so red and green are masked again to drop the bits below them;
        // for blue the shift alone does it.
        const __m128i packed =
            _mm_or_si128(_mm_and_si128(red, redTop),
                         _mm_or_si128(_mm_srli_epi16(_mm_and_si128(green, greenTop), GreenToTop),
                                      _mm_srli_epi16(blue, BlueToTop)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), packed);
    }
#endif
    for (; i < count; ++i) destination[i] = addSaturated(destination[i], source[i]);
}

void blendWeightedRow(uint16_t* destination, const uint16_t* source, int32_t count, int32_t sourceWeight,
                      int32_t destinationWeight) {
    const int32_t fs = sourceWeight;
    const int32_t fd = destinationWeight;
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t s = source[i];
        const uint16_t d = destination[i];
        const int32_t r = weighComponent(s >> RedShift, d >> RedShift, fs, fd, Max5Bit);
        const int32_t g =
            weighComponent((s >> GreenShift) & Max6Bit, (d >> GreenShift) & Max6Bit, fs, fd, Max6Bit);
        const int32_t b = weighComponent(s & Max5Bit, d & Max5Bit, fs, fd, Max5Bit);
        destination[i] = static_cast<uint16_t>((r << RedShift) | (g << GreenShift) | b);
    }
}
