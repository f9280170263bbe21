// How much of a release intro's logo the smoke leaves to be seen, measured on the intro's own frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t LogoCheckFrames = 300;
inline constexpr int LogoMostlyLostPercent = 50; // more of the logo lost than this, and the user is told

struct LogoVisibility {
    int64_t logoPixels; // the logo's coloured pixels on screen, added up over the frames
    int64_t lostPixels; // of those, the ones the screen shows as the smoke alone would show it
};

// Steps the intro's scene headless for frames frames, as the capture does, once without the logo and once
// with it, and compares each frame's logo corner in both: a coloured logo pixel is lost where no component
// on screen lies more than a quarter of full scale from what the smoke alone gives there. logoBmp, when not
// empty, is drawn as the logo instead of the embedded one.
// False when no back buffer can be had or the logo does not decode.
bool measureLogoVisibility(int32_t frames, const std::vector<uint8_t>& logoBmp, LogoVisibility& result);
// The share of the logo lost, in whole percent (truncated); 0 for a logo without coloured pixels.
int lostPercent(const LogoVisibility& visibility);
// The one warning when the logo is mostly lost, else empty.
std::string logoWarning(const LogoVisibility& visibility, int32_t frames);
