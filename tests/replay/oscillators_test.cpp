/*
 * Checks vibrato, tremolo, tremor and auto-vibrato on bare channels whose phases, depths and
 * speeds are set by hand. Vibrato computes its offset and moves its phase in two separate calls,
 * while tremolo and auto-vibrato do both in one. Vibrato replaces periodDelta and auto-vibrato
 * adds to it, so within a tick auto-vibrato has to come second. The expected numbers are integer
 * results, with shifts and dropped fractions included.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/replay/oscillators.h"

namespace {

constexpr uint8_t WaveSine = 0, WaveRamp = 1, WaveSquare = 2, WaveAltSquare = 3;

// Phases run from -32 to 31 and the sign picks the half cycle: positive phases lower the period,
// negative ones raise it.
struct VibratoCase {
    uint8_t waveform;
    int8_t phase;
    uint8_t depth;
    int32_t periodDelta;
};

class Vibrato : public testing::TestWithParam<VibratoCase> {};

TEST_P(Vibrato, PeriodDeltaFromPhaseAndDepth) {
    MusicChannel channel{};
    channel.waveControl = GetParam().waveform;
    channel.vibPos = GetParam().phase;
    channel.vibDepth = GetParam().depth;
    channel.periodDelta = 999; // replaced, not added to
    applyVibrato(channel);
    EXPECT_EQ(channel.periodDelta, GetParam().periodDelta);
    EXPECT_EQ(channel.vibPos, GetParam().phase);
    EXPECT_EQ(channel.updateFlags, UpdateFrequency);
}

// The offset is (wave x depth >> 7) x 4. A full sine or square is 255, so depth 15 gives 3825 >> 7
// = 29, times 4 is 116. The ramp is 80 at phase 10 but 79 at -10, so at depth 8 the two sides
// differ: -20 against 16. Waveform 3 acts as a square here, unlike in tremolo.
INSTANTIATE_TEST_SUITE_P(
    Oscillators, Vibrato,
    testing::Values(VibratoCase{WaveSine, 16, 15, -116}, VibratoCase{WaveSine, -16, 15, 116},
                    VibratoCase{WaveSine, 8, 15, -84}, // sine 181
                    VibratoCase{WaveSine, 0, 15, 0}, VibratoCase{WaveRamp, 10, 8, -(80 * 8 >> 7) * 4},
                    VibratoCase{WaveRamp, -10, 8, (79 * 8 >> 7) * 4}, VibratoCase{WaveSquare, 3, 15, -116},
                    VibratoCase{WaveAltSquare, -3, 15, 116}));

// 28 + 5 = 33 lies past 31 and comes back 64 lower, at -31.
TEST(Oscillators, VibratoPhaseWrapsInto32Steps) {
    MusicChannel channel{};
    channel.vibPos = 28;
    channel.vibSpeed = 5;
    advanceVibrato(channel);
    EXPECT_EQ(channel.vibPos, -31);
    channel.vibSpeed = 15;
    advanceVibrato(channel);
    EXPECT_EQ(channel.vibPos, -16);
}

struct TremoloCase {
    uint8_t waveControl;
    int8_t phase;
    int32_t volume;
    int32_t volumeDelta;
};

class Tremolo : public testing::TestWithParam<TremoloCase> {};

TEST_P(Tremolo, VolumeDeltaStaysInsideTheVolumeRange) {
    MusicChannel channel{};
    channel.waveControl = GetParam().waveControl;
    channel.tremPos = GetParam().phase;
    channel.tremDepth = 15;
    channel.tremSpeed = 4;
    channel.volume = GetParam().volume;
    applyTremolo(channel);
    EXPECT_EQ(channel.volumeDelta, GetParam().volumeDelta);
    // The call also advances the phase by the speed of 4: 30 becomes 34 and wraps to 34 - 64 =
    // -30.
    EXPECT_EQ(channel.tremPos,
              static_cast<int8_t>(GetParam().phase + 4 > 31 ? GetParam().phase - 60 : GetParam().phase + 4));
    EXPECT_EQ(channel.updateFlags, UpdateVolume);
}

// At depth 15 a full wave gives 59 before limiting. From volume 60 that would reach 119, so the
// delta shrinks to 4; from 80 it turns negative, since 64 - 80 = -16. The ramp at phase 30 is 240,
// and 240 x 15 >> 6 = 56.
INSTANTIATE_TEST_SUITE_P(Oscillators, Tremolo,
                         testing::Values(TremoloCase{WaveSquare << 4, 5, 60, 4},     // limited at 64
                                         TremoloCase{WaveSquare << 4, 5, 5, 59},     // 15 x 255 >> 6
                                         TremoloCase{WaveSquare << 4, -5, 20, -20},  // floor at 0
                                         TremoloCase{WaveSquare << 4, 5, 80, -16},   // pulled down to 64
                                         TremoloCase{WaveAltSquare << 4, 16, 5, 59}, // waveform 3 is a sine
                                         TremoloCase{WaveAltSquare << 4, 0, 20, 0},
                                         TremoloCase{WaveRamp << 4, 30, 0, 56}));

TEST(Oscillators, TremorSoundsXPlusOneTicksAndMutesYPlusOne) {
    MusicChannel channel{};
    channel.volume = 40;
    // The fields hold the digits plus one: x = 1 sounds for 2 ticks, y = 2 mutes for 3. Muting
    // works through the delta, which takes away the whole volume of 40.
    channel.tremorOnTicks = 2; // T12
    channel.tremorOffTicks = 3;
    std::vector<int32_t> deltas;
    for (int tick = 0; tick < 10; ++tick) {
        channel.volumeDelta = 0;
        applyTremor(channel);
        deltas.push_back(channel.volumeDelta);
    }
    EXPECT_EQ(deltas, (std::vector<int32_t>{0, 0, -40, -40, -40, 0, 0, -40, -40, -40}));
}

// A channel that never had a Txy plays T00: one tick on, one tick off.
TEST(Oscillators, TremorWithZeroTimesAlternatesEveryTick) {
    MusicChannel channel{};
    channel.volume = 40;
    std::vector<int32_t> deltas;
    for (int tick = 0; tick < 4; ++tick) {
        channel.volumeDelta = 0;
        applyTremor(channel);
        deltas.push_back(channel.volumeDelta);
    }
    EXPECT_EQ(deltas, (std::vector<int32_t>{0, -40, 0, -40}));
}

// Phase and sweep position carry on from tick to tick in one channel; the delta is cleared because
// the call adds to it. The flag is expected even on ticks whose delta is 0.
std::vector<int32_t> autoVibratoDeltas(const Instrument& instrument, int ticks) {
    MusicChannel channel{};
    std::vector<int32_t> deltas;
    for (int tick = 0; tick < ticks; ++tick) {
        channel.periodDelta = 0;
        channel.updateFlags = 0;
        applyAutoVibrato(channel, instrument);
        EXPECT_EQ(channel.updateFlags, UpdateFrequency);
        deltas.push_back(channel.periodDelta);
    }
    return deltas;
}

// Full depth is 64 x 16 >> 6 = 16, and the sweep of 4 grants n quarters of it on tick n: 0, 4, 8,
// 12, then 16 from there on.
TEST(AutoVibrato, SweepFadesTheDepthIn) {
    Instrument instrument{};
    instrument.vibratoType = 1; // square: +64 for the first half cycle
    instrument.vibratoDepth = 16;
    instrument.vibratoSweep = 4;
    instrument.vibratoRate = 1;
    EXPECT_EQ(autoVibratoDeltas(instrument, 6), (std::vector<int32_t>{0, 4, 8, 12, 16, 16}));
}

// With a rate of 0 the phase stays at 128, so only the sweep changes the delta. On tick 2, -1024 x
// 2 / 3 = -682, and the shift rounds that down to -11.
TEST(AutoVibrato, SweepDividesTruncatingAndTheDeltaShiftsArithmetically) {
    Instrument instrument{};
    instrument.vibratoType = 1; // square: -64 from phase 128 on
    instrument.vibratoDepth = 16;
    instrument.vibratoSweep = 3;
    MusicChannel channel{};
    channel.autoVibPos = 128;
    std::vector<int32_t> deltas;
    for (int tick = 0; tick < 5; ++tick) {
        channel.periodDelta = 0;
        applyAutoVibrato(channel, instrument);
        deltas.push_back(channel.periodDelta);
    }
    // -1024 x 1 / 3 = -341, and -341 >> 6 = -6 (a division would give -5).
    EXPECT_EQ(deltas, (std::vector<int32_t>{0, -6, -11, -16, -16}));
}

// The neighbours of phase 128 show where the ramps jump: type 2 falls to -64 at 127 and stands at
// 64 on 128, while type 3 climbs to 64 on 128 and drops to -64 only on 129.
TEST(AutoVibrato, Waveforms) {
    struct Case {
        uint8_t type;
        std::vector<int32_t> atPhases0To255Step64Then127_128_129;
    };
    // Depth 64 makes the delta equal the waveform value.
    const Case cases[] = {
        {0, {0, 63, 0, -63, 1, 0, -1}},     {1, {64, 64, -64, -64, 64, -64, -64}},
        {2, {0, -32, 64, 32, -64, 64, 63}}, {3, {0, 32, 64, -32, 63, 64, -64}},
        {4, {0, 0, 0, 0, 0, 0, 0}}, // no waveform of its own: no vibrato
        {200, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> seen;
        for (int32_t phase : {0, 64, 128, 192, 127, 128, 129}) {
            // The sweep is left at 0, which means no fade-in: the first call already works at full
            // depth.
            Instrument instrument{};
            instrument.vibratoType = c.type;
            instrument.vibratoDepth = 64;
            MusicChannel channel{};
            channel.autoVibPos = phase;
            applyAutoVibrato(channel, instrument);
            seen.push_back(channel.periodDelta);
        }
        EXPECT_EQ(seen, c.atPhases0To255Step64Then127_128_129) << "type " << int(c.type);
    }
}

// Phase 200 lies in the square's second half, so -64 x 8 >> 6 = -8 joins the -20 already there.
// 200 + 100 = 300 wraps to 44.
TEST(AutoVibrato, PhaseWrapsAt256AndAddsToTheTicksDelta) {
    Instrument instrument{};
    instrument.vibratoType = 1;
    instrument.vibratoDepth = 8;
    instrument.vibratoRate = 100;
    MusicChannel channel{};
    channel.autoVibPos = 200;
    channel.periodDelta = -20;
    applyAutoVibrato(channel, instrument);
    EXPECT_EQ(channel.periodDelta, -20 - 8);
    EXPECT_EQ(channel.autoVibPos, 44);
    channel.autoVibPos = 156; // exactly 256 wraps to 0
    applyAutoVibrato(channel, instrument);
    EXPECT_EQ(channel.autoVibPos, 0);
}

// The sines come from tables; at every phase they hold what the expressions themselves give.
TEST(Oscillators, SineWavesMatchTheirExpressionsAtEveryPhase) {
    for (int32_t phase = -32; phase < 32; ++phase) {
        MusicChannel channel{};
        channel.vibPos = static_cast<int8_t>(phase);
        channel.vibDepth = 32; // the delta is then the wave in steps of 4
        applyVibrato(channel);
        // Depth 32 turns (wave x 32 >> 7) x 4 into the wave with its two lowest bits cleared,
        // hence the mask: 255 at phase 16 becomes 252.
        const int32_t wave = static_cast<int32_t>(std::fabs(std::sin(2 * phase * 0.049087375)) * 256.0) & ~3;
        EXPECT_EQ(channel.periodDelta, phase >= 0 ? -wave : wave) << "vibrato phase " << phase;
    }
    Instrument instrument{};
    instrument.vibratoDepth = 64; // the delta is then the wave
    for (int32_t phase = 0; phase < 256; ++phase) {
        MusicChannel channel{};
        channel.autoVibPos = phase;
        applyAutoVibrato(channel, instrument);
        // The angle is multiplied in float and widened only afterwards; working in double
        // throughout could move a value across a whole number before the cast drops the fraction.
        EXPECT_EQ(channel.periodDelta,
                  static_cast<int32_t>(std::sin(static_cast<double>(phase * 0.0245436877f)) * 64))
            << "auto-vibrato phase " << phase;
    }
}

} // namespace
