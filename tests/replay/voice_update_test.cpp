/*
 * Checks updateVoice, which carries one channel's state into the voice that sounds it: the slot a
 * note start takes, the frame it begins at, the volume and side gains, and the step per output
 * frame. Every test drives it through update(), which sets the flags and makes one call, so a
 * result shows what those flags alone change. Voices keep their state between calls, so an earlier
 * update is often the setup for a later one.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "player/output/mix_voice.h"
#include "player/replay/mix_rate.h"
#include "player/replay/voice_update.h"

namespace {

// gtest builds a new fixture for each test, so notes started in one test never occupy slots in the
// next.
struct VoiceUpdate : testing::Test {
    Module song{};
    Sample sample{};
    MusicChannel channel{};
    MixVoice voices[VoiceSlotCount]{};

    void SetUp() override {
        resetVoices(voices);
        song.voices = voices;
        song.flags = LinearFrequencyFlag;
        song.globalVolume = 64;
        sample.length = 100;
        sample.loopLength = 100;
        // Slot 3 has its twin 32 slots on, at 35; note starts move the channel between these two.
        channel.voice = &voices[3];
        channel.volume = 64;
        channel.volEnvOutput = 64;
        // 32 is the envelope's centre and leaves the channel's panning unshifted.
        channel.panEnvOutput = 32;
        channel.fadeoutVolume = 65536;
        channel.panning = 128;
        channel.period = 4608;
    }

    void update(uint8_t flags) {
        channel.updateFlags = flags;
        updateVoice(channel, sample, song);
    }
};

// The first start finds slot 3 idle and stays there; each later one finds a sample on the current
// slot and moves to the twin. The slot left behind keeps its sample, but its volume and both gains
// go to zero.
TEST_F(VoiceUpdate, NoteStartsAlternateBetweenTheTwinSlotsWhileTheOldNoteSounds) {
    for (int32_t slot : {3, 35, 3, 35}) {
        update(StartVoice | UpdateVolume | UpdatePanning); // centred: both gains non-zero
        EXPECT_EQ(channel.voice, &voices[slot]);
        EXPECT_EQ(channel.voice->index, slot);
        EXPECT_EQ(channel.voice->sample, &sample);
        EXPECT_EQ(channel.voice->volume, 127);
        EXPECT_EQ(channel.voice->leftVolume, 89); // sqrt(1/2) of 127 each side
        EXPECT_EQ(channel.voice->rightVolume, 89);
        const MixVoice& old = voices[slot == 3 ? 35 : 3];
        // On the first pass slot 35 has not sounded yet, so there is no old note to check.
        if (old.sample != nullptr) {
            EXPECT_EQ(old.volume, 0);
            EXPECT_EQ(old.leftVolume, 0);
            EXPECT_EQ(old.rightVolume, 0);
        }
    }
}

TEST_F(VoiceUpdate, NoteStartOnAnIdleSlotStaysThere) {
    update(StartVoice);
    voices[3].sample = nullptr; // the mixer ended the unlooped sample
    update(StartVoice);
    EXPECT_EQ(channel.voice, &voices[3]);
}

TEST_F(VoiceUpdate, NoteStartCopiesTheSlotAndStartsFromSilence) {
    update(StartVoice | UpdateVolume | UpdateFrequency);
    // Gives the old note a distinct playback state, so that a field copied by mistake into the new
    // slot would show up as non-zero or backward.
    voices[3].position = 40;
    voices[3].positionFraction = 999;
    voices[3].currentLeft = 5000;
    voices[3].currentRight = -5000;
    voices[3].rampFramesLeft = 12;
    voices[3].direction = DirectionBackward;
    update(StartVoice); // no volume or step update: the copy keeps them
    const MixVoice& fresh = voices[35];
    EXPECT_EQ(fresh.volume, 127);
    EXPECT_EQ(fresh.incrementFraction, voices[3].incrementFraction);
    EXPECT_EQ(fresh.position, 0);
    EXPECT_EQ(fresh.positionFraction, 0u);
    EXPECT_EQ(fresh.currentLeft, 0);
    EXPECT_EQ(fresh.currentRight, 0);
    EXPECT_EQ(fresh.rampFramesLeft, 0);
    EXPECT_EQ(fresh.direction, DirectionForward);
    EXPECT_EQ(voices[3].position, 40); // the old note plays on
    EXPECT_EQ(voices[3].sample, &sample);
}

// The sample has 100 frames, so 99 is the last usable offset; 100, 5000 and -1 fall back to frame
// 0. The offset is cleared either way and so serves one note only.
TEST_F(VoiceUpdate, StartOffsetInsideTheSampleOnly) {
    for (auto [offset, position] : {std::pair{10, 10}, {99, 99}, {100, 0}, {5000, 0}, {-1, 0}}) {
        // Without the reset the sample from the previous pass would still occupy slot 3, and the
        // next start would go to slot 35, which is not the slot checked below.
        resetVoices(voices);
        channel.voice = &voices[3];
        voices[3].startOffset = offset;
        update(StartVoice);
        EXPECT_EQ(voices[3].position, position) << offset;
        EXPECT_EQ(voices[3].startOffset, 0);
    }
}

TEST_F(VoiceUpdate, VolumeIsTheExactProductOfItsFactors) {
    struct Case {
        int32_t volume, volumeDelta, envelope, fadeout, global, expected;
    };
    // The expected values fit 127.5 times the product of the factors, cut to a whole number. The
    // last case is 64/64 x 32/64 x 32768/65536 x 16/64 = 1/16, giving 7.97 and so 7. A channel
    // volume of 255 is not limited to 64 here and gives 508.
    const Case cases[] = {
        {64, 0, 64, 65536, 64, 127}, {32, 0, 64, 65536, 64, 63},   {64, -64, 64, 65536, 64, 0},
        {64, 0, 64, 0, 64, 0},       {255, 0, 64, 65536, 64, 508}, {64, 0, 32, 32768, 16, 7},
    };
    for (const Case& c : cases) {
        channel.volume = c.volume;
        channel.volumeDelta = c.volumeDelta;
        channel.volEnvOutput = c.envelope;
        channel.fadeoutVolume = c.fadeout;
        song.globalVolume = c.global;
        update(UpdateVolume);
        EXPECT_EQ(voices[3].volume, c.expected) << c.volume << " " << c.envelope << " " << c.global;
    }
}

TEST_F(VoiceUpdate, PanningLaw) {
    struct Case {
        int32_t panning, envelope, heard, left, right;
    };
    // The envelope's reach is (128 - |p - 128|) / 32 in whole numbers, times the envelope's
    // distance from 32. Panning 128 at envelope 64 gives 128 + 4 x 32 = 256, held at 255; panning
    // 16 gives 16 / 32 = 0, so the envelope does not move it.
    const Case cases[] = {
        // The square-root law: sqrt((256 - p) / 256) left, sqrt(p / 256) right; 255 keeps a trace on the
        // left.
        {128, 32, 128, 89, 89},
        {128, 64, 255, 7, 126},
        {16, 64, 16, 122, 31},
        {0, 32, 0, 127, 0},
        {255, 32, 255, 7, 126},
        {64, 0, 0, 127, 0},
        {300, 32, 255, 7, 126},
        {-5, 32, 0, 127, 0},
        // Outside 0..255 the envelope's reach is negative, truncated toward zero: -44 / 32 = -1.
        {300, 64, 255, 7, 126},
        {-40, 0, 0, 127, 0},
    };
    // Sets the voice's volume to 127 once; the panning-only updates below split that volume
    // between the sides.
    update(UpdateVolume);
    for (const Case& c : cases) {
        channel.panning = c.panning;
        channel.panEnvOutput = c.envelope;
        update(UpdatePanning);
        EXPECT_EQ(voices[3].panning, c.heard) << c.panning << " " << c.envelope;
        EXPECT_EQ(voices[3].leftVolume, c.left) << c.panning;
        EXPECT_EQ(voices[3].rightVolume, c.right) << c.panning;
    }
}

// The channel's own panning is still 128 here, which would give 89 on both sides; 7 and 126 show
// that a volume-only update takes the panning stored in the voice.
TEST_F(VoiceUpdate, VolumeUsesTheVoicesPanning) {
    voices[3].panning = 255;
    update(UpdateVolume);
    EXPECT_EQ(voices[3].leftVolume, 7);
    EXPECT_EQ(voices[3].rightVolume, 126);
}

// The expected 32-bit fraction of the step: the part of the frequency below one whole mix rate,
// scaled by 2^32. The whole part is compared with the voice's increment.
uint32_t fractionOf(uint64_t frequency) {
    return static_cast<uint32_t>(((frequency % DefaultMixRate) << 32) / DefaultMixRate);
}

TEST_F(VoiceUpdate, StepFromTheFrequency) {
    struct Case {
        bool linear;
        int32_t period, delta;
        uint64_t frequency;
    };
    // Linear periods have 768 units to the octave: 768 more halves 8363 to 4181, while a delta of
    // 768 doubles it to 16726. Without the linear flag the delta adds to the period, so 1712 +
    // 1712 halves the frequency. Results are held between 100 and 2147483647.
    const Case cases[] = {
        {true, 4608, 0, 8363},      {true, 4608 + 768, 0, 4181},
        {true, 4608, 768, 16726},   {true, 4608 - 768 * 3, 0, 66904},
        {true, 20000, 0, 100},      {false, 1712, 0, 8362},
        {false, 1712, 1712, 4181},  {false, -40, 0, 100},
        {false, 100000000, 0, 100}, {true, -10000000, 0, 2147483647},
    };
    for (const Case& c : cases) {
        song.flags = c.linear ? LinearFrequencyFlag : 0;
        channel.period = c.period;
        channel.periodDelta = c.delta;
        update(UpdateFrequency);
        EXPECT_EQ(voices[3].increment, static_cast<int32_t>(c.frequency / DefaultMixRate)) << c.period;
        EXPECT_EQ(voices[3].incrementFraction, fractionOf(c.frequency)) << c.period;
    }
}

TEST_F(VoiceUpdate, PeriodZeroKeepsTheOldStep) {
    update(UpdateFrequency);
    const uint32_t before = voices[3].incrementFraction;
    channel.period = 100;
    // Period and delta now sum to zero, which leaves the step of the first update in place.
    channel.periodDelta = -100;
    update(UpdateFrequency);
    EXPECT_EQ(voices[3].incrementFraction, before);
    EXPECT_EQ(channel.updateFlags, UpdateFrequency);
}

TEST_F(VoiceUpdate, RewindKeepsTheSampleAndGoesToFrameZero) {
    update(StartVoice);
    voices[3].position = 70;
    voices[3].positionFraction = 12345;
    // A rewind drops a pending start offset instead of applying it: the voice goes to frame 0, not
    // 9.
    voices[3].startOffset = 9;
    update(RewindVoice);
    EXPECT_EQ(channel.voice, &voices[3]);
    EXPECT_EQ(voices[3].sample, &sample);
    EXPECT_EQ(voices[3].position, 0);
    EXPECT_EQ(voices[3].positionFraction, 0u);
    EXPECT_EQ(voices[3].startOffset, 0);
}

} // namespace
