// How much of a release intro's logo a viewer sees under the smoke, measured on the intro's own frames: its
// own colours, and the contrast its letters have with what surrounds them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t LogoCheckFrames = 300;
// Less kept than these, and the user is told. Under the smoke every logo loses much of its contrast, as the
// smoke lightens its dark parts: Quarn's own keeps about 45% of its colours and 22% of its contrast.
inline constexpr int LogoKeptColourPercent = 25;
inline constexpr int LogoKeptContrastPercent = 12;

struct LogoVisibility {
    int64_t logoPixels;    // the logo's coloured pixels on screen, added up over the frames
    int64_t keptPixels;    // of those, the ones shown near the logo's own colour
    int64_t ownContrast;   // the brightness differences of the logo's neighbouring pixels as painted on black
    int64_t shownContrast; // the same pairs' differences on screen, each at most its painted one
};

// Steps the intro's scene headless for frames frames, as the capture does, and looks at the logo's corner in
// each: a coloured logo pixel is kept where no component on screen lies more than an eighth of full scale
// from the logo's own; the contrast is that of every pair of neighbouring pixels of the logo's box that
// differ in the logo itself (letters against the logo's ground or the background). logoBmp, when not empty,
// is drawn as the logo instead of the embedded one. False when no back buffer can be had or the logo does
// not decode.
bool measureLogoVisibility(int32_t frames, const std::vector<uint8_t>& logoBmp, LogoVisibility& result);
// The share of the logo's pixels that keep their colour, in whole percent (truncated); 100 for a logo
// without coloured pixels.
int keptColourPercent(const LogoVisibility& visibility);
// The share of the logo's contrast the screen keeps, the same way.
int keptContrastPercent(const LogoVisibility& visibility);
// The one warning when the logo's colours or its contrast are mostly lost, with both figures; else empty.
std::string logoWarning(const LogoVisibility& visibility, int32_t frames);
