#include "assets/music/instruments.h"

#include "assets/music/synth.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Playback rates a sample is designed for, reached at note C-4 through its relative note.
constexpr int32_t BaseRate = 8363; // C-4 with relative note 0
constexpr int32_t OctaveUpRate = 2 * BaseRate;
constexpr int8_t SameOctave = 0;
constexpr int8_t OctaveUp = 12;
// A single cycle of 64 frames at 8363 Hz is C-3; a relative note of +12 makes a cell's C-4 sound C-4.
constexpr int8_t CycleOf64 = 12;
constexpr int8_t CycleOf128 = 24;
constexpr int32_t SamplePeak = 120; // 8-bit peak, leaving the rounding a little headroom
constexpr int FadeFrames = 48;      // fade at the end of a one-shot, so it never ends on a step
// Cymbals and shakers are stored two octaves up (33 452 Hz at C-4): their noise then reaches the top of
// the audible band instead of stopping at 8 kHz.
constexpr int8_t TwoOctavesUp = 24;

// Places across the stereo field (0 left, 128 centre, 255 right). Kick, bass and lead stay central, and
// their volumes leave headroom: the square-root pan law gives a centred voice about 3 dB on each side.
// The same law leaks more of a placed voice into the far side, so the places sit well out.
constexpr uint8_t Centre = XmCentrePanning;
constexpr uint8_t NearLeft = 80;
constexpr uint8_t NearRight = 176;
constexpr uint8_t Left = 26;
constexpr uint8_t Right = 230;
// Panning envelope levels: 32 is the channel's own panning; at the centre each step moves it by 4.
constexpr uint16_t EnvelopeCentre = 32;

// exp(-1 / frames) in 16.16, close enough as 1 - 1/frames: the level falls to 1/e over `frames`.
int32_t decayOver(int32_t frames) {
    return UnitQ16 - UnitQ16 / frames;
}

struct Decay {
    int64_t level = UnitQ16;
    int32_t factor;
};
int32_t advance(Decay& decay) {
    const int32_t level = static_cast<int32_t>(decay.level);
    decay.level = (decay.level * decay.factor) >> 16;
    return level;
}

void fadeTail(Wave& wave) {
    const int n = std::min<int>(FadeFrames, static_cast<int>(wave.size()));
    for (int i = 0; i < n; ++i) {
        int32_t& frame = wave[wave.size() - static_cast<size_t>(n) + static_cast<size_t>(i)];
        frame = static_cast<int32_t>(int64_t{frame} * (n - 1 - i) / n);
    }
}

struct SampleShape {
    const char* name;
    int8_t relativeNote;
    uint8_t volume;
    uint8_t loopType = XmNoLoop;
    uint32_t loopStart = 0; // used with a loop; the loop runs to the end of the frames
};

XmSample makeSample(const SampleShape& shape, const Wave& wave) {
    XmSample sample;
    sample.name = shape.name;
    sample.frames = toEightBit(wave, SamplePeak);
    sample.relativeNote = shape.relativeNote;
    sample.volume = shape.volume;
    sample.loopType = shape.loopType;
    if (shape.loopType != XmNoLoop) {
        sample.loopStart = shape.loopStart;
        sample.loopLength = static_cast<uint32_t>(sample.frames.size()) - shape.loopStart;
    }
    return sample;
}

XmEnvelope envelope(std::vector<XmEnvelope::Point> points, int sustain = -1, int loopStart = -1,
                    int loopEnd = -1) {
    XmEnvelope result;
    result.points = std::move(points);
    result.sustainPoint = sustain;
    result.loopStart = loopStart;
    result.loopEnd = loopEnd;
    return result;
}

XmInstrument instrument(const char* name, XmSample sample, XmEnvelope volume, uint16_t fadeout) {
    XmInstrument result;
    result.name = name;
    result.sample = std::move(sample);
    result.volume = std::move(volume);
    result.fadeout = fadeout;
    return result;
}

// The instrument's place in the stereo field, and optionally its movement there.
XmInstrument placed(XmInstrument instrument, uint8_t panning, XmEnvelope movement = {}) {
    instrument.sample.panning = panning;
    instrument.panning = std::move(movement);
    return instrument;
}

struct AutoVibrato {
    uint8_t sweep = 0; // ticks to fade in after a trigger
    uint8_t depth = 0;
    uint8_t rate = 0;
};

void setAutoVibrato(XmInstrument& instrument, const AutoVibrato& vibrato) {
    instrument.vibratoType = 0; // sine
    instrument.vibratoSweep = vibrato.sweep;
    instrument.vibratoDepth = vibrato.depth;
    instrument.vibratoRate = vibrato.rate;
}

// Cycles of `length` frames, cycle k built from the harmonic amplitudes that `harmonics(k)` gives:
// a timbre that changes from cycle to cycle yet joins seamlessly at every cycle boundary.
Wave morphingCycles(int length, int cycles, const std::function<std::vector<int32_t>(int)>& harmonics) {
    Wave wave;
    for (int k = 0; k < cycles; ++k) append(wave, additiveCycle(length, harmonics(k)));
    return wave;
}

// Saw-like spectrum (1/h) darkened by `rolloff` (16.16) per harmonic.
std::vector<int32_t> sawSpectrum(int count, int32_t rolloff) {
    std::vector<int32_t> amplitudes;
    int32_t weight = UnitQ16;
    for (int h = 1; h <= count; ++h) {
        amplitudes.push_back(scaleQ16(1000 / h, weight));
        weight = scaleQ16(weight, rolloff);
    }
    return amplitudes;
}

// Pulse of `widthPermille` duty: harmonic h has sin(pi h w) / h, darkened by `rolloff` per harmonic.
std::vector<int32_t> pulseSpectrum(int count, int widthPermille, int32_t rolloff) {
    std::vector<int32_t> amplitudes;
    int32_t weight = UnitQ16;
    for (int h = 1; h <= count; ++h) {
        const uint32_t phase =
            static_cast<uint32_t>(PhaseTurn / 2000 * static_cast<uint64_t>(h * widthPermille));
        amplitudes.push_back(
            scaleQ16(static_cast<int32_t>(int64_t{sine(phase)} * 1000 / FullScale / h), weight));
        weight = scaleQ16(weight, rolloff);
    }
    return amplitudes;
}

// Noise with its lows removed (frame minus its own low-pass) and its highs tamed by a second low-pass.
// With `closedTop` each frame is also averaged with the one before: a zero at the sample's own Nyquist
// frequency, which the one-pole filter alone barely touches.
struct ColouredNoise {
    Noise noise;
    Lowpass low;
    Lowpass high;
    bool closedTop = false;
    int32_t previous = 0;
};
int32_t nextColoured(ColouredNoise& source) {
    const int32_t raw = nextNoise(source.noise);
    const int32_t coloured = filter(source.high, raw - filter(source.low, raw));
    if (!source.closedTop) return coloured;
    const int32_t averaged = (coloured + source.previous) / 2;
    source.previous = coloured;
    return averaged;
}

XmInstrument kick() {
    constexpr int Frames = 820;
    Wave wave;
    Noise click{0x9E3779B9u};
    Decay sweep{UnitQ16, decayOver(220)};
    Decay body{UnitQ16, decayOver(500)};
    uint32_t phase = 0;
    for (int i = 0; i < Frames; ++i) {
        const int64_t hertzQ8 = 44 * 256 + ((int64_t{130 * 256} * advance(sweep)) >> 16);
        phase += phaseStep(hertzQ8, BaseRate);
        int32_t frame = scaleQ16(sine(phase), advance(body));
        if (i < 24) frame += nextNoise(click) * (24 - i) / 72;
        wave.push_back(frame);
    }
    fadeTail(wave);
    return instrument("kick", makeSample({"kick", SameOctave, 44}, wave), {}, 0);
}

// A one-shot attack followed by a short loop of the same noise at the level it reached, shaped by the
// instrument's volume envelope: a long decay for few bytes.
Wave noiseHitWithTail(ColouredNoise source, int attackFrames, int tailFrames, int32_t decayFrames,
                      const std::function<int32_t(int)>& tone) {
    Wave wave;
    Decay level{UnitQ16, decayOver(decayFrames)};
    for (int i = 0; i < attackFrames; ++i)
        wave.push_back(scaleQ16(nextColoured(source), advance(level)) + tone(i));
    const int32_t held = advance(level);
    for (int i = 0; i < tailFrames; ++i) wave.push_back(scaleQ16(nextColoured(source), held));
    return wave;
}

XmInstrument snare() {
    constexpr int Attack = 560;
    ColouredNoise source{{0x2545F491u}, {0, 9000}, {0, 56000}};
    uint32_t phase = 0;
    Decay body{UnitQ16, decayOver(700)};
    const Wave wave = noiseHitWithTail(source, Attack, 256, 1400, [&](int) {
        phase += phaseStep(190 * 256, OctaveUpRate);
        return scaleQ16(sine(phase), advance(body)) / 2;
    });
    return placed(instrument("snare", makeSample({"snare", OctaveUp, 54, XmForwardLoop, Attack}, wave),
                             envelope({{0, 64}, {2, 56}, {5, 22}, {9, 6}, {12, 0}}), 0),
                  NearLeft);
}

XmInstrument clap() {
    constexpr int Attack = 420;
    ColouredNoise source{{0x6C8E9CF5u}, {0, 14000}, {0, 50000}};
    Wave wave = noiseHitWithTail(source, Attack, 192, 900, [](int) { return 0; });
    // Three quick hand claps before the tail: gaps cut into the first 40 ms.
    for (int i = 0; i < 300; ++i)
        if ((i % 100) > 70) wave[static_cast<size_t>(i)] /= 6;
    return placed(instrument("clap", makeSample({"clap", OctaveUp, 50, XmForwardLoop, Attack}, wave),
                             envelope({{0, 64}, {3, 40}, {6, 12}, {9, 0}}), 0),
                  NearRight);
}

// The cymbals' noise: lows cut hard and the top closed towards 16 kHz, so it stays a sheen rather than a
// hiss and leaves little for the mixer's interpolation to mirror above it.
constexpr bool ClosedTop = true;

XmInstrument closedHat() {
    ColouredNoise source{{0x7F4A7C15u}, {0, 40000}, {0, 60000}, ClosedTop};
    Wave wave;
    Decay level{UnitQ16, decayOver(900)};
    for (int i = 0; i < 2000; ++i) wave.push_back(scaleQ16(nextColoured(source), advance(level)));
    fadeTail(wave);
    return placed(instrument("closed hat", makeSample({"closed hat", TwoOctavesUp, 64}, wave), {}, 0), Right);
}

XmInstrument openHat() {
    constexpr int Attack = 320;
    ColouredNoise source{{0x1B873593u}, {0, 36000}, {0, 60000}, ClosedTop};
    const Wave wave = noiseHitWithTail(source, Attack, 768, 1800, [](int) { return 0; });
    return placed(instrument("open hat",
                             makeSample({"open hat", TwoOctavesUp, 52, XmForwardLoop, Attack}, wave),
                             envelope({{0, 64}, {4, 44}, {10, 18}, {18, 0}}), 4095),
                  Left);
}

XmInstrument crash() {
    constexpr int Attack = 254;
    ColouredNoise source{{0xCC9E2D51u}, {0, 26000}, {0, 60000}, ClosedTop};
    const Wave wave = noiseHitWithTail(source, Attack, 1408, 4800, [](int) { return 0; });
    // It blooms on the left and drifts across as it rings.
    return placed(instrument("crash", makeSample({"crash", TwoOctavesUp, 40, XmForwardLoop, Attack}, wave),
                             envelope({{0, 64}, {8, 44}, {24, 22}, {48, 8}, {72, 0}}), 0),
                  Centre, envelope({{0, EnvelopeCentre - 20}, {72, EnvelopeCentre + 18}}));
}

XmInstrument tom() {
    Wave wave;
    Decay sweep{UnitQ16, decayOver(600)};
    Decay body{UnitQ16, decayOver(300)};
    uint32_t phase = 0;
    for (int i = 0; i < 576; ++i) {
        const int64_t hertzQ8 = 120 * 256 + ((int64_t{70 * 256} * advance(sweep)) >> 16);
        phase += phaseStep(hertzQ8, BaseRate);
        wave.push_back(scaleQ16(sine(phase), advance(body)));
    }
    fadeTail(wave);
    return placed(instrument("tom", makeSample({"tom", SameOctave, 50}, wave), {}, 0), Left);
}

XmInstrument bass() {
    constexpr int Length = 128, Cycles = 5;
    // A plucked saw: bright on the attack, darker each cycle, then its last cycle held as the loop.
    const Wave wave = morphingCycles(Length, Cycles, [](int k) { return sawSpectrum(28, 60000 - 4200 * k); });
    XmInstrument result =
        instrument("bass", makeSample({"bass", CycleOf128, 26, XmForwardLoop, Length * (Cycles - 1)}, wave),
                   envelope({{0, 64}, {3, 54}, {10, 44}, {30, 36}}, 3), 3000);
    return result;
}

// A voice whose whole sample is one looped cycle: tone from the harmonics, shape from the envelope.
XmInstrument singleCycle(const char* name, int length, int8_t relativeNote, uint8_t volume,
                         const std::vector<int32_t>& harmonics, XmEnvelope shape, uint16_t fadeout,
                         const AutoVibrato& vibrato = {}) {
    XmInstrument result = instrument(
        name, makeSample({name, relativeNote, volume, XmForwardLoop, 0}, additiveCycle(length, harmonics)),
        std::move(shape), fadeout);
    setAutoVibrato(result, vibrato);
    return result;
}

XmInstrument subBass() {
    return singleCycle("sub bass", 64, CycleOf64, 26, {1000, 140, 40},
                       envelope({{0, 0}, {2, 64}, {16, 48}}, 2), 1200);
}

XmInstrument pluck() {
    constexpr int Length = 64, Cycles = 6;
    const Wave wave =
        morphingCycles(Length, Cycles, [](int k) { return pulseSpectrum(28, 380, 64000 - 1200 * k); });
    return instrument("pluck",
                      makeSample({"pluck", CycleOf64, 44, XmForwardLoop, Length * (Cycles - 1)}, wave),
                      envelope({{0, 64}, {2, 44}, {8, 22}, {20, 8}, {32, 0}}), 2000);
}

XmInstrument pad() {
    constexpr int Length = 64, Cycles = 8;
    // Pulse width swept across the loop and played back and forth: the classic slow PWM shimmer, with
    // enough upper harmonics to sparkle.
    const Wave wave =
        morphingCycles(Length, Cycles, [](int k) { return pulseSpectrum(28, 180 + 40 * k, 63000); });
    XmInstrument result =
        instrument("pad", makeSample({"pad", CycleOf64, 46, XmPingPongLoop, 0}, wave),
                   envelope({{0, 0}, {16, 40}, {40, 52}, {80, 44}, {120, 52}}, -1, 2, 4), 500);
    setAutoVibrato(result, {40, 3, 5});
    // Each chord sweeps from the left to the right within its bar, and on while it holds.
    return placed(result, Centre,
                  envelope({{0, EnvelopeCentre},
                            {24, EnvelopeCentre - 30},
                            {72, EnvelopeCentre + 30},
                            {120, EnvelopeCentre - 30}},
                           -1, 1, 3));
}

XmInstrument lead() {
    constexpr int Length = 64, Attack = 2, Sustain = 6;
    Wave wave = morphingCycles(Length, Attack, [](int k) { return sawSpectrum(28, 60000 - 2000 * k); });
    append(wave, morphingCycles(Length, Sustain, [](int k) {
               std::vector<int32_t> mix = pulseSpectrum(24, 250 + 30 * k, 63500);
               const std::vector<int32_t> edge = sawSpectrum(24, 63500);
               for (size_t h = 0; h < mix.size(); ++h) mix[h] = (mix[h] + 2 * edge[h]) / 3;
               return mix;
           }));
    XmInstrument result =
        instrument("lead", makeSample({"lead", CycleOf64, 34, XmPingPongLoop, Length * Attack}, wave),
                   envelope({{0, 44}, {2, 64}, {10, 52}, {40, 46}}, 2), 1400);
    setAutoVibrato(result, {48, 5, 9}); // held notes start to sing after a beat
    return result;
}

XmInstrument flute() {
    return placed(singleCycle("flute", 64, CycleOf64, 38, {1000, 260, 110, 40, 16},
                              envelope({{0, 0}, {4, 60}, {10, 52}}, 2), 900, {32, 4, 7}),
                  NearLeft);
}

XmInstrument bell() {
    constexpr int Length = 128, Cycles = 4;
    // Partials 2, 5, 7 and 11 of a 128-frame cycle: the fundamental is harmonic 2 (so the pitch is
    // that of a 64-frame cycle) and the others stand at 2.5, 3.5 and 5.5 times it, a struck metal.
    const Wave wave = morphingCycles(Length, Cycles, [](int k) {
        std::vector<int32_t> amplitudes(11, 0);
        amplitudes[1] = 1000;
        amplitudes[4] = 520 - 110 * k;
        amplitudes[6] = 380 - 90 * k;
        amplitudes[10] = 240 - 60 * k;
        return amplitudes;
    });
    return placed(instrument("bell",
                             makeSample({"bell", CycleOf64, 42, XmForwardLoop, Length * (Cycles - 1)}, wave),
                             envelope({{0, 64}, {6, 40}, {24, 20}, {60, 6}, {90, 0}}), 600),
                  Right);
}

XmInstrument choir() {
    // An "ah": harmonics near 700 Hz and 1.2 kHz lifted when the note sits around A-3.
    // It sways against the pad's sweep: right first, then left.
    return placed(singleCycle("choir", 128, CycleOf128, 40, {500, 600, 1000, 700, 520, 600, 300, 120, 60, 30},
                              envelope({{0, 0}, {20, 50}, {40, 44}}, 2), 400, {20, 4, 6}),
                  Centre,
                  envelope({{0, EnvelopeCentre},
                            {24, EnvelopeCentre + 30},
                            {72, EnvelopeCentre - 30},
                            {120, EnvelopeCentre + 30}},
                           -1, 1, 3));
}

XmInstrument stab() {
    constexpr int Length = 128, Cycles = 4;
    // Root and fifth in one cycle (harmonics 2 and 3 of 128 frames): fits minor and major chords alike.
    const Wave wave = morphingCycles(Length, Cycles, [](int k) {
        std::vector<int32_t> amplitudes(24, 0);
        const std::vector<int32_t> saw = sawSpectrum(12, 56000 - 5000 * k);
        for (int h = 1; h <= 12; ++h) {
            if (2 * h <= 24) amplitudes[static_cast<size_t>(2 * h - 1)] += saw[static_cast<size_t>(h - 1)];
            if (3 * h <= 24)
                amplitudes[static_cast<size_t>(3 * h - 1)] += saw[static_cast<size_t>(h - 1)] * 3 / 4;
        }
        return amplitudes;
    });
    return placed(instrument("stab",
                             makeSample({"stab", CycleOf64, 46, XmForwardLoop, Length * (Cycles - 1)}, wave),
                             envelope({{0, 64}, {3, 40}, {10, 18}, {18, 0}}), 0),
                  NearRight);
}

XmInstrument riser() {
    ColouredNoise source{{0x85EBCA6Bu}, {0, 12000}, {0, 24000}};
    Wave wave;
    for (int i = 0; i < 256; ++i) wave.push_back(nextColoured(source));
    // It rises from the left across to the right over its bar.
    return placed(instrument("riser", makeSample({"riser", SameOctave, 28, XmForwardLoop, 0}, wave),
                             envelope({{0, 0}, {8, 64}}, 1), 1600),
                  Centre, envelope({{0, EnvelopeCentre - 30}, {96, EnvelopeCentre + 30}}));
}

XmInstrument shaker() {
    constexpr int Rise = 80; // a soft start: the grains pile up before they die away
    ColouredNoise source{{0xE6546B64u}, {0, 46000}, {0, 60000}, ClosedTop};
    Wave wave;
    Decay level{UnitQ16, decayOver(280)};
    for (int i = 0; i < 488; ++i) {
        const int32_t rise = std::min(i, Rise);
        wave.push_back(scaleQ16(nextColoured(source), advance(level)) * rise / Rise);
    }
    fadeTail(wave);
    return placed(instrument("shaker", makeSample({"shaker", TwoOctavesUp, 48}, wave), {}, 0), Left);
}

} // namespace

std::vector<XmInstrument> tuneInstruments() {
    return {kick(),  snare(), clap(), closedHat(), openHat(), crash(), tom(),  bass(),  subBass(),
            pluck(), pad(),   lead(), flute(),     bell(),    choir(), stab(), riser(), shaker()};
}
