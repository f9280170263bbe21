/*
 * Paints one character in two stages: its font pattern is doubled into an ink mask, then every
 * picture pixel gets a grey chosen from the mask around it. Working from the mask lets highlight,
 * edge and shadow be decided pixel by pixel, in any order, without reading back what was painted.
 */
#include "assets/generator/glyph_art.h"
#include "assets/generator/pixel_font.h"
#include "assets/glyph_set.h"
#include <vector>

namespace {

constexpr int Scale = 2;
constexpr int ShadowOffset = 2;
constexpr int InkWidth = 8 * Scale; // widest pattern doubled
constexpr int InkHeight = FontRows * Scale;

constexpr int ShadowGrey = 64;
constexpr int EdgeGrey = 150; // lower and right edges of a stroke
constexpr int TopGrey = 255;
constexpr int BottomGrey = 196; // the stroke's face darkens towards the baseline

// The pattern doubled; a corner of a doubled pixel follows the diagonal its two neighbours form
// (the Scale2x rule), which rounds outer corners and smooths diagonal strokes.
std::vector<bool> doubledInk(const FontPattern& pattern) {
    // The mask has the same width for every pattern; columns to the right of a narrow one stay
    // empty.
    std::vector<bool> ink(static_cast<std::size_t>(InkWidth * InkHeight), false);
    for (int y = 0; y < FontRows; ++y) {
        for (int x = 0; x < patternWidth(pattern); ++x) {
            const bool p = patternInk(pattern, x, y);
            // These reads go one pixel beyond the pattern on each side, so patternInk has to
            // answer for positions outside it.
            const bool up = patternInk(pattern, x, y - 1), down = patternInk(pattern, x, y + 1);
            const bool left = patternInk(pattern, x - 1, y), right = patternInk(pattern, x + 1, y);
            // The order is top left, top right, bottom left, bottom right, as the index arithmetic
            // below expects. For an empty pixel with ink above and to the left but not below or to
            // the right, the top left corner becomes ink and the other three stay empty.
            const bool corners[4] = {
                left == up && left != down && up != right ? up : p,
                up == right && up != left && right != down ? right : p,
                down == left && down != right && left != up ? left : p,
                right == down && right != up && down != left ? down : p,
            };
            for (int corner = 0; corner < 4; ++corner) {
                const int px = x * Scale + corner % 2, py = y * Scale + corner / 2;
                ink[static_cast<std::size_t>(py * InkWidth + px)] = corners[corner];
            }
        }
    }
    return ink;
}

} // namespace

RgbImage renderGlyph(char c) {
    RgbImage image = makeImage(isWideGlyph(c) ? WideGlyphWidth : GlyphWidth, GlyphHeight);
    const FontPattern* pattern = findFontPattern(c);
    // An unknown character still gets a picture of the normal size.
    if (!pattern) return image;
    const std::vector<bool> ink = doubledInk(*pattern);
    // The shadow counts as part of the width, so stroke and shadow are centred together: a pattern
    // 5 wide takes 12 pixels and starts at column 2 of a picture 17 wide.
    const int drawnWidth = patternWidth(*pattern) * Scale + ShadowOffset;
    const int left = (image.width - drawnWidth) / 2;
    // The bounds test is needed because ix is negative left of the stroke and the neighbour
    // lookups step outside the mask.
    auto inkAt = [&ink](int x, int y) {
        return x >= 0 && y >= 0 && x < InkWidth && y < InkHeight &&
               ink[static_cast<std::size_t>(y * InkWidth + x)];
    };
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int ix = x - left;
            int grey = 0;
            if (inkAt(ix, y)) {
                const bool edge = !inkAt(ix + 1, y) || !inkAt(ix, y + 1);
                const bool lit = !inkAt(ix - 1, y) || !inkAt(ix, y - 1);
                // A pixel open on both sides counts as lit, so thin strokes stay bright. Interior
                // pixels fade from 255 in row 0 to exactly 196 in the last ink row, which is why
                // the divisor is InkHeight - 1.
                grey = edge && !lit ? EdgeGrey
                       : lit        ? TopGrey
                                    : TopGrey - (TopGrey - BottomGrey) * y / (InkHeight - 1);
            } else if (inkAt(ix - 1, y - 1) || inkAt(ix - ShadowOffset, y - ShadowOffset)) {
                // Testing one and two pixels up and to the left joins the shadow to the stroke
                // without a gap. Only pixels without ink get here, so the shadow never covers a
                // stroke.
                grey = ShadowGrey;
            }
            const uint8_t g = static_cast<uint8_t>(grey);
            pixelAt(image, x, y) = Rgb{g, g, g};
        }
    }
    return image;
}
