#include "player/replay/pitch.h"

#include <algorithm>
#include <cmath>

#include "player/replay/effect_helpers.h"

namespace {

constexpr int32_t LinearPeriodBase = 7680; // period of note 0 on the linear table
constexpr double AmigaPeriodScale = 13.375;
constexpr float SemitoneExponent = 1.0f / 12.0f; // kept single precision: the table depends on its rounding
constexpr int32_t AmigaTopNote = 132;            // the note whose exponent is 0
constexpr int32_t FinetuneSteps = 128;           // finetune units per semitone

constexpr int32_t HighestTableNote = 119; // the last real note of the period tables

int32_t amigaTablePeriod(int32_t k) {
    return static_cast<int32_t>(AmigaPeriodScale * std::pow(2.0, k * static_cast<double>(SemitoneExponent)));
}

} // namespace

int32_t linearPeriod(int32_t realNote, int8_t finetune) {
    return LinearPeriodBase - PeriodsPerSemitone * realNote - finetune / 2;
}

int32_t amigaPeriod(int32_t note, int8_t finetune) {
    const int32_t base = amigaTablePeriod(AmigaTopNote - note);
    int32_t distance = 0;
    if (finetune < 0 && note != 0) {
        distance = (base - amigaTablePeriod(AmigaTopNote + 1 - note)) * -finetune;
    } else {
        distance = (base - amigaTablePeriod(AmigaTopNote - 1 - note)) * finetune;
    }
    return base + distance / -FinetuneSteps;
}

namespace {

int32_t tablePeriod(bool linear, int32_t realNote, int8_t finetune) {
    return linear ? linearPeriod(realNote, finetune) : amigaPeriod(realNote, finetune);
}

// The real note whose period lies nearest (the lower note on a tie); periods fall as notes rise.
int32_t nearestNote(bool linear, int32_t period, int8_t finetune) {
    int32_t low = 0;
    int32_t high = HighestTableNote;
    while (low < high) {
        const int32_t mid = (low + high) / 2;
        if (tablePeriod(linear, mid, finetune) > period) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    // low is the first note at or above the period's pitch; its neighbour below may be nearer.
    if (low > 0 &&
        tablePeriod(linear, low - 1, finetune) - period <= period - tablePeriod(linear, low, finetune))
        return low - 1;
    return low;
}

} // namespace

int32_t semitonePeriod(const Module& song, int32_t period, int8_t finetune, int32_t semitones) {
    const bool linear = (song.flags & LinearFrequencyFlag) != 0;
    const int32_t note = std::min(nearestNote(linear, period, finetune) + semitones, HighestTableNote);
    return tablePeriod(linear, note, finetune);
}

int32_t deltaToSound(const Module& song, int32_t period, int32_t sounding) {
    if ((song.flags & LinearFrequencyFlag) != 0) return period - sounding;
    return sounding - period;
}

void aimTonePorta(MusicChannel& channel, int32_t target) {
    channel.portaTarget = target;
    if (target == channel.period) {
        channel.portaDirection = PortaNone;
    } else {
        channel.portaDirection = target > channel.period ? PortaRaisesPeriod : PortaLowersPeriod;
    }
}

// The slide keeps the direction it was aimed in: a period that another effect moved past the target is
// brought straight back to it.
void stepTonePorta(MusicChannel& channel) {
    channel.updateFlags |= UpdateFrequency;
    if (channel.portaDirection == PortaNone) return;
    const int32_t step = PortaStep * channel.portaSpeed;
    if (channel.portaDirection == PortaLowersPeriod) {
        channel.period = periodAfterSlide(channel.period, -step);
        if (channel.period > channel.portaTarget) return;
    } else {
        channel.period = periodAfterSlide(channel.period, step);
        if (channel.period < channel.portaTarget) return;
    }
    channel.period = channel.portaTarget;
    channel.portaDirection = PortaRaisesPeriod;
}
