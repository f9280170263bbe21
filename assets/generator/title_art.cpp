#include "assets/generator/title_art.h"
#include "assets/generator/colour_ramp.h"
#include "assets/generator/distance_field.h"
#include "assets/generator/font_text.h"
#include <cstdint>
#include <iterator>

namespace {

constexpr int One = 256; // fixed-point 1.0 for colour mixing
constexpr int Horizon = 112;
constexpr int VanishingX = TitleWidth / 2;

// Big letters on a grid of square cells: '#' full, '.' empty, and the digits 7, 9, 1, 3 a half cell
// cut along the diagonal, keeping the corner they sit at on a numeric keypad.
constexpr int LetterColumns = 8;
constexpr int LetterRows = 10;
constexpr int CellSize = 11;
constexpr int LetterGap = 16;
constexpr int LetterTop = 10;
constexpr int LetterHeight = LetterRows * CellSize;

struct BigLetter {
    const char* rows[LetterRows];
};

// clang-format off
constexpr BigLetter TitleLetters[] = {
    {{"3######1", "########", "##....##", "##....##", "##....##", "##....##", "##9#1.##", "##.9#1##", "#######1", "9######7"}},
    {{"##....##", "##....##", "##....##", "##....##", "##....##", "##....##", "##....##", "##....##", "########", "9######7"}},
    {{"3######1", "########", "##....##", "##....##", "########", "########", "##....##", "##....##", "##....##", "##....##"}},
    {{"#######1", "########", "##....##", "##....##", "########", "#######7", "##.9#1..", "##..9#1.", "##...9#1", "##....##"}},
    {{"#1....##", "##1...##", "###1..##", "##9#1.##", "##.9#1##", "##..9###", "##...9##", "##....##", "##....##", "##....##"}},
};
// clang-format on

bool cellInk(char cell, int u, int v) {
    switch (cell) {
    case '#': return true;
    case '7': return u + v < CellSize;
    case '9': return u >= v;
    case '1': return u <= v;
    case '3': return u + v >= CellSize - 1;
    default: return false;
    }
}

Mask letterMask() {
    Mask mask{TitleWidth, TitleHeight, std::vector<bool>(TitleWidth * TitleHeight, false)};
    constexpr int count = static_cast<int>(std::size(TitleLetters));
    constexpr int totalWidth = count * LetterColumns * CellSize + (count - 1) * LetterGap;
    for (int i = 0; i < count; ++i) {
        const int left = (TitleWidth - totalWidth) / 2 + i * (LetterColumns * CellSize + LetterGap);
        for (int y = 0; y < LetterHeight; ++y) {
            for (int x = 0; x < LetterColumns * CellSize; ++x) {
                const char cell = TitleLetters[i].rows[y / CellSize][x / CellSize];
                if (cellInk(cell, x % CellSize, y % CellSize)) {
                    mask.set[static_cast<std::size_t>((LetterTop + y) * TitleWidth + left + x)] = true;
                }
            }
        }
    }
    return mask;
}

// Sky from black at the top to a violet haze at the horizon.
constexpr RampStop Sky[] = {{0, {0, 0, 0}}, {120, {6, 2, 18}}, {210, {30, 8, 56}}, {One, {96, 28, 110}}};
// Chrome: cold sky above the middle line, a dark reflected horizon, warm ground below.
constexpr RampStop Chrome[] = {{0, {70, 96, 190}},    {96, {200, 220, 255}}, {124, {255, 255, 255}},
                               {128, {52, 30, 84}},   {150, {140, 50, 120}}, {204, {255, 150, 70}},
                               {One, {255, 236, 170}}};
constexpr Rgb GridColour{255, 60, 200};
constexpr Rgb OutlineColour{8, 6, 24};

// A small fixed-seed generator so the stars land in the same places every run.
struct StarRandom {
    uint32_t state = 0x51A7F00Du;
    uint32_t next(uint32_t range) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    }
};

void paintSky(RgbImage& image) {
    for (int y = 0; y < Horizon; ++y) {
        const Rgb c = rampColour(Sky, y * One / Horizon);
        for (int x = 0; x < TitleWidth; ++x) pixelAt(image, x, y) = c;
    }
    StarRandom random;
    constexpr int Stars = 220;
    for (int i = 0; i < Stars; ++i) {
        const int x = static_cast<int>(random.next(TitleWidth));
        const int y = static_cast<int>(random.next(Horizon - 6));
        const int level = 60 + static_cast<int>(random.next(140));
        const uint8_t v = static_cast<uint8_t>(level);
        addPixel(image, x, y, Rgb{v, v, static_cast<uint8_t>(level + 40 > 255 ? 255 : level + 40)});
        if (level > 170) { // the brightest few get a small cross
            const uint8_t half = static_cast<uint8_t>(level / 3);
            for (int d = -1; d <= 1; d += 2) {
                addPixel(image, x + d, y, Rgb{half, half, half});
                addPixel(image, x, y + d, Rgb{half, half, half});
            }
        }
    }
}

// How much of a one-pixel line at this distance (in 1/One pixels) covers the pixel, 0..One.
int lineCoverage(int64_t distance) {
    return distance >= One ? 0 : One - static_cast<int>(distance);
}

// Distance from value to the nearest multiple of spacing.
int64_t toNearestMultiple(int64_t value, int64_t spacing) {
    int64_t rest = value % spacing;
    if (rest < 0) rest += spacing;
    return rest < spacing - rest ? rest : spacing - rest;
}

void paintGrid(RgbImage& image) {
    constexpr int64_t Depth = 65536;        // world depth of the first floor row, fixed point
    constexpr int64_t DepthSpacing = 242;   // lines about 12 rows apart at the bottom edge
    constexpr int64_t LateralSpacing = 320; // lines about 70 pixels apart at the bottom edge
    constexpr int HazeRows = 10;
    constexpr int FadeRows = 24; // the grid sinks into black before the picture ends
    const Rgb haze = Sky[std::size(Sky) - 1].colour;
    for (int y = Horizon; y < TitleHeight; ++y) {
        const int64_t r = y - Horizon + 1;
        const int64_t z = Depth / r;
        // One unit of depth spans r * r / Depth rows here; one unit across spans r / One pixels.
        const int horizontal = lineCoverage(toNearestMultiple(z, DepthSpacing) * r * r * One / Depth);
        int strength = static_cast<int>(r) * One / (TitleHeight - Horizon);
        if (TitleHeight - y < FadeRows) strength = strength * (TitleHeight - y) / FadeRows;
        const int hazeLeft = y - Horizon < HazeRows ? (HazeRows - (y - Horizon)) * One / HazeRows : 0;
        for (int x = 0; x < TitleWidth; ++x) {
            const int64_t across = static_cast<int64_t>(x - VanishingX) * One / r;
            const int vertical = lineCoverage(toNearestMultiple(across, LateralSpacing) * r);
            const int cover = vertical > horizontal ? vertical : horizontal;
            const Rgb line = mixRgb(Rgb{}, GridColour, cover * strength / One);
            pixelAt(image, x, y) = mixRgb(line, haze, hazeLeft);
        }
    }
}

void paintLetters(RgbImage& image) {
    const Mask mask = letterMask();
    const std::vector<int> distance = chamferDistances(mask);
    constexpr int Bevel = 5 * ChamferStep;
    constexpr int Outline = 2 * ChamferStep;
    constexpr int ShadowX = 6, ShadowY = 5;
    auto height = [&](int x, int y) {
        if (!maskAt(mask, x, y)) return 0;
        const int d = distance[static_cast<std::size_t>(y * TitleWidth + x)];
        return d < Bevel ? d : Bevel;
    };
    // Drop shadow first, so the outline and the letters lie over it.
    for (int y = 0; y < TitleHeight; ++y) {
        for (int x = 0; x < TitleWidth; ++x) {
            if (maskAt(mask, x - ShadowX, y - ShadowY)) {
                Rgb& p = pixelAt(image, x, y);
                p = mixRgb(p, Rgb{}, One * 3 / 4);
            }
        }
    }
    for (int y = 0; y < TitleHeight; ++y) {
        for (int x = 0; x < TitleWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * TitleWidth + x);
            if (!mask.set[i]) {
                if (distance[i] <= Outline) pixelAt(image, x, y) = OutlineColour;
                continue;
            }
            const int v = (y - LetterTop) * One / LetterHeight;
            Rgb c = rampColour(Chrome, v);
            // Light from the upper left: faces rising towards it brighten, the others darken.
            const int slope = (height(x + 1, y) - height(x - 1, y)) + (height(x, y + 1) - height(x, y - 1));
            if (slope > 0)
                c = mixRgb(c, Rgb{255, 255, 255},
                           slope * One / (4 * ChamferStep) > One ? One : slope * One / (4 * ChamferStep));
            if (slope < 0)
                c = mixRgb(c, Rgb{20, 10, 50},
                           -slope * One / (3 * ChamferStep) > One * 3 / 4 ? One * 3 / 4
                                                                          : -slope * One / (3 * ChamferStep));
            pixelAt(image, x, y) = c;
        }
    }
}

void paintTagline(RgbImage& image) {
    const std::string tagline = "a release intro";
    constexpr int Spacing = 2;
    constexpr int Top = 136;
    const int left = (TitleWidth - textWidth(tagline, Spacing)) / 2;
    drawOutlinedText(image, tagline, left, Top, Spacing, [](int row) {
        return mixRgb(Rgb{255, 230, 255}, Rgb{190, 140, 255}, row * One / 9);
    });
}

// Ordered dithering before the components lose their three low bits, so the gradients do not band.
void ditherTo555(RgbImage& image) {
    constexpr int Bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            Rgb& p = pixelAt(image, x, y);
            const int add = Bayer[y % 4][x % 4] / 2; // below one step of eight, so black stays black
            auto step = [add](uint8_t v) { return static_cast<uint8_t>(clampChannel(v + add) & 0xF8); };
            p = Rgb{step(p.r), step(p.g), step(p.b)};
        }
    }
}

} // namespace

RgbImage renderTitlePicture() {
    RgbImage image = makeImage(TitleWidth, TitleHeight);
    paintSky(image);
    paintGrid(image);
    paintLetters(image);
    paintTagline(image);
    ditherTo555(image);
    return image;
}
