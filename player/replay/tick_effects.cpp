// The effect column on the later ticks of a row: slides, oscillators, arpeggio, retriggers and delays.
#include <algorithm>
#include <cstdint>

#include "player/replay/effect_helpers.h"
#include "player/replay/effects.h"
#include "player/replay/envelope.h"
#include "player/replay/oscillators.h"
#include "player/replay/pitch.h"
#include "player/replay/volume_column.h"

namespace {

constexpr int32_t ArpeggioSteps = 3; // base note, +x, +y

// Multi-retrig volume change by mode: v x multiplier / divisor + addend (truncating), then clamped.
struct RetrigVolumeChange {
    int8_t multiplier;
    int8_t divisor;
    int8_t addend;
};
constexpr RetrigVolumeChange RetrigVolumeChanges[16] = {
    {1, 1, 0}, {1, 1, -1}, {1, 1, -2}, {1, 1, -4}, {1, 1, -8}, {1, 1, -16}, {2, 3, 0}, {1, 2, 0},
    {1, 1, 0}, {1, 1, 1},  {1, 1, 2},  {1, 1, 4},  {1, 1, 8},  {1, 1, 16},  {3, 2, 0}, {2, 1, 0},
};

void slideVolume(MusicChannel& channel) {
    channel.volume = nibbleSlide(channel.volume, channel.volumeSlideMemory, MaxVolume);
    channel.updateFlags |= UpdateVolume;
}

void vibrato(MusicChannel& channel) {
    applyVibrato(channel);
    advanceVibrato(channel);
}

void tonePorta(MusicChannel& channel) {
    channel.periodDelta = 0;
    stepTonePorta(channel);
}

void slidePeriod(MusicChannel& channel, int32_t change) {
    channel.period += change;
    channel.periodDelta = 0;
    channel.updateFlags |= UpdateFrequency;
}

void arpeggio(const Module& song, MusicChannel& channel, uint8_t param, const Sample& sample, int32_t tick) {
    if (param == 0) return;
    const int32_t step = tick % ArpeggioSteps;
    const int32_t semitones = step == 1 ? highNibble(param) : step == 2 ? lowNibble(param) : 0;
    if (song.flags & LinearFrequencyFlag) {
        channel.periodDelta = PeriodsPerSemitone * semitones;
    } else {
        channel.periodDelta = amigaPeriod(channel.realNote + semitones, sample.finetune) -
                              amigaPeriod(channel.realNote, sample.finetune);
    }
    channel.updateFlags |= UpdateFrequency;
}

void multiRetrig(MusicChannel& channel, int32_t tick) {
    if (channel.retrigInterval == 0 || tick % channel.retrigInterval != 0) return;
    channel.updateFlags |= StartVoice;
    if (channel.retrigVolumeMode == 0) return;
    const RetrigVolumeChange& change = RetrigVolumeChanges[channel.retrigVolumeMode & 0x0F];
    const int32_t volume = channel.volume * change.multiplier / change.divisor + change.addend;
    channel.volume = std::clamp(volume, 0, MaxVolume);
    channel.updateFlags |= UpdateVolume;
}

// EDy: the held-back note starts on tick y; every other later tick keeps the row's changes from the voice.
void noteDelay(MusicChannel& channel, const PatternCell& cell, Sample& sample, int32_t tick) {
    if (tick != lowNibble(cell.effectParam)) {
        channel.updateFlags &= ~HeldBackUpdates;
        return;
    }
    triggerInstrument(channel, sample);
    channel.period = channel.notePeriod;
    channel.updateFlags |= UpdateFrequency;
    if (cell.volumeColumn != 0) applyVolumeColumn(channel, cell.volumeColumn);
    channel.updateFlags |= StartVoice;
}

void applyExtendedTickEffect(MusicChannel& channel, const PatternCell& cell, Sample& sample, int32_t tick) {
    const uint8_t y = lowNibble(cell.effectParam);
    switch (highNibble(cell.effectParam)) {
    case 0x9: // E9y retrigger, envelopes keep running
        if (y != 0 && tick % y == 0) channel.updateFlags |= StartVoice | UpdateFrequency | UpdateVolume;
        break;
    case 0xC: // ECy note cut
        if (tick == y) {
            channel.volume = 0;
            channel.updateFlags |= UpdateVolume;
        }
        break;
    case 0xD: // EDy note delay
        noteDelay(channel, cell, sample, tick);
        break;
    default: // the other E-effects act at the row tick only
        break;
    }
}

} // namespace

void applyTickEffect(Module& song, MusicChannel& channel, const PatternCell& cell, const Instrument&,
                     Sample& sample) {
    const int32_t tick = song.currentTick;
    switch (cell.effect) {
    case 0x0: // 0xy arpeggio
        arpeggio(song, channel, cell.effectParam, sample, tick);
        break;
    case 0x1: // 1xx porta up, not above the highest pitch
        slidePeriod(channel, -PortaStep * channel.portaUpMemory);
        channel.period = std::max(channel.period, MinSlidePeriod);
        break;
    case 0x2: // 2xx porta down, without a floor in pitch
        slidePeriod(channel, PortaStep * channel.portaDownMemory);
        break;
    case EffectTonePorta: // 3xx tone portamento
        tonePorta(channel);
        break;
    case 0x4: // 4xy vibrato
        vibrato(channel);
        break;
    case EffectTonePortaVolumeSlide: // 5xy tone portamento + volume slide
        tonePorta(channel);
        slideVolume(channel);
        break;
    case 0x6: // 6xy vibrato + volume slide
        vibrato(channel);
        slideVolume(channel);
        break;
    case EffectTremolo: // 7xy tremolo, which moves its own phase
        applyTremolo(channel);
        break;
    case 0xA: // Axy volume slide
        slideVolume(channel);
        break;
    case EffectExtended: // Exy extended effects
        applyExtendedTickEffect(channel, cell, sample, tick);
        break;
    case 17: // Hxy global volume slide; voices follow at their next volume update
        song.globalVolume = nibbleSlide(song.globalVolume, song.globalVolumeSlideMemory, MaxVolume);
        break;
    case 25: // Pxy panning slide
        channel.panning = nibbleSlide(channel.panning, channel.panningSlideMemory, MaxPanning);
        channel.updateFlags |= UpdatePanning;
        break;
    case 27: // Rxy multi retrig
        multiRetrig(channel, tick);
        break;
    case 29: // Txy tremor
        applyTremor(channel);
        break;
    default: // 8, 9, B, C, D, F, G, K, L, X and the numbers without a meaning: row tick only
        break;
    }
}
