#include "assets/generator/font_text.h"
#include "assets/generator/pixel_font.h"

int textWidth(const std::string& text, int spacing) {
    int width = 0;
    for (char c : text) {
        const FontPattern* pattern = findFontPattern(c);
        if (pattern) width += patternWidth(*pattern) + spacing;
    }
    return width > 0 ? width - spacing : 0;
}

void forEachTextInk(const std::string& text, int left, int top, int spacing,
                    const std::function<void(int x, int y)>& ink) {
    int x0 = left;
    for (char c : text) {
        const FontPattern* pattern = findFontPattern(c);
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
    auto put = [&image](int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < image.width && y < image.height) pixelAt(image, x, y) = c;
    };
    forEachTextInk(text, left, top, spacing, [&put](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) put(x + dx, y + dy, Rgb{});
        }
    });
    forEachTextInk(text, left, top, spacing, [&](int x, int y) { put(x, y, colourOfRow(y - top)); });
}
