/*
 * Drives the envelope code on an Instrument, a MusicChannel and a Sample built by hand, with no
 * song or player around them. For the volume envelope, setPoints fills in the points, then outputs
 * triggers the channel and steps it once per tick until the done flag is set, recording the level
 * each time. What that run leaves in the channel can be checked afterwards. The panning, position,
 * fadeout and trigger tests call their functions directly.
 */
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

#include "player/replay/envelope.h"

namespace {

struct EnvelopeFixture : testing::Test {
    Instrument instrument{};
    MusicChannel channel{};
    Sample sample{};

    // Entries behind the listed points keep what they had. The flags replace the whole byte, so
    // sustain and loop must be passed together with EnvelopeOn.
    void setPoints(std::initializer_list<std::array<uint16_t, 2>> points, uint8_t flags = EnvelopeOn) {
        int i = 0;
        for (auto [tick, value] : points) instrument.volumeEnvelopePoints[i++] = {tick, value};
        instrument.volumePointCount = static_cast<uint8_t>(points.size());
        instrument.volumeEnvelopeFlags = flags;
    }

    // The volume envelope's output after each of count ticks from a trigger.
    std::vector<int32_t> outputs(int count, int keyOffAtTick = -1) {
        // The trigger rewinds the envelope and clears its done flag, so one test can call this
        // twice with changed loop points.
        triggerInstrument(channel, sample);
        std::vector<int32_t> seen;
        for (int tick = 0; tick < count; ++tick) {
            if (tick == keyOffAtTick) channel.keyOff = 1;
            channel.updateFlags = 0;
            // A finished envelope is not stepped, and its last level is recorded again. While it
            // runs, the flag is expected on every step, even when a sustain point holds the level.
            if (channel.volEnvDone == 0) {
                stepEnvelope(channel, volumeEnvelope(instrument), volumeEnvelopeState(channel), UpdateVolume);
                EXPECT_EQ(channel.updateFlags, UpdateVolume);
            }
            seen.push_back(channel.volEnvOutput);
        }
        return seen;
    }
};

// The step per tick is -64 x 65536 / 10 = -419430, fraction dropped. After one tick 4194304 -
// 419430 = 3774874 is left, which is 57.6 levels and reads as 57.
TEST_F(EnvelopeFixture, TwoPointsFallLinearlyInSixteenSixteenSteps) {
    setPoints({{0, 64}, {10, 0}});
    EXPECT_EQ(outputs(13), (std::vector<int32_t>{64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0, 0, 0}));
    EXPECT_EQ(channel.volEnvDone, 1);
    EXPECT_EQ(channel.volEnvStep, -64 * 65536 / 10);
}

// The key goes up on tick 5, which still gives 40; the fall towards 20 shows from tick 6 on, with
// 30 halfway.
TEST_F(EnvelopeFixture, SustainHoldsUntilKeyOff) {
    setPoints({{0, 0}, {2, 40}, {4, 20}}, EnvelopeOn | EnvelopeSustain);
    instrument.volumeSustainPoint = 1;
    EXPECT_EQ(outputs(9, 5), (std::vector<int32_t>{0, 20, 40, 40, 40, 40, 30, 20, 20}));
    EXPECT_EQ(channel.volEnvDone, 1);
}

// Reaching point 2 on tick 4 jumps to point 1 at once, so that tick gives 40 and the loop end's
// own 20 never appears.
TEST_F(EnvelopeFixture, LoopRunsBeforeTheSustainTest) {
    // The loop end is the sustain point too: it loops and never holds.
    setPoints({{0, 0}, {2, 40}, {4, 20}}, EnvelopeOn | EnvelopeSustain | EnvelopeLoop);
    instrument.volumeSustainPoint = 2;
    instrument.volumeLoopStart = 1;
    instrument.volumeLoopEnd = 2;
    EXPECT_EQ(outputs(9), (std::vector<int32_t>{0, 20, 40, 30, 40, 30, 40, 30, 40}));
    EXPECT_EQ(channel.volEnvDone, 0);
}

TEST_F(EnvelopeFixture, LoopAndSustainPointsNeedTheirFlags) {
    setPoints({{0, 0}, {2, 40}, {4, 20}});
    instrument.volumeSustainPoint = 1;
    instrument.volumeLoopStart = 1;
    instrument.volumeLoopEnd = 2;
    EXPECT_EQ(outputs(7), (std::vector<int32_t>{0, 20, 40, 30, 20, 20, 20}));
    EXPECT_EQ(channel.volEnvDone, 1);
}

// The count of 200 is cut to the 12 loaded points. The last of those holds 10, unlike the 64
// before it and the 50 behind it, so ending on 10 shows where the walk stopped.
TEST_F(EnvelopeFixture, PointCountAboveTwelveWalksOnlyTheLoadedPoints) {
    setPoints({{0, 64}});
    for (int i = 1; i < LoadedEnvelopePoints; ++i) instrument.volumeEnvelopePoints[i] = {uint16_t(i), 64};
    instrument.volumeEnvelopePoints[LoadedEnvelopePoints - 1].value = 10;
    instrument.volumeEnvelopePoints[LoadedEnvelopePoints] = {12, 50}; // never loaded
    instrument.volumePointCount = 200;
    const std::vector<int32_t> seen = outputs(14);
    EXPECT_EQ(seen[11], 10);
    EXPECT_EQ(seen[13], 10);
    EXPECT_EQ(channel.volEnvDone, 1);
}

TEST_F(EnvelopeFixture, SustainAndLoopPointsPastTheEnvelopeAreIgnored) {
    setPoints({{0, 64}, {2, 0}}, EnvelopeOn | EnvelopeSustain | EnvelopeLoop);
    instrument.volumeSustainPoint = 5;
    instrument.volumeLoopStart = 0;
    instrument.volumeLoopEnd = 19;
    EXPECT_EQ(outputs(4), (std::vector<int32_t>{64, 32, 0, 0}));
    // Now the loop end is valid and the start is not: one index out of range is enough to drop the
    // loop.
    instrument.volumeLoopEnd = 1;
    instrument.volumeLoopStart = 30;
    EXPECT_EQ(outputs(4), (std::vector<int32_t>{64, 32, 0, 0}));
}

TEST_F(EnvelopeFixture, LevelsAboveTheRangeCountAsItsTop) {
    setPoints({{0, 65535}, {2, 0}, {3, 64}, {1, 64}}); // ticks out of order after the third point
    const std::vector<int32_t> seen = outputs(600);
    EXPECT_EQ(seen[0], 64);
    EXPECT_EQ(seen[1], 32);
    for (int32_t level : seen) {
        EXPECT_GE(level, 0);
        EXPECT_LE(level, 64);
    }
}

// From 32 to 64 over 4 ticks is 8 per tick, and the first step gives the starting level: three
// steps read 32, 40, 48 and leave the tick counter at 3.
TEST_F(EnvelopeFixture, PanningEnvelopeUsesItsOwnFieldsAndFlag) {
    instrument.panningEnvelopePoints[0] = {0, 32};
    instrument.panningEnvelopePoints[1] = {4, 64};
    instrument.panningPointCount = 2;
    instrument.panningEnvelopeFlags = EnvelopeOn;
    triggerInstrument(channel, sample);
    // The trigger raises both update flags; without this the exact comparison at the end would see
    // UpdateVolume too.
    channel.updateFlags = 0;
    for (int tick = 0; tick < 3; ++tick) {
        stepEnvelope(channel, panningEnvelope(instrument), panningEnvelopeState(channel), UpdatePanning);
    }
    EXPECT_EQ(channel.panEnvOutput, 48);
    EXPECT_EQ(channel.panEnvTick, 3);
    EXPECT_EQ(channel.volEnvTick, 0);
    EXPECT_EQ(channel.updateFlags, UpdatePanning);
}

// The point is the index the envelope is moving towards, so past the end it equals the point
// count.
struct PositionCase {
    int32_t tick;
    int32_t point;
    int32_t output;
    uint8_t done;
};

class EnvelopePosition : public testing::TestWithParam<PositionCase> {};

TEST_P(EnvelopePosition, MovesTheVolumeEnvelopeToATick) {
    Instrument instrument{};
    instrument.volumeEnvelopePoints[0] = {0, 64};
    instrument.volumeEnvelopePoints[1] = {10, 0};
    instrument.volumeEnvelopePoints[2] = {20, 32};
    instrument.volumePointCount = 3;
    instrument.volumeEnvelopeFlags = EnvelopeOn;
    MusicChannel channel{};
    channel.volEnvDone = 1; // an envelope that had ended starts again
    setEnvelopePosition(volumeEnvelope(instrument), volumeEnvelopeState(channel), GetParam().tick);
    EXPECT_EQ(channel.volEnvPoint, GetParam().point);
    EXPECT_EQ(channel.volEnvOutput, GetParam().output);
    EXPECT_EQ(channel.volEnvDone, GetParam().done);
    if (GetParam().done == 0) {
        EXPECT_EQ(channel.volEnvTick, GetParam().tick);
        // Stepping on from there continues the segment.
        stepEnvelope(channel, volumeEnvelope(instrument), volumeEnvelopeState(channel), UpdateVolume);
        EXPECT_NE(channel.volEnvOutput, GetParam().output);
    }
}

// From tick 10 the level climbs by 32 x 65536 / 10 = 209715 per tick, fraction dropped. Five ticks
// make 1048575, just under 16 x 65536, so tick 15 gives 15; in the same way tick 20 gives 31. Tick
// 20 sits on the last point and does not yet count as the end.
INSTANTIATE_TEST_SUITE_P(Envelope, EnvelopePosition,
                         testing::Values(PositionCase{0, 1, 64, 0}, PositionCase{5, 1, 32, 0},
                                         PositionCase{15, 2, 15, 0}, PositionCase{20, 2, 31, 0},
                                         PositionCase{255, 3, 32, 1}));

TEST(EnvelopePositionConfinement, EnvelopesWithoutPointsAreLeftAlone) {
    Instrument instrument{};
    instrument.volumeEnvelopeFlags = EnvelopeOn;
    MusicChannel channel{};
    channel.volEnvOutput = 50;
    setEnvelopePosition(volumeEnvelope(instrument), volumeEnvelopeState(channel), 7);
    EXPECT_EQ(channel.volEnvOutput, 50);
    instrument.volumePointCount = 255; // all 12 loaded points at tick 0: the envelope is at its end
    setEnvelopePosition(volumeEnvelope(instrument), volumeEnvelopeState(channel), 7);
    EXPECT_EQ(channel.volEnvDone, 1);
    EXPECT_EQ(channel.volEnvPoint, LoadedEnvelopePoints);
}

TEST(TriggerInstrument, ResetsVolumePanningEnvelopesAndOscillators) {
    Sample sample{};
    sample.volume = 40;
    sample.panning = 200;
    // Bit 2 of each half of waveControl keeps that oscillator's phase over a trigger, the low half
    // for vibrato and the high half for tremolo. 0x44 sets both, 0x00 neither.
    for (uint8_t waveControl : {uint8_t{0x00}, uint8_t{0x44}}) {
        MusicChannel channel{};
        channel.waveControl = waveControl;
        channel.vibPos = 9;
        channel.tremPos = -7;
        channel.keyOff = 1;
        channel.tremorCounter = 3;
        channel.autoVibPos = 77;
        channel.autoVibSweepPos = 5;
        channel.volEnvTick = 30;
        channel.panEnvDone = 1;
        triggerInstrument(channel, sample);
        EXPECT_EQ(channel.volume, 40);
        EXPECT_EQ(channel.panning, 200);
        EXPECT_EQ(channel.volEnvOutput, 64);
        EXPECT_EQ(channel.panEnvOutput, 32);
        EXPECT_EQ(channel.volEnvTick, 0);
        EXPECT_EQ(channel.panEnvDone, 0);
        EXPECT_EQ(channel.fadeoutVolume, 65536);
        EXPECT_EQ(channel.keyOff, 0);
        EXPECT_EQ(channel.tremorCounter, 0);
        EXPECT_EQ(channel.autoVibPos, 0);
        EXPECT_EQ(channel.autoVibSweepPos, 0);
        EXPECT_EQ(channel.vibPos, waveControl == 0 ? 0 : 9);
        EXPECT_EQ(channel.tremPos, waveControl == 0 ? 0 : -7);
        EXPECT_EQ(channel.updateFlags, UpdateVolume | UpdatePanning);
    }
}

TEST(ChannelEnvelopes, FadeoutFallsAfterKeyOffWithAFloor) {
    Instrument instrument{};
    instrument.fadeout = 30000;
    MusicChannel channel{};
    channel.fadeoutVolume = 65536;
    // Both envelopes are off and the key is still held, so this step changes nothing and raises no
    // flag.
    stepChannelEnvelopes(channel, instrument);
    EXPECT_EQ(channel.fadeoutVolume, 65536);
    EXPECT_EQ(channel.updateFlags, 0);
    channel.keyOff = 1;
    // 65536 falls by 30000 a tick: 35536, 5536, then -24464 is held at 0 and stays there.
    for (int32_t expected : {35536, 5536, 0, 0}) {
        stepChannelEnvelopes(channel, instrument);
        EXPECT_EQ(channel.fadeoutVolume, expected);
    }
    EXPECT_EQ(channel.updateFlags, UpdateVolume);
}

} // namespace
