#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "player/output/mix_voice.h"
#include "player/replay/mix_rate.h"
#include "tests/output/mixer_path_fixture.h"

namespace {

constexpr int16_t Marker =
    -30000; // stands before and after every test sample: reading it shows in the output

// A sample whose frames live in owned storage with a marker frame before them and the guard frames after.
struct TestSample {
    std::vector<int16_t> storage;
    Sample sample{};

    TestSample(std::vector<int16_t> frames, uint8_t loopMode, uint32_t loopStart, uint32_t loopLength,
               int16_t guard = Marker) {
        storage.assign(frames.size() + SampleGuardFrames + 1, guard);
        storage[0] = Marker;
        for (size_t i = 0; i < frames.size(); ++i) storage[i + 1] = frames[i];
        sample.data = storage.data() + 1;
        sample.length = static_cast<uint32_t>(frames.size());
        sample.loopMode = loopMode;
        sample.loopStart = loopStart;
        sample.loopLength = loopLength;
        if (loopMode == LoopForward) sample.data[loopStart + loopLength] = sample.data[loopStart];
        if (loopMode == LoopPingPong)
            sample.data[loopStart + loopLength] = sample.data[loopStart + loopLength - 1];
    }
    static TestSample once(std::vector<int16_t> frames, int16_t guard = Marker) {
        const auto length = static_cast<uint32_t>(frames.size());
        return TestSample(std::move(frames), LoopNone, 0, length, guard);
    }
};

std::vector<int16_t> constantFrames(size_t count, int16_t value) {
    return std::vector<int16_t>(count, value);
}

// Frame i holds i x 100, so a rendered value at an integer position names the position.
std::vector<int16_t> rampFramesOf(size_t count) {
    std::vector<int16_t> frames(count);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>(i * 100);
    return frames;
}

MixVoice voices[VoiceSlotCount]; // the slots every case mixes
const RampSettings ramps = rampSettingsFor(DefaultMixRate);

// Every mixer test runs on each instruction-set path: all of them must give the same floats.
struct MixerTest : ::testing::TestWithParam<MixerPath> {
    std::unique_ptr<mixer_test::PathScope> path;

    void SetUp() override {
        path = std::make_unique<mixer_test::PathScope>(GetParam());
        if (!path->entered()) GTEST_SKIP() << mixer_test::unsupportedReason(GetParam());
        resetVoices(voices);
    }

    // A slot already sounding at its target gains: no ramp planned.
    static MixVoice& steady(int slot, const Sample& sample, int32_t left, int32_t right,
                            int32_t increment = 1, uint32_t fraction = 0) {
        MixVoice& v = voices[slot];
        v.sample = &sample;
        v.leftVolume = left;
        v.rightVolume = right;
        v.currentLeft = left * 256;
        v.currentRight = right * 256;
        v.increment = increment;
        v.incrementFraction = fraction;
        v.direction = DirectionForward;
        return v;
    }

    // A note start as the replay makes it: from silence, ramp planned at the next run.
    static MixVoice& started(int slot, const Sample& sample, int32_t left, int32_t right) {
        MixVoice& v = steady(slot, sample, left, right);
        v.currentLeft = 0;
        v.currentRight = 0;
        v.rampFramesLeft = 0;
        return v;
    }

    static std::vector<float> mix(int32_t frames) {
        std::vector<float> out(2 * static_cast<size_t>(frames), 0.0f);
        mixVoices(voices, ramps, out.data(), frames);
        return out;
    }
};

TEST_P(MixerTest, RampSettingsAt44100) {
    EXPECT_EQ(ramps.frames, 128);
    EXPECT_EQ(ramps.inverseFrames, 0.0078125f);
}

TEST_P(MixerTest, ResetGivesEverySlotItsIndexAndAUnitStep) {
    voices[7].sample = &emptySample;
    voices[7].volume = 99;
    resetVoices(voices);
    for (int i = 0; i < VoiceSlotCount; ++i) {
        EXPECT_EQ(voices[i].index, i);
        EXPECT_EQ(voices[i].increment, 1);
        EXPECT_EQ(voices[i].sample, nullptr);
        EXPECT_EQ(voices[i].volume, 0);
    }
}

TEST_P(MixerTest, NoteStartRampsInEqualStepsThenHoldsTheTargetExactly) {
    auto s = TestSample::once(constantFrames(1000, 1024));
    started(0, s.sample, 255, 0);
    const auto out = mix(300); // the ramp ends inside this call
    for (int k = 0; k < 300; ++k) {
        const float expected = k < 128 ? 1024.0f * k / 128.0f : 1024.0f;
        ASSERT_EQ(out[2 * k], expected) << "frame " << k;
        ASSERT_EQ(out[2 * k + 1], 0.0f) << "frame " << k;
    }
    EXPECT_EQ(voices[0].currentLeft, 65280);
    EXPECT_EQ(voices[0].currentRight, 0);
    EXPECT_EQ(voices[0].rampFramesLeft, 0);
    EXPECT_EQ(voices[0].rampStepLeft, 0.0f);
}

// A gain factor is g x (1/255) rounded to float before it scales a frame: at 255 it is exactly 1, where the
// unrounded double product (1.0000000591) would move a loud frame off its value. Expected values are the
// float roundings worked out by hand; both sides at once, as the two are computed side by side.
TEST_P(MixerTest, GainFactorsAreRoundedToFloatBeforeTheyScale) {
    constexpr int16_t Loud = 30000;
    const struct Case {
        const char* name;
        int32_t target;
        int32_t applied; // currentLeft and currentRight; a ramp starts when it differs from target x 256
        float firstFrame;
    } cases[] = {
        {"constant gain 255", 255, 255 * 256, 30000.0f},
        {"constant gain 3", 3, 3 * 256, 352.94122314453125f},
        {"ramp from an applied gain of 255", 0, 255 * 256, 30000.0f},
        {"ramp from an applied gain of 3", 200, 3 * 256, 352.94122314453125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetVoices(voices);
        auto s = TestSample::once(constantFrames(64, Loud));
        MixVoice& v = steady(0, s.sample, c.target, c.target);
        v.currentLeft = v.currentRight = c.applied;
        const auto out = mix(1);
        EXPECT_EQ(out[0], c.firstFrame);
        EXPECT_EQ(out[1], c.firstFrame);
    }
}

TEST_P(MixerTest, NoteOnBusySlotFadesTheOldOneOutWhileTheCopyFadesIn) {
    auto old = TestSample::once(constantFrames(1000, 512));
    auto fresh = TestSample::once(constantFrames(1000, 256));
    MixVoice& v = steady(0, old.sample, 255, 0);
    mix(10);
    // What the replay does for a note on a busy slot: copy, silence the old slot, restart the copy.
    voices[32] = v;
    voices[32].index = 32;
    v.volume = v.leftVolume = v.rightVolume = 0;
    MixVoice& w = voices[32];
    w.sample = &fresh.sample;
    w.position = 0;
    w.positionFraction = 0;
    w.leftVolume = 0;
    w.rightVolume = 255;
    w.currentLeft = w.currentRight = 0;
    w.rampFramesLeft = 0;

    const auto out = mix(200);
    for (int k = 0; k < 200; ++k) {
        const float fall = k < 128 ? 1.0f - k / 128.0f : 0.0f;
        const float rise = k < 128 ? k / 128.0f : 1.0f;
        ASSERT_EQ(out[2 * k], 512.0f * fall) << "frame " << k;
        ASSERT_EQ(out[2 * k + 1], 256.0f * rise) << "frame " << k;
    }
    EXPECT_EQ(voices[0].sample, &old.sample) << "the old slot plays on silently";
    EXPECT_EQ(voices[0].position, 210);
    EXPECT_EQ(voices[0].currentLeft, 0);
}

// A ramp cut before its end keeps the gain reached in 1/256 steps: level x 255 x 256 rounded to nearest,
// ties to even. Steps of 1/512 from silence reach k/512, exactly k x 127.5 steps.
TEST_P(MixerTest, ACutRampRoundsTheGainReachedToNearestTiesToEven) {
    auto s = TestSample::once(constantFrames(100, 1000));
    const struct {
        int32_t frames;
        int32_t applied;
    } cases[] = {{1, 128}, {2, 255}, {3, 382}, {5, 638}, {7, 892}};
    for (const auto& c : cases) {
        resetVoices(voices);
        MixVoice& v = started(0, s.sample, 200, 0);
        v.rampLeftTarget = 200;
        v.rampRightTarget = 0;
        v.rampStepLeft = 0x1p-9f;
        v.rampStepRight = 0.0f;
        v.rampFramesLeft = 100;
        mix(c.frames);
        EXPECT_EQ(v.currentLeft, c.applied) << c.frames << " frames";
        EXPECT_EQ(v.rampFramesLeft, 100 - c.frames);
    }
}

TEST_P(MixerTest, NewTargetsDuringARampStartAFullRampFromTheGainReached) {
    auto s = TestSample::once(constantFrames(2000, 1024));
    MixVoice& v = started(0, s.sample, 255, 0);
    mix(64);
    EXPECT_EQ(v.currentLeft, 32640); // half way: 0.5 x 255 x 256
    EXPECT_EQ(v.rampFramesLeft, 64);

    v.leftVolume = 0;
    mix(10);
    EXPECT_EQ(v.rampFramesLeft, 118);
    EXPECT_EQ(v.rampStepRight, 0.0f) << "a side already at its target keeps a step of 0";
    EXPECT_EQ(v.rampStepLeft, -0.0038909316062927246f) << "-127 x (1/255) x (1/128), rounded once to float";

    // Back to the gain reached (to the 1/256 step): nothing left to ramp.
    v.leftVolume = static_cast<int32_t>(static_cast<uint32_t>(v.currentLeft) >> 8);
    mix(1);
    EXPECT_EQ(v.rampFramesLeft, 0);
}

TEST_P(MixerTest, ForwardLoopWrapsByAsManyLengthsAsTheStepNeeds) {
    auto s = TestSample(rampFramesOf(16), LoopForward, 4, 3);
    steady(0, s.sample, 255, 0, 10);
    const auto out = mix(8);
    const int expectedPositions[] = {0, 4, 5, 6, 4, 5, 6, 4};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(out[2 * k], expectedPositions[k] * 100.0f) << "frame " << k;
}

TEST_P(MixerTest, PingPongReflectsAtBothEndsToTheExactPosition) {
    auto s = TestSample(rampFramesOf(12), LoopPingPong, 2, 4); // loop 2..6
    MixVoice& v = steady(0, s.sample, 255, 0, 1, 0x80000000u); // step 1.5
    v.position = 4;
    mix(2); // 4.0, 5.5, then 7.0 crosses the end by 1
    EXPECT_EQ(v.position, 4);
    EXPECT_EQ(v.positionFraction, 0xFFFFFFFFu) << "end - 1 - 2^-32";
    EXPECT_EQ(v.direction, DirectionBackward);
    mix(2); // 5 - e, 3.5 - e, then 2 - e crosses the start by e
    EXPECT_EQ(v.position, 2);
    EXPECT_EQ(v.positionFraction, 0u) << "start + e - 2^-32";
    EXPECT_EQ(v.direction, DirectionForward);
}

// Ping-pong slots at a step of 1.0 on a 12-frame sample whose frame i holds i x 100 (the guard frame at the
// loop end repeats the loop's last frame): the frames heard, then where the slot stands.
TEST_P(MixerTest, PingPongSlotsPlayOnFromWhereTheyStand) {
    const struct Case {
        const char* name;
        uint32_t loopStart;
        uint32_t loopLength;
        int32_t position; // moving backward from here
        std::vector<float> frames;
        int32_t endPosition;
        uint32_t endFraction;
        int32_t endDirection;
    } cases[] = {
        {"landing exactly on the loop start",
         2,
         4,
         6,
         {500, 500, 400, 300},
         1,
         0xFFFFFFFFu,
         DirectionForward},
        {"landing exactly on a loop start of 0", 0, 4, 4, {300, 300, 200, 100}, 0, 0u, DirectionForward},
        {"rewound to frame 0 below the loop", 4, 4, 0, {0, 100, 200, 300}, 4, 0u, DirectionForward},
        {"between the loop end and the sample end",
         4,
         4,
         10,
         {1000, 900, 700, 700, 600, 500},
         3,
         0xFFFFFFFFu,
         DirectionForward},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetVoices(voices);
        auto s = TestSample(rampFramesOf(12), LoopPingPong, c.loopStart, c.loopLength);
        MixVoice& v = steady(0, s.sample, 255, 0);
        v.direction = DirectionBackward;
        v.position = c.position;
        const auto out = mix(static_cast<int32_t>(c.frames.size()));
        for (size_t k = 0; k < c.frames.size(); ++k) EXPECT_EQ(out[2 * k], c.frames[k]) << "frame " << k;
        EXPECT_EQ(v.position, c.endPosition);
        EXPECT_EQ(v.positionFraction, c.endFraction);
        EXPECT_EQ(v.direction, c.endDirection);
    }
}

TEST_P(MixerTest, UnloopedSampleRendersExactlyItsLength) {
    for (int32_t chunk : {1000, 30, 7}) {
        SCOPED_TRACE(chunk);
        resetVoices(voices);
        auto s = TestSample::once(constantFrames(100, 1000));
        steady(0, s.sample, 255, 255);
        std::vector<float> out;
        for (int done = 0; done < 140; done += chunk) {
            const auto part = mix(chunk);
            out.insert(out.end(), part.begin(), part.end());
        }
        for (int k = 0; k < 140; ++k) ASSERT_EQ(out[2 * k], k < 100 ? 1000.0f : 0.0f) << "frame " << k;
        EXPECT_EQ(voices[0].sample, nullptr);
        EXPECT_EQ(voices[0].position, 0);
    }
}

// Slots that must go idle without giving a single frame or touching their gains.
TEST_P(MixerTest, SlotsThatEndWithoutRendering) {
    auto s = TestSample::once(constantFrames(50, 1000));
    struct Case {
        const char* name;
        const Sample* sample;
        int32_t position;
    } cases[] = {
        {"on the end of an unlooped sample", &s.sample, 50},
        {"past the end of an unlooped sample", &s.sample, 5000},
        {"the empty sample", &emptySample, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetVoices(voices);
        MixVoice& v = steady(0, *c.sample, 200, 100);
        v.position = c.position;
        v.leftVolume = 255; // a running ramp that the 0-frame run must not advance
        v.rampLeftTarget = 255;
        v.rampRightTarget = 100;
        v.rampFramesLeft = 40;
        v.rampStepLeft = 0.001f;
        const auto out = mix(16);
        for (float value : out) ASSERT_EQ(value, 0.0f);
        EXPECT_EQ(v.sample, nullptr);
        EXPECT_EQ(v.currentLeft, 200 * 256);
        EXPECT_EQ(v.rampFramesLeft, 40);
    }
}

TEST_P(MixerTest, EightFullScaleVoicesClipInsteadOfWrapping) {
    for (int16_t full : {int16_t{32767}, int16_t{-32768}}) {
        resetVoices(voices);
        auto s = TestSample::once(constantFrames(64, full));
        for (int slot = 0; slot < 8; ++slot) steady(slot, s.sample, 255, 255);
        const auto out = mix(32);
        std::vector<int16_t> pcm(out.size());
        convertToPcm16(pcm.data(), out.data(), 32);
        for (int16_t value : pcm) ASSERT_EQ(value, full);
    }
}

TEST(ConvertToPcm16, RoundsTiesToEvenAndClips) {
    const struct {
        float in;
        int16_t out;
    } cases[] = {{0.5f, 0},     {1.5f, 2},       {2.5f, 2},          {-0.5f, 0},        {-1.5f, -2},
                 {0.49f, 0},    {-2.51f, -3},    {32767.4f, 32767},  {32767.5f, 32767}, {-32768.5f, -32768},
                 {1e9f, 32767}, {-1e9f, -32768}, {100000.0f, 32767}, {7.0f, 7},         {-7.0f, -7}};
    // Enough values that both the wide path and the tail see every case.
    std::vector<float> mixed;
    std::vector<int16_t> expected;
    for (int repeat = 0; repeat < 3; ++repeat)
        for (const auto& c : cases) {
            mixed.push_back(c.in);
            expected.push_back(c.out);
        }
    if (mixed.size() % 2) {
        mixed.push_back(3.0f);
        expected.push_back(3);
    }
    const auto frames = static_cast<int32_t>(mixed.size() / 2);
    for (int32_t count = 1; count <= frames; ++count) {
        std::vector<int16_t> pcm(mixed.size(), 12345);
        convertToPcm16(pcm.data(), mixed.data(), count);
        for (size_t i = 0; i < pcm.size(); ++i)
            ASSERT_EQ(pcm[i], i < 2 * static_cast<size_t>(count) ? expected[i] : 12345) << count << " " << i;
    }
}

TEST(ConvertToPcm16, IgnoresEmptyCountsAndMissingBuffers) {
    float mixed[2] = {5.0f, 6.0f};
    int16_t pcm[2] = {1, 1};
    convertToPcm16(pcm, mixed, 0);
    convertToPcm16(pcm, mixed, -3);
    convertToPcm16(nullptr, mixed, 1);
    convertToPcm16(pcm, nullptr, 1);
    EXPECT_EQ(pcm[0], 1);
    EXPECT_EQ(pcm[1], 1);
}

// Positions the replay or a damaged module can leave outside the playable range: they are brought back
// into the loop (or the slot stops) and no frame outside the loop is ever read.
TEST_P(MixerTest, OutOfRangePositionsAreConfined) {
    struct Case {
        const char* name;
        uint8_t loopMode;
        uint32_t loopStart;
        uint32_t loopLength;
        int32_t direction;
        int32_t position;
        uint32_t fraction;
        int32_t increment;
        uint32_t incrementFraction;
    } cases[] = {
        {"backward below the loop start (rewound)", LoopPingPong, 4, 4, DirectionBackward, 0, 0, 1, 0},
        {"backward far above the loop", LoopPingPong, 4, 4, DirectionBackward, 1000000, 0, 1, 0},
        {"forward past the sample on a ping-pong loop", LoopPingPong, 4, 4, DirectionForward, 1000000, 0, 3,
         7},
        {"forward past the sample on a forward loop", LoopForward, 4, 4, DirectionForward, 70000, 123, 2, 0},
        {"forward before frame 0", LoopForward, 4, 4, DirectionForward, -20, 0, 1, 0},
        {"backward on a forward loop", LoopForward, 4, 4, DirectionBackward, 6, 0, 1, 0},
        {"backward just above a start of 0, by a fine step", LoopPingPong, 0, 8, DirectionBackward, 0, 1000,
         0, 511},
        {"a huge step", LoopPingPong, 4, 4, DirectionForward, 5, 0, 40000, 0},
        {"a negative step", LoopForward, 4, 4, DirectionForward, 5, 0, -3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetVoices(voices);
        // Frames of the sample outside the loop hold 500, inside 1000; only frames outside data hold the
        // marker.
        std::vector<int16_t> frames(12, 500);
        for (uint32_t i = c.loopStart; i < c.loopStart + c.loopLength; ++i) frames[i] = 1000;
        TestSample s(frames, c.loopMode, c.loopStart, c.loopLength);
        MixVoice& v = steady(0, s.sample, 255, 0, c.increment, c.incrementFraction);
        v.direction = c.direction;
        v.position = c.position;
        v.positionFraction = c.fraction;
        const auto out = mix(400);
        bool enteredLoop = false;
        for (int k = 0; k < 400; ++k) {
            // Before it enters its loop a slot may play frames ahead of it, but never the marker.
            if (out[2 * k] == 1000.0f) enteredLoop = true;
            if (enteredLoop) {
                ASSERT_EQ(out[2 * k], 1000.0f) << "frame " << k;
            }
            ASSERT_GT(out[2 * k], -1.0f) << "frame " << k;
        }
        ASSERT_NE(v.sample, nullptr);
        const int64_t position = (int64_t{v.position} << 32) | v.positionFraction;
        EXPECT_GE(position, int64_t{c.loopStart} << 32);
        EXPECT_LT(position, int64_t{c.loopStart + c.loopLength} << 32);
    }
}

TEST_P(MixerTest, BackwardFineStepNeverReadsBeforeFrameZero) {
    auto s = TestSample(constantFrames(8, 1000), LoopPingPong, 0, 8);
    MixVoice& v = steady(0, s.sample, 255, 0, 0, 511);
    v.direction = DirectionBackward;
    v.positionFraction = 1000;
    const auto out = mix(3); // 1000, 489, then reflected at 0 to 21 before the third frame
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out[2 * k], 1000.0f) << "frame " << k;
    EXPECT_EQ(v.direction, DirectionForward);
    EXPECT_EQ(v.position, 0);
    EXPECT_EQ(v.positionFraction, 21u + 511u);
}

TEST_P(MixerTest, InterpolatesLinearlyBetweenNeighbours) {
    auto s = TestSample::once({0, 1000, 3000, 3000});
    steady(0, s.sample, 255, 255, 0, 0x40000000u); // step 0.25
    const auto out = mix(8);
    const float expected[] = {0, 250, 500, 750, 1000, 1500, 2000, 2500};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(out[2 * k], expected[k]) << "frame " << k;
        EXPECT_EQ(out[2 * k + 1], expected[k]) << "frame " << k;
    }
}

TEST_P(MixerTest, AddsToTheBufferAndSkipsNonPositiveCounts) {
    auto s = TestSample::once(constantFrames(100, 100));
    steady(3, s.sample, 255, 0);
    std::vector<float> out(20, 5.0f);
    mixVoices(voices, ramps, out.data(), 0);
    mixVoices(voices, ramps, out.data(), -4);
    EXPECT_EQ(voices[3].position, 0);
    mixVoices(voices, ramps, out.data(), 10);
    EXPECT_EQ(out[0], 105.0f);
    EXPECT_EQ(out[1], 5.0f);
    EXPECT_EQ(voices[3].position, 10);
}

TEST_P(MixerTest, SilentSlotRunsOnToItsEndWithoutSound) {
    auto s = TestSample::once(constantFrames(1000, 1000));
    steady(5, s.sample, 0, 0, 3);
    EXPECT_EQ(mix(200), std::vector<float>(400, 0.0f));
    EXPECT_EQ(voices[5].position, 600);
    mix(200);
    EXPECT_EQ(voices[5].sample, nullptr);
}

TEST_P(MixerTest, OnlySlotsBelow64AreMixed) {
    auto s = TestSample::once(constantFrames(100, 100));
    steady(MixedVoiceSlots, s.sample, 255, 255);
    EXPECT_EQ(mix(10), std::vector<float>(20, 0.0f));
    EXPECT_EQ(voices[MixedVoiceSlots].position, 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, MixerTest, ::testing::ValuesIn(MixerPaths), mixer_test::pathTestName);

} // namespace
