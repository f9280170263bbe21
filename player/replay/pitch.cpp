#include "player/replay/pitch.h"

#include <cmath>

#include "player/replay/effect_helpers.h"

namespace {

constexpr int32_t LinearPeriodBase = 7680; // period of note 0 on the linear table
constexpr double AmigaPeriodScale = 13.375;
constexpr float SemitoneExponent = 1.0f / 12.0f; // kept single precision: the table depends on its rounding
constexpr int32_t AmigaTopNote = 132;            // the note whose exponent is 0
constexpr int32_t FinetuneSteps = 128;           // finetune units per semitone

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

void stepTonePorta(MusicChannel& channel) {
    const int32_t step = PortaStep * channel.portaSpeed;
    if (channel.period < channel.portaTarget) {
        channel.period += step;
        if (channel.period > channel.portaTarget) channel.period = channel.portaTarget;
    } else if (channel.period > channel.portaTarget) {
        channel.period -= step;
        if (channel.period < channel.portaTarget) channel.period = channel.portaTarget;
    }
    channel.updateFlags |= UpdateFrequency;
}
