#include "assets/generator/logo_art.h"
#include "assets/generator/font_text.h"
#include "assets/generator/integer_math.h"

namespace {

constexpr int One = 256;
constexpr int EmblemSize = 19; // ring drawn inside the first 19 x 19 pixels
constexpr int RingOuter = 18;  // radii in half pixels
constexpr int RingInner = 11;
constexpr int TailFrom = 7, TailTo = 23, TailHalfWidth = 3; // the "q" tail across the ring, half pixels

constexpr Rgb Violet{150, 70, 255};
constexpr Rgb Orange{255, 150, 60};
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
            Rgb c = mixRgb(Violet, Orange, gradient * One / GradientSteps);
            if (y < EmblemSize / 3) c = mixRgb(c, White, One / 3); // light on the upper rim
            pixelAt(image, x, Top + y) = mixRgb(Rgb{}, c, coverage * One / CoverageSteps);
        }
    }
}

} // namespace

RgbImage renderLogo() {
    RgbImage image = makeImage(LogoWidth, LogoHeight);
    paintEmblem(image);
    constexpr int TextLeft = 23, TextTop = 3, Spacing = 1;
    drawOutlinedText(image, "quarn", TextLeft, TextTop, Spacing, [](int row) {
        return row < 4 ? mixRgb(Rgb{190, 210, 255}, White, row * One / 4)
                       : mixRgb(White, Orange, (row - 4) * One / 5);
    });
    // An underline that fades out to the right.
    const int lineWidth = textWidth("quarn", Spacing);
    for (int x = 0; x < lineWidth; ++x) {
        pixelAt(image, TextLeft + x, TextTop + 12) = mixRgb(Violet, Rgb{}, x * One / lineWidth);
        pixelAt(image, TextLeft + x, TextTop + 13) =
            mixRgb(mixRgb(Violet, Rgb{}, One / 2), Rgb{}, x * One / lineWidth);
    }
    return image;
}
