#include "assets/generator/title_art.h"
#include "assets/generator/colour_ramp.h"
#include "assets/generator/distance_field.h"
#include "assets/generator/font_text.h"
#include "assets/generator/pixel_font.h"
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

constexpr int One = 256; // fixed-point 1.0 for colour mixing
constexpr int Horizon = 112;
constexpr int VanishingX = TitleWidth / 2;

// Big letters on a grid of square cells: '#' full, '.' empty, and the digits 7, 9, 1, 3 a half cell
// cut along the diagonal, keeping the corner they sit at on a numeric keypad. Rows of one letter have
// the same length.
constexpr int LetterRows = 10;
constexpr int CellSize = 11;
constexpr int LetterGap = 14;
constexpr int LetterTop = 9;
constexpr int LetterHeight = LetterRows * CellSize;
constexpr int Slant = 40; // pixels moved right per One rows up, for a forward lean

struct BigLetter {
    const char* rows[LetterRows];
};

// clang-format off
constexpr BigLetter TitleLetters[] = {
    {{"3######1.", "########.", "##....##.", "##....##.", "##....##.", "##....##.", "##.9#1##.", "##..9###.", "########.", "9#######1"}},
    {{"##....##", "##....##", "##....##", "##....##", "##....##", "##....##", "##....##", "##....##", "########", "9######7"}},
    {{"3######1", "########", "##....##", "##....##", "########", "########", "##....##", "##....##", "##....##", "##....##"}},
    {{"#######1", "########", "##....##", "##....##", "########", "#######7", "##.9#1..", "##..9#1.", "##...9#1", "##....##"}},
    {{"#1....##", "##1...##", "###1..##", "##9#1.##", "##.9#1##", "##..9###", "##...9##", "##....##", "##....##", "##....##"}},
};
// clang-format on

int letterWidth(const BigLetter& letter) {
    return static_cast<int>(std::strlen(letter.rows[0])) * CellSize;
}

constexpr int SubSteps = 4; // sub-samples per pixel across and down, for smooth slanted edges
constexpr int Samples = SubSteps * SubSteps;
constexpr int Half = 2 * SubSteps; // sample positions in half sub-steps, so they sit at sub-pixel centres

// Whether a point of a cell lies in its ink; u, v in 1/Half pixels from the cell's corner.
bool cellInk(char cell, int u, int v) {
    constexpr int size = CellSize * Half;
    switch (cell) {
    case '#': return true;
    case '7': return u + v < size;
    case '9': return u >= v;
    case '1': return u <= v;
    case '3': return u + v >= size;
    default: return false;
    }
}

// How many of each pixel's samples fall in the name's letters, 0..Samples.
std::vector<int> letterCoverage() {
    std::vector<int> coverage(TitleWidth * TitleHeight, 0);
    constexpr int MaxLean = LetterHeight * Slant / One + 1;
    int totalWidth = MaxLean - LetterGap;
    for (const BigLetter& letter : TitleLetters) totalWidth += letterWidth(letter) + LetterGap;
    int left = (TitleWidth - totalWidth) / 2;
    constexpr int CellSpan = CellSize * Half;
    for (const BigLetter& letter : TitleLetters) {
        const int width = letterWidth(letter);
        for (int y = 0; y < LetterHeight; ++y) {
            for (int x = 0; x < width + MaxLean; ++x) {
                int covered = 0;
                for (int sy = 0; sy < SubSteps; ++sy) {
                    const int v = y * Half + 2 * sy + 1;
                    // The lean grows from nothing at the baseline towards the top.
                    const int shift = (LetterHeight * Half - v) * Slant / One;
                    for (int sx = 0; sx < SubSteps; ++sx) {
                        const int u = x * Half + 2 * sx + 1 - shift;
                        if (u < 0 || u >= width * Half) continue;
                        covered +=
                            cellInk(letter.rows[v / CellSpan][u / CellSpan], u % CellSpan, v % CellSpan);
                    }
                }
                coverage[static_cast<std::size_t>((LetterTop + y) * TitleWidth + left + x)] = covered;
            }
        }
        left += width + LetterGap;
    }
    return coverage;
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

// How much of a line of the given half width covers a pixel whose centre lies at this distance from the
// line's centre; both in 1/One pixels. The result is 0..One.
int lineCoverage(int64_t distance, int64_t halfWidth) {
    const int64_t cover = halfWidth + One / 2 - distance;
    return cover <= 0 ? 0 : cover >= One ? One : static_cast<int>(cover);
}

// Distance from value to the nearest multiple of spacing.
int64_t toNearestMultiple(int64_t value, int64_t spacing) {
    int64_t rest = value % spacing;
    if (rest < 0) rest += spacing;
    return rest < spacing - rest ? rest : spacing - rest;
}

// A floor of glowing lines running to the horizon. Row r below the horizon shows the floor at depth
// FloorScale / r, so rows of equal depth steps crowd towards the horizon and lines across fan out.
void paintGrid(RgbImage& image) {
    constexpr int64_t FloorScale = 80;           // the row at which depth 1 lies
    constexpr int64_t DepthPhase = One * 6 / 10; // shifts the rows of the lines across
    constexpr int64_t LateralGap = 96;           // pixels between lines running away, at row FloorScale
    constexpr int64_t LinesAcross = 400;         // beyond these the lines lie closer than a pixel
    constexpr int HazeRows = 12;
    constexpr int FadeRows = 26; // the floor sinks into black before the picture ends
    const int floorRows = TitleHeight - Horizon;
    const Rgb haze = Sky[std::size(Sky) - 1].colour;
    for (int y = Horizon; y < TitleHeight; ++y) {
        const int64_t r = y - Horizon + 1;
        // Nearest line across: lines lie at rows FloorScale / (k + phase).
        int64_t nearest = One * TitleHeight;
        for (int64_t k = 0; k < LinesAcross; ++k) {
            const int64_t row = FloorScale * One * One / (k * One + DepthPhase);
            const int64_t d = row > r * One ? row - r * One : r * One - row;
            if (d < nearest) nearest = d;
        }
        const int64_t halfWidth = One / 4 + r * One / 120;
        const int across = lineCoverage(nearest, halfWidth);
        const int glowAcross = lineCoverage(nearest / 3, halfWidth) / 4;
        // Far lines crowd together; they fade out faster than they approach the horizon.
        int strength = One / 8 + static_cast<int>(r * r) * One * 7 / (8 * floorRows * floorRows);
        if (TitleHeight - y < FadeRows) strength = strength * (TitleHeight - y) / FadeRows;
        const int hazeLeft = y - Horizon < HazeRows ? (HazeRows - (y - Horizon)) * One / HazeRows : 0;
        // Lines running away fan out from the vanishing point: their gap grows with r.
        const int64_t spacing = std::max<int64_t>(LateralGap * r * One / FloorScale, One);
        for (int x = 0; x < TitleWidth; ++x) {
            const int64_t d = toNearestMultiple(static_cast<int64_t>(x - VanishingX) * One, spacing);
            const int away = lineCoverage(d, halfWidth);
            const int glowAway = lineCoverage(d / 3, halfWidth) / 4;
            int cover = away > across ? away : across;
            cover += glowAway > glowAcross ? glowAway : glowAcross;
            if (cover > One) cover = One;
            const Rgb line = mixRgb(Rgb{}, GridColour, cover * strength / One);
            pixelAt(image, x, y) = mixRgb(line, haze, hazeLeft);
        }
    }
    // The horizon glows: a bright line fading a few rows up into the sky and down into the floor.
    constexpr Rgb HorizonGlow{255, 120, 220};
    constexpr int GlowAbove = 4, GlowBelow = 3;
    for (int y = Horizon - GlowAbove; y <= Horizon + GlowBelow; ++y) {
        const int away = y < Horizon ? Horizon - y : y - Horizon;
        const int weight = One / (1 + away * away);
        const Rgb add = mixRgb(Rgb{}, HorizonGlow, weight);
        for (int x = 0; x < TitleWidth; ++x) addPixel(image, x, y, add);
    }
}

// The mean of each pixel's (2 * radius + 1)^2 neighbourhood times its size; outside pixels count as 0.
std::vector<int> boxBlur(const std::vector<int>& values, int radius) {
    std::vector<int> rows(values.size(), 0), out(values.size(), 0);
    for (int y = 0; y < TitleHeight; ++y) {
        for (int x = 0; x < TitleWidth; ++x) {
            int sum = 0;
            for (int dx = -radius; dx <= radius; ++dx) {
                if (x + dx >= 0 && x + dx < TitleWidth)
                    sum += values[static_cast<std::size_t>(y * TitleWidth + x + dx)];
            }
            rows[static_cast<std::size_t>(y * TitleWidth + x)] = sum;
        }
    }
    for (int y = 0; y < TitleHeight; ++y) {
        for (int x = 0; x < TitleWidth; ++x) {
            int sum = 0;
            for (int dy = -radius; dy <= radius; ++dy) {
                if (y + dy >= 0 && y + dy < TitleHeight)
                    sum += rows[static_cast<std::size_t>((y + dy) * TitleWidth + x)];
            }
            out[static_cast<std::size_t>(y * TitleWidth + x)] = sum / (2 * radius + 1);
        }
    }
    return out;
}

void paintLetters(RgbImage& image) {
    const std::vector<int> coverage = letterCoverage();
    Mask mask{TitleWidth, TitleHeight, std::vector<bool>(coverage.size())};
    for (std::size_t i = 0; i < coverage.size(); ++i) mask.set[i] = coverage[i] * 2 >= Samples;
    const std::vector<int> distance = chamferDistances(mask);
    constexpr int Outline = 2 * ChamferStep;
    constexpr int BevelRadius = 2;
    constexpr int ShadowX = 6, ShadowY = 5;
    // Bevel heights: the coverage blurred twice, so the light follows slanted edges smoothly.
    const std::vector<int> height = boxBlur(boxBlur(coverage, BevelRadius), BevelRadius);
    auto heightAt = [&height](int x, int y) {
        const bool inside = x >= 0 && y >= 0 && x < TitleWidth && y < TitleHeight;
        return inside ? height[static_cast<std::size_t>(y * TitleWidth + x)] : 0;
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
    // Slope, in blurred height units, of a fully lit face.
    constexpr int FullLight = Samples * (2 * BevelRadius + 1) * (2 * BevelRadius + 1) / 4;
    for (int y = 0; y < TitleHeight; ++y) {
        for (int x = 0; x < TitleWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * TitleWidth + x);
            Rgb& p = pixelAt(image, x, y);
            if (!mask.set[i] && distance[i] <= Outline) p = OutlineColour;
            if (coverage[i] == 0) continue;
            Rgb c = rampColour(Chrome, (y - LetterTop) * One / LetterHeight);
            // Light from the upper left: faces rising towards it brighten, the others darken.
            const int slope =
                (heightAt(x + 1, y) - heightAt(x - 1, y)) + (heightAt(x, y + 1) - heightAt(x, y - 1));
            if (slope > 0) c = mixRgb(c, Rgb{255, 255, 255}, std::min(slope * One / FullLight, One));
            if (slope < 0)
                c = mixRgb(c, Rgb{20, 10, 50}, std::min(-slope * One * 4 / (3 * FullLight), One * 3 / 4));
            p = mixRgb(p, c, coverage[i] * One / Samples);
        }
    }
}

// The tagline in the pixel font doubled: 18 pixels of capitals, with a two-pixel outline and a soft drop
// shadow that lift it off the grid.
void paintTagline(RgbImage& image) {
    const std::string tagline = "a release intro";
    constexpr int Spacing = 2, Scale = 2, Outline = 2;
    constexpr TextScale Doubled{Scale, Scale};
    constexpr int Top = 127;
    constexpr int ShadowOffset = 3;
    constexpr int InkRows = (FontRows - 1) * Scale; // the last font row lies below the baseline
    const int left = (TitleWidth - textWidth(tagline, Spacing) * Scale) / 2;
    RgbImage shadow = makeImage(TitleWidth, TitleHeight);
    drawOutlinedText(shadow, tagline, left + ShadowOffset, Top + ShadowOffset, Spacing, Doubled, Outline,
                     [](int) {
                         return Rgb{255, 255, 255};
                     });
    for (int y = 0; y < TitleHeight; ++y) {
        for (int x = 0; x < TitleWidth; ++x) {
            if (pixelAt(shadow, x, y).r != 0)
                pixelAt(image, x, y) = mixRgb(pixelAt(image, x, y), Rgb{}, One / 2);
        }
    }
    drawOutlinedText(image, tagline, left, Top, Spacing, Doubled, Outline, [](int row) {
        return row < InkRows / 2
                   ? mixRgb(Rgb{255, 255, 255}, Rgb{255, 220, 250}, row * One * 2 / InkRows)
                   : mixRgb(Rgb{255, 220, 250}, Rgb{200, 150, 255}, (row * 2 - InkRows) * One / InkRows);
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
