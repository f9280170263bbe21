#include "player/replay/oscillators.h"

#include <algorithm>
#include <cmath>

#include "player/replay/effect_helpers.h"

namespace {

constexpr double VibratoPhaseStep = 0.049087375; // half of 2 pi / 64: |sin| covers a half cycle per 32 steps
constexpr double WaveScale = 256.0;
constexpr int32_t SquareWave = 255;
constexpr int32_t RampStep = 8;
constexpr int32_t PhaseCycle = 64; // vibrato and tremolo phases run -32..31
constexpr int32_t PhaseHalf = 32;

constexpr uint8_t WaveSine = 0;
constexpr uint8_t WaveRamp = 1;
constexpr uint8_t WaveSquare = 2;
constexpr uint8_t WaveBits = 3;
constexpr int32_t VibratoDepthShift = 5;
constexpr int32_t VibratoGrain = ~3; // the vibrato moves the period in steps of 4
constexpr int32_t TremoloDepthShift = 6;

constexpr uint8_t AutoVibratoSine = 0;
constexpr uint8_t AutoVibratoSquare = 1;
constexpr uint8_t AutoVibratoRampDown = 2;
constexpr uint8_t AutoVibratoRampUp = 3;

constexpr float AutoVibratoPhaseStep = 0.0245436877f; // 2 pi / 256, single precision
constexpr int32_t AutoVibratoAmplitude = 64;
constexpr int32_t AutoVibratoCycle = 256;
constexpr int32_t AutoVibratoHalf = 128;
constexpr int32_t AutoVibratoShift = 6;

constexpr int32_t Int8Values = 256;
constexpr int32_t Int8Offset = 128;

int32_t sineWaveOf(int8_t phase) {
    return static_cast<int32_t>(std::fabs(std::sin(2 * phase * VibratoPhaseStep)) * WaveScale);
}

int32_t autoVibratoSineOf(int32_t phase) {
    return static_cast<int32_t>(std::sin(static_cast<double>(phase * AutoVibratoPhaseStep)) *
                                AutoVibratoAmplitude);
}

// The waves at every phase, from the same expressions once: the same values without a sin call per tick.
struct WaveTables {
    int32_t sine[Int8Values];     // by phase + 128
    int32_t autoSine[Int8Values]; // by auto-vibrato phase 0..255
};

const WaveTables& waveTables() {
    static const WaveTables tables = [] {
        WaveTables t{};
        for (int32_t i = 0; i < Int8Values; ++i) {
            t.sine[i] = sineWaveOf(static_cast<int8_t>(i - Int8Offset));
            t.autoSine[i] = autoVibratoSineOf(i);
        }
        return t;
    }();
    return tables;
}

int32_t sineWave(int8_t phase) {
    return waveTables().sine[phase + Int8Offset];
}

// Phases outside one cycle (a hand-made record) take the expression itself.
int32_t autoVibratoSine(int32_t phase) {
    return phase >= 0 && phase < AutoVibratoCycle ? waveTables().autoSine[phase] : autoVibratoSineOf(phase);
}

int32_t rampWave(int8_t phase) {
    return phase >= 0 ? RampStep * phase : -RampStep * phase - 1;
}

// Keeps a phase in -32..31 after a step forward.
int8_t wrappedPhase(int32_t phase) {
    return static_cast<int8_t>(((phase + PhaseHalf) & (PhaseCycle - 1)) - PhaseHalf);
}

// The instrument's auto-vibrato waveform at phase 0..255; a type with no defined waveform gives none.
int32_t autoVibratoWave(uint8_t type, int32_t phase) {
    switch (type) {
    case AutoVibratoSine: return autoVibratoSine(phase);
    case AutoVibratoSquare: return phase < AutoVibratoHalf ? AutoVibratoAmplitude : -AutoVibratoAmplitude;
    case AutoVibratoRampDown: return (AutoVibratoHalf - (phase + AutoVibratoHalf) % AutoVibratoCycle) >> 1;
    case AutoVibratoRampUp: return (AutoVibratoHalf - (3 * AutoVibratoHalf - phase) % AutoVibratoCycle) >> 1;
    default: return 0;
    }
}

// A channel that never had a Txy counts as T00: one tick on, one tick off.
uint8_t tremorPhaseTicks(uint8_t ticks) {
    return std::max<uint8_t>(ticks, 1);
}

} // namespace

void applyVibrato(MusicChannel& channel) {
    int32_t wave = SquareWave;
    switch (channel.waveControl & WaveBits) {
    case WaveSine: wave = sineWave(channel.vibPos); break;
    case WaveRamp: wave = rampWave(channel.vibPos); break;
    default: break;
    }
    const int32_t amount = ((wave * channel.vibDepth) >> VibratoDepthShift) & VibratoGrain;
    channel.periodDelta = channel.vibPos >= 0 ? -amount : amount;
    channel.updateFlags |= UpdateFrequency;
}

void advanceVibrato(MusicChannel& channel) {
    channel.vibPos = wrappedPhase(channel.vibPos + channel.vibSpeed);
}

// The tremolo's ramp rises through its whole cycle; whether it is turned over follows the vibrato's phase,
// not its own.
int32_t tremoloRampWave(int8_t tremPos, int8_t vibPos) {
    const int32_t rising = RampStep * (tremPos & (PhaseHalf - 1));
    return vibPos >= 0 ? rising : SquareWave - rising;
}

void applyTremolo(MusicChannel& channel) {
    int32_t wave = 0;
    switch (highNibble(channel.waveControl) & WaveBits) {
    case WaveRamp: wave = tremoloRampWave(channel.tremPos, channel.vibPos); break;
    case WaveSquare: wave = SquareWave; break;
    default: wave = sineWave(channel.tremPos); break;
    }
    int32_t delta = (channel.tremDepth * wave) >> TremoloDepthShift;
    if (channel.tremPos >= 0) {
        if (channel.volume + delta > MaxVolume) delta = MaxVolume - channel.volume;
    } else {
        if (channel.volume - delta < 0) delta = channel.volume;
        delta = -delta;
    }
    channel.volumeDelta = delta;
    channel.tremorSilenced = 0; // the tremolo sets the level heard
    channel.tremPos = wrappedPhase(channel.tremPos + channel.tremSpeed);
    channel.updateFlags |= UpdateVolume;
}

void applyTremor(MusicChannel& channel) {
    if (channel.tremorCounter == 0) {
        channel.tremorSounding = channel.tremorSounding == 0;
        channel.tremorCounter =
            tremorPhaseTicks(channel.tremorSounding != 0 ? channel.tremorOnTicks : channel.tremorOffTicks);
    }
    --channel.tremorCounter;
    channel.tremorSilenced = channel.tremorSounding == 0;
    holdTremorSilence(channel);
    channel.updateFlags |= UpdateVolume;
}

void applyAutoVibrato(MusicChannel& channel, const Instrument& instrument) {
    int32_t amount = instrument.vibratoDepth * autoVibratoWave(instrument.vibratoType, channel.autoVibPos);
    if (instrument.vibratoSweep != 0) amount = channel.autoVibSweepPos * amount / instrument.vibratoSweep;
    channel.periodDelta += amount >> AutoVibratoShift;
    if (channel.autoVibSweepPos < instrument.vibratoSweep) ++channel.autoVibSweepPos;
    channel.autoVibPos += instrument.vibratoRate;
    if (channel.autoVibPos >= AutoVibratoCycle) channel.autoVibPos -= AutoVibratoCycle;
    channel.updateFlags |= UpdateFrequency;
}
