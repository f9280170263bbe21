#include "tools/common/duration_text.h"
#include "player/replay/mix_rate.h"

#include <cstdio>

#include "player/replay/song_duration.h"

std::string durationText(int64_t frames) {
    return lengthText(frames) +
           (frames >= MaxSongDurationFrames ? " (or longer: counting stops at 30 minutes)" : "");
}

std::string lengthText(int64_t frames) {
    const int64_t ms = frames * 1000 / DefaultMixRate;
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}
