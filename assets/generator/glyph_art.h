// The scroller glyphs: the font doubled with smoothed diagonals, white strokes with grey shading and a
// dark grey drop shadow on a black background.
#pragma once
#include "assets/generator/image.h"

// The glyph picture of c (17 or 18 x 22); all black when the font has no pattern for c.
RgbImage renderGlyph(char c);
