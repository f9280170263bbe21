// Lines of small text in the pixel font, drawn 1:1 into a picture.
#pragma once
#include "assets/generator/image.h"
#include <functional>
#include <string>

// Pixels the line takes across, with `spacing` blank columns between characters.
int textWidth(const std::string& text, int spacing);
// Calls ink(x, y) for every ink pixel of the line whose top-left corner is (left, top).
void forEachTextInk(const std::string& text, int left, int top, int spacing,
                    const std::function<void(int x, int y)>& ink);
// Draws the line with a one-pixel black outline, each ink pixel coloured by colourOfRow(row of the font).
void drawOutlinedText(RgbImage& image, const std::string& text, int left, int top, int spacing,
                      const std::function<Rgb(int row)>& colourOfRow);
// How far each font pixel reaches when a line is drawn enlarged.
struct TextScale {
    int across = 1, down = 1;
};
// The same enlarged: every font pixel a block of `scale`, spacing in font pixels, an outline `outline`
// pixels wide, colourOfRow given the picture row counted from `top`.
void drawOutlinedText(RgbImage& image, const std::string& text, int left, int top, int spacing,
                      TextScale scale, int outline, const std::function<Rgb(int row)>& colourOfRow);
