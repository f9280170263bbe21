#include "assets/generator/logo_art.h"
#include "assets/generator/font_text.h"
#include "assets/generator/integer_math.h"
#include "assets/generator/pixel_font.h"

namespace {

constexpr int One = 256;
constexpr int EmblemSize = 19; // ring drawn inside the first 19 x 19 pixels
constexpr int RingOuter = 18;  // radii in half pixels
constexpr int RingInner = 11;
constexpr int TailFrom = 7, TailTo = 23, TailHalfWidth = 3; // the "q" tail across the ring, half pixels

// The smoke drawn over the logo is added light, violet to white: it saturates red and blue first. Every
// lit colour here keeps green at or near full, so the mark still stands out where red and blue are gone.
constexpr Rgb Mint{90, 255, 210};
constexpr Rgb Gold{255, 236, 110};
constexpr Rgb White{255, 255, 255};

// The ring and tail of a "q", anti-aliased by sampling each pixel on a 4 x 4 grid. Coverage and the
// colour gradient are kept to a few steps, so the logo stays within its 256-colour palette.
void paintEmblem(RgbImage& image) {
    constexpr int Top = 1;
    constexpr int Sub = 4;
    constexpr int CoverageSteps = 4, GradientSteps = 8;
    constexpr int Centre = EmblemSize * Sub; // in 1/(2 * Sub) pixels, like the sample positions below
    for (int y = 0; y < EmblemSize; ++y) {
        for (int x = 0; x < EmblemSize; ++x) {
            int covered = 0;
            for (int sy = 0; sy < Sub; ++sy) {
                for (int sx = 0; sx < Sub; ++sx) {
                    const int px = (x * Sub + sx) * 2 + 1 - Centre, py = (y * Sub + sy) * 2 + 1 - Centre;
                    const int r = static_cast<int>(integerSqrt(static_cast<uint64_t>(px * px + py * py)));
                    const bool ring = r >= RingInner * Sub && r <= RingOuter * Sub;
                    // The tail: a band along the diagonal, from inside the ring out to the lower right.
                    // Diagonal coordinates scaled by sqrt(2): 181 / 128 ~ 1.414.
                    const int along = (px + py) * 128 / 181, across = (px - py) * 128 / 181;
                    const bool tail = along > TailFrom * Sub && along < TailTo * Sub &&
                                      across > -TailHalfWidth * Sub && across < TailHalfWidth * Sub;
                    covered += ring || tail;
                }
            }
            if (covered == 0) continue;
            const int coverage = (covered * CoverageSteps + Sub * Sub / 2) / (Sub * Sub);
            if (coverage == 0) continue;
            const int gradient = (x + y) * GradientSteps / (2 * EmblemSize);
            Rgb c = mixRgb(Mint, Gold, gradient * One / GradientSteps);
            if (y < EmblemSize / 3) c = mixRgb(c, White, One / 3); // light on the upper rim
            pixelAt(image, x, Top + y) = mixRgb(Rgb{}, c, coverage * One / CoverageSteps);
        }
    }
}

} // namespace

RgbImage renderLogo() {
    RgbImage image = makeImage(LogoWidth, LogoHeight);
    paintEmblem(image);
    // The name in tall letters, the font stretched to twice its height: the most ink the corner can hold.
    constexpr int TextLeft = 22, TextTop = 0, Spacing = 2;
    constexpr TextScale Tall{1, 2};
    constexpr int InkRows = (FontRows - 1) * Tall.down;
    drawOutlinedText(image, "quarn", TextLeft, TextTop, Spacing, Tall, 1, [](int row) {
        return row < InkRows / 2 ? White : mixRgb(White, Gold, (row - InkRows / 2) * One * 2 / InkRows);
    });
    return image;
}
