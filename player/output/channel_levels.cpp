/*
 * Estimates a meter level per channel from the sample data the voices have just passed over, not
 * from the mixed output. Each channel takes the louder of its two voice slots, scaled by the
 * output gain and capped at full level. It looks behind the current positions, so it belongs after
 * the mixing of those frames.
 */
#include "player/output/channel_levels.h"

#include <algorithm>
#include <cmath>

#include "player/output/mix_voice.h"
#include "player/output/mixer_loops.h"
#include "player/output/playback_controls.h"

namespace {

constexpr int32_t LevelProbes = 32; // points read across the stretch a voice passed over
constexpr double FullScale = 32768.0;
constexpr double FrameFraction = static_cast<double>(uint64_t{1} << mixer_loops::FractionBits);

double slotLevel(const MixVoice& voice, int32_t frames) {
    const Sample* sample = voice.sample;
    if (!sample || !sample->data || sample->length == 0) return 0.0;
    // The current volumes carry extra fraction bits, shifted off here; counting them keeps a voice
    // audible on the meter while its set volumes are already 0.
    const int32_t gain = std::max({voice.leftVolume, voice.rightVolume, voice.currentLeft >> AppliedStepBits,
                                   voice.currentRight >> AppliedStepBits});
    if (gain <= 0) return 0.0;
    const double step = voice.increment + voice.incrementFraction / FrameFraction;
    const double last = static_cast<double>(sample->length) - 1.0;
    // A step of 1.5 over 884 frames passes 1326 points; the cap keeps a looping voice within one
    // sample length.
    const double span = std::min(static_cast<double>(frames) * step, last);
    // A position at or past the end is pulled back to the last point, so every probe stays inside
    // the data.
    const double position = std::clamp(static_cast<double>(voice.position), 0.0, last);
    // The frames behind the position in the direction it moves.
    const double from = voice.direction == DirectionBackward ? position : std::max(position - span, 0.0);
    const double to = voice.direction == DirectionBackward ? std::min(position + span, last) : position;
    int32_t peak = 0;
    for (int32_t i = 0; i <= LevelProbes; ++i) {
        const auto at = static_cast<uint32_t>(from + (to - from) * i / LevelProbes);
        // Widened before abs, so -32768 gives 32768.
        peak = std::max(peak, std::abs(static_cast<int32_t>(sample->data[at])));
    }
    return peak * (gain / FullGain);
}

} // namespace

void measureChannelLevels(const SongPlayer& player, int32_t channelCount, int32_t frames, uint8_t* levels) {
    const double gain = player.controls.gain.load(std::memory_order_relaxed);
    const MixVoice* voices = player.tables.voices;
    // Beyond this bound a channel's index would run into the second slots; further levels are left
    // unwritten.
    for (int32_t c = 0; c < std::min(channelCount, TwinSlotDistance); ++c) {
        const double peak =
            std::max(slotLevel(voices[c], frames), slotLevel(voices[c + TwinSlotDistance], frames));
        levels[c] = static_cast<uint8_t>(
            std::min(std::lround(peak * gain / FullScale * FullLevel), static_cast<long>(FullLevel)));
    }
}
