#include "assets/generator/logo_art.h"
#include "assets/generator/font_text.h"
#include "assets/generator/integer_math.h"

namespace {

constexpr int One = 256;
constexpr int EmblemSize = 19; // ring drawn inside the first 19 x 19 pixels
constexpr int RingOuter = 18;  // radii in half pixels
constexpr int RingInner = 11;

constexpr Rgb Violet{150, 70, 255};
constexpr Rgb Orange{255, 150, 60};
constexpr Rgb White{255, 255, 255};

void paintEmblem(RgbImage& image) {
    constexpr int Top = 1, Left = 0;
    for (int y = 0; y < EmblemSize; ++y) {
        for (int x = 0; x < EmblemSize; ++x) {
            const int dx = 2 * x + 1 - EmblemSize, dy = 2 * y + 1 - EmblemSize;
            const int r = static_cast<int>(integerSqrt(static_cast<uint64_t>(dx * dx + dy * dy)));
            // The ring, plus the tail of the "q" leaving it towards the lower right.
            const bool ring = r >= RingInner && r <= RingOuter;
            const bool tail = x >= 11 && y >= 11 && (x - y <= 1 && y - x <= 1);
            if (!ring && !tail) continue;
            Rgb c = mixRgb(Violet, Orange, (x + y) * One / (2 * EmblemSize));
            if (r >= RingOuter - 2 && dy < 0) c = mixRgb(c, White, One / 2); // lit upper rim
            pixelAt(image, Left + x, Top + y) = c;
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
