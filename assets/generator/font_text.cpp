/*
 * Lays out lines of the pixel font and draws them. One walk over the characters reports ink
 * positions to a callback, and both drawing functions end up using it, the plain one by forwarding
 * with a scale of one. Measuring skips the same unknown characters as the walk, so the width
 * agrees with what is drawn.
 */
#include "assets/generator/font_text.h"
#include "assets/generator/pixel_font.h"

int textWidth(const std::string& text, int spacing) {
    int width = 0;
    for (char c : text) {
        const FontPattern* pattern = findFontPattern(c);
        if (pattern) width += patternWidth(*pattern) + spacing;
    }
    // Each character added a gap after itself, and the last gap is not part of the line. Two
    // characters 5 wide with spacing 1 give 6 + 6 - 1 = 11; a line without known characters gives
    // 0, not a negative width.
    return width > 0 ? width - spacing : 0;
}

void forEachTextInk(const std::string& text, int left, int top, int spacing,
                    const std::function<void(int x, int y)>& ink) {
    int x0 = left;
    for (char c : text) {
        const FontPattern* pattern = findFontPattern(c);
        // An unknown character takes no room at all, not even the spacing.
        if (!pattern) continue;
        for (int y = 0; y < FontRows; ++y) {
            for (int x = 0; x < patternWidth(*pattern); ++x) {
                if (patternInk(*pattern, x, y)) ink(x0 + x, top + y);
            }
        }
        x0 += patternWidth(*pattern) + spacing;
    }
}

void drawOutlinedText(RgbImage& image, const std::string& text, int left, int top, int spacing,
                      const std::function<Rgb(int row)>& colourOfRow) {
    drawOutlinedText(image, text, left, top, spacing, TextScale{}, 1, colourOfRow);
}

void drawOutlinedText(RgbImage& image, const std::string& text, int left, int top, int spacing,
                      TextScale scale, int outline, const std::function<Rgb(int row)>& colourOfRow) {
    // Clips each pixel, because the outline reaches beyond the ink: text at top 0 puts its outline
    // in row -1.
    auto put = [&image](int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < image.width && y < image.height) pixelAt(image, x, y) = c;
    };
    // Ink positions in font pixels from (0, 0); each becomes a block at (left, top) + scale x position.
    auto forEachBlock = [&](const std::function<void(int x, int y)>& block) {
        // With a scale of 1 across and 2 down, font pixel (3, 2) fills column left + 3 in rows top
        // + 4 and top + 5.
        forEachTextInk(text, 0, 0, spacing, [&](int fx, int fy) {
            for (int dy = 0; dy < scale.down; ++dy)
                for (int dx = 0; dx < scale.across; ++dx)
                    block(left + fx * scale.across + dx, top + fy * scale.down + dy);
        });
    };
    // The whole outline is drawn before any colour. In a single pass, the black square around one
    // ink pixel would wipe out neighbours already coloured.
    forEachBlock([&](int x, int y) {
        for (int dy = -outline; dy <= outline; ++dy) {
            for (int dx = -outline; dx <= outline; ++dx) put(x + dx, y + dy, Rgb{});
        }
    });
    forEachBlock([&](int x, int y) { put(x, y, colourOfRow(y - top)); });
}
