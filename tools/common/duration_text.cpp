/*
 * Formats a frame count as minutes, seconds and milliseconds, adding a note at the duration cap.
 */
#include "tools/common/duration_text.h"

#include <cstdio>

#include "player/replay/song_duration.h"

std::string durationText(int64_t frames, int32_t rate) {
    return lengthText(frames, rate) +
           (frames >= maxSongDurationFrames(rate) ? " (or longer: counting stops at 30 minutes)" : "");
}

std::string lengthText(int64_t frames, int32_t rate) {
    // Multiplying first keeps the milliseconds, rounded down: 66150 frames at 44100 give 1500,
    // "0:01.500". The rate must not be 0.
    const int64_t ms = frames * 1000 / rate;
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}
