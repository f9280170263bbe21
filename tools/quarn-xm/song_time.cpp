/*
 * Converts between song positions and text: frames to a fixed-width clock, and typed times such as
 * 1:02:03.5 to seconds.
 */
#include "tools/quarn-xm/song_time.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <vector>

#include "player/replay/mix_rate.h"

std::string clockText(int64_t frames, int32_t rate) {
    if (frames < 0) return "  -:--.-";
    // Multiplied before dividing to keep the tenths, which are cut, not rounded: 169344 frames at
    // 44100 give 38, shown as 0:03.8.
    const int64_t tenths = frames * 10 / rate;
    char text[32];
    std::snprintf(text, sizeof text, "%3lld:%02lld.%lld", static_cast<long long>(tenths / 600),
                  static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10));
    return text;
}

namespace {
constexpr double SecondsPerMinute = 60.0;
constexpr int MaxTimeParts = 3; // hours, minutes, seconds

// A plain unsigned decimal: digits with at most one point, nothing else.
bool plainDecimal(const std::string& text, bool pointAllowed, double& value) {
    int digits = 0, points = 0;
    // Checked before strtod, which would also take signs, exponents, hex and leading spaces.
    for (char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && pointAllowed)
            ++points;
        else
            return false;
    }
    if (digits == 0 || points > 1) return false;
    value = std::strtod(text.c_str(), nullptr);
    // A very long run of digits overflows to infinity and is refused here.
    return std::isfinite(value);
}
} // namespace

bool parseSongTime(const std::string& text, double& seconds) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t colon; (colon = text.find(':', from)) != std::string::npos; from = colon + 1)
        parts.push_back(text.substr(from, colon - from));
    parts.push_back(text.substr(from));
    if (parts.size() > MaxTimeParts) return false;
    double total = 0.0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        double value = 0.0;
        // An empty part, as in 1::2, fails here, and so does a point before the last part.
        if (!plainDecimal(parts[i], last, value)) return false;
        // The first part may be large: 90:00 is 5400 seconds, but 1:75 is refused.
        if (i > 0 && value >= SecondsPerMinute) return false;
        // For 1:02:03.5 the total goes 1, 62, 3723.5.
        total = total * SecondsPerMinute + value;
    }
    seconds = total;
    return true;
}
