#include "tools/quarn-xm/song_time.h"

#include <cstdio>

#include "player/loading/mix_rate.h"

std::string clockText(int64_t frames) {
    if (frames < 0) return "  -:--.-";
    const int64_t tenths = frames * 10 / mixRate;
    char text[32];
    std::snprintf(text, sizeof text, "%3lld:%02lld.%lld", static_cast<long long>(tenths / 600),
                  static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10));
    return text;
}
