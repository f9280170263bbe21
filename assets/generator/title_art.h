// The title picture: "QUARN" in bevelled chrome letters over a starfield and a horizon grid, with a
// tagline in doubled pixel letters.
#pragma once
#include "assets/generator/image.h"

inline constexpr int TitleWidth = 640;
inline constexpr int TitleHeight = 169;

// The 640 x 169 picture, already dithered to five bits per component.
RgbImage renderTitlePicture();
