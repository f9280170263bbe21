// Every instruction-set path of the mixer against the portable one, bit for bit: single voices across
// steps, loops, directions, boundaries and ramps, and whole songs through the stream's block path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/output/block_render.h"
#include "player/output/mix_voice.h"
#include "player/output/mixer_loops.h"
#include "player/replay/mix_rate.h"
#include "player/replay/song_duration.h"
#include "tests/music/tune_fixture.h"
#include "tests/output/mixer_path_fixture.h"
#include "tests/replay/stress_song.h"

namespace {

using mixer_test::PathScope;

MixVoice voices[VoiceSlotCount]; // the slots the voice cases mix
const RampSettings ramps = rampSettingsFor(DefaultMixRate);

constexpr uint32_t One = 0; // incrementFraction of a whole step
constexpr int32_t Guard = SampleGuardFrames;

// Frames spread over the whole 16-bit range, different for every seed.
std::vector<int16_t> noiseFrames(size_t count, uint32_t seed) {
    std::vector<int16_t> frames(count + Guard);
    uint32_t x = seed * 2654435761u + 1;
    for (int16_t& frame : frames) {
        x = x * 1664525u + 1013904223u;
        frame = static_cast<int16_t>(x >> 16);
    }
    return frames;
}

struct Step {
    const char* name;
    int32_t increment;
    uint32_t fraction;
};

constexpr Step Steps[] = {
    {"0.25", 0, 0x40000000u},   {"just below 1", 0, 0xFFFFFF00u}, {"1", 1, One},
    {"just above 1", 1, 1u},    {"1.7", 1, 0xB3333333u},          {"3.3", 3, 0x4CCCCCCDu},
    {"17.06", 17, 0x0F5C28F6u},
};

struct Loop {
    const char* name;
    uint8_t mode;
    uint32_t start;
    uint32_t length;
};

constexpr uint32_t ShortSample = 61;
constexpr uint32_t LongSample = 6000;

constexpr Loop Loops[] = {
    {"unlooped", LoopNone, 0, 0},
    {"long unlooped", LoopNone, 0, LongSample},
    {"forward", LoopForward, 13, 29},
    {"ping-pong", LoopPingPong, 13, 29},
    {"long forward", LoopForward, 100, 5800},
    {"long ping-pong", LoopPingPong, 100, 5800},
};

// Where a slot stands when the first call starts: fractions of its sample, or exactly on a boundary.
enum class Start { Early, OnLoopStart, OnLoopEnd, LastFrame };
constexpr Start Starts[] = {Start::Early, Start::OnLoopStart, Start::OnLoopEnd, Start::LastFrame};

// How the gains move: none, a ramp from silence, one left with a few frames, and new targets after the
// first call, so that ramps start, end and span runs and calls.
enum class Gains { Steady, NoteStart, RampEnding, Retargeted };
constexpr Gains GainPlans[] = {Gains::Steady, Gains::NoteStart, Gains::RampEnding, Gains::Retargeted};

// Call lengths: a short one, then lengths that leave every remainder of 8 frames.
constexpr int32_t Calls[] = {3, 17, 130, 1, 884, 61, 250, 7};

struct Played {
    std::vector<float> out;
    std::vector<MixVoice> slots; // slots 0 and 1 after every call
};

struct VoiceCase {
    Step step;
    Loop loop;
    int32_t direction;
    Start start;
    Gains gains;

    std::string name() const {
        static const char* startNames[] = {"early", "on the loop start", "on the loop end",
                                           "on the last frame"};
        static const char* gainNames[] = {"steady", "note start", "ramp ending", "retargeted"};
        return std::string("step ") + step.name + ", " + loop.name + ", " +
               (direction == DirectionForward ? "forward" : "backward") + ", " +
               startNames[static_cast<int>(start)] + ", " + gainNames[static_cast<int>(gains)];
    }
};

// Plays the case on slot 0, over a second slot that plays a fixed note, so that every frame adds onto a
// value that is already there.
Played play(const VoiceCase& c, std::vector<int16_t>& frames, std::vector<int16_t>& backing) {
    resetVoices(voices);
    const uint32_t length = c.loop.length > ShortSample ? LongSample : ShortSample;
    Sample sample{};
    sample.data = frames.data();
    sample.length = length;
    sample.loopMode = c.loop.mode;
    sample.loopStart = c.loop.mode == LoopNone ? 0 : c.loop.start;
    sample.loopLength = c.loop.mode == LoopNone ? length : c.loop.length;
    Sample backingSample{};
    backingSample.data = backing.data();
    backingSample.length = LongSample;
    backingSample.loopMode = LoopForward;
    backingSample.loopLength = LongSample;

    MixVoice& b = voices[1];
    b.sample = &backingSample;
    b.leftVolume = 201;
    b.rightVolume = 77;
    b.currentLeft = b.leftVolume * 256;
    b.currentRight = b.rightVolume * 256;
    b.increment = 1;
    b.incrementFraction = 0x2468ACE1u;
    b.direction = DirectionForward;

    MixVoice& v = voices[0];
    v.sample = &sample;
    v.increment = c.step.increment;
    v.incrementFraction = c.step.fraction;
    v.direction = c.direction;
    const uint32_t end = sample.loopStart + sample.loopLength;
    switch (c.start) {
    case Start::Early:
        v.position = static_cast<int32_t>(sample.loopStart + sample.loopLength / 3);
        v.positionFraction = 0x9E3779B9u;
        break;
    case Start::OnLoopStart: v.position = static_cast<int32_t>(sample.loopStart); break;
    case Start::OnLoopEnd: v.position = static_cast<int32_t>(end); break;
    case Start::LastFrame:
        v.position = static_cast<int32_t>(end - 1);
        v.positionFraction = 0xFFFFFFFFu;
        break;
    }
    v.leftVolume = 180;
    v.rightVolume = 3;
    v.currentLeft = v.leftVolume * 256;
    v.currentRight = v.rightVolume * 256;
    if (c.gains == Gains::NoteStart) v.currentLeft = v.currentRight = 0;
    if (c.gains == Gains::RampEnding) {
        v.currentLeft = 90 * 256 + 77;
        v.rampLeftTarget = v.leftVolume;
        v.rampRightTarget = v.rightVolume;
        v.rampStepLeft = 0.0017f;
        v.rampStepRight = -0.00003f;
        v.rampFramesLeft = 11;
    }

    Played played;
    for (int32_t n : Calls) {
        std::vector<float> out(2 * static_cast<size_t>(n));
        for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(i % 7) * 1000.25f - 3000.0f;
        mixVoices(voices, ramps, out.data(), n);
        played.out.insert(played.out.end(), out.begin(), out.end());
        played.slots.push_back(voices[0]);
        played.slots.push_back(voices[1]);
        if (c.gains == Gains::Retargeted) { // a new ramp after every call, most of them cut by the next
            v.leftVolume = (v.leftVolume * 7 + 31) % 256;
            v.rightVolume = (v.rightVolume * 5 + 200) % 256;
        }
    }
    return played;
}

bool sameSlot(const MixVoice& a, const MixVoice& b) {
    return a.sample == b.sample && a.position == b.position && a.positionFraction == b.positionFraction &&
           a.direction == b.direction && a.currentLeft == b.currentLeft && a.currentRight == b.currentRight &&
           a.rampFramesLeft == b.rampFramesLeft && a.rampLeftTarget == b.rampLeftTarget &&
           a.rampRightTarget == b.rampRightTarget &&
           std::memcmp(&a.rampStepLeft, &b.rampStepLeft, sizeof a.rampStepLeft) == 0 &&
           std::memcmp(&a.rampStepRight, &b.rampStepRight, sizeof a.rampStepRight) == 0;
}

// Index of the first float that differs in its bits, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
    return -1;
}

struct PathEquality : ::testing::TestWithParam<MixerPath> {
    void SetUp() override {
        if (!mixerPathSupported(GetParam())) GTEST_SKIP() << mixer_test::unsupportedReason(GetParam());
    }
};

TEST_P(PathEquality, EveryVoiceCaseMatchesThePortablePathBitForBit) {
    std::vector<int16_t> backing = noiseFrames(LongSample, 99);
    int cases = 0;
    long sounding = 0; // frames that carried the slot under test: the cases must not all fall silent
    for (const Step& step : Steps)
        for (const Loop& loop : Loops)
            for (int32_t direction : {DirectionForward, DirectionBackward})
                for (Start start : Starts)
                    for (Gains gains : GainPlans) {
                        const VoiceCase c{step, loop, direction, start, gains};
                        std::vector<int16_t> frames = noiseFrames(LongSample, static_cast<uint32_t>(cases));
                        if (loop.mode == LoopForward) frames[loop.start + loop.length] = frames[loop.start];
                        Played expected;
                        {
                            PathScope portable(MixerPath::Portable);
                            expected = play(c, frames, backing);
                        }
                        PathScope path(GetParam());
                        ASSERT_TRUE(path.entered());
                        const Played got = play(c, frames, backing);
                        const long at = firstDifference(got.out, expected.out);
                        ASSERT_EQ(at, -1) << c.name() << ": value " << at << " is " << got.out[at] << ", not "
                                          << expected.out[at];
                        for (size_t i = 0; i < got.slots.size(); ++i)
                            ASSERT_TRUE(sameSlot(got.slots[i], expected.slots[i]))
                                << c.name() << ": slot " << i % 2 << " after call " << i / 2;
                        sounding += expected.slots[expected.slots.size() - 2].sample != nullptr;
                        ++cases;
                    }
    EXPECT_EQ(cases, 7 * 6 * 2 * 4 * 4);
    EXPECT_GT(sounding, cases / 2) << "most slots should still be playing at the end";
}

// A frame that adds onto a value of nearly the opposite sign keeps only the low bits of its product, so a
// product rounded to double before the sum and one fused into it can give different floats. Every frame
// here is picked so that they do: each path must round the product first, in its wide loop (21 frames) as
// in its last frames.
TEST_P(PathEquality, ProductIsRoundedToDoubleBeforeItIsAdded) {
    PathScope path(GetParam());
    ASSERT_TRUE(path.entered());
    constexpr int32_t Frames = 21;
    constexpr int32_t Gain = 3;
    constexpr int32_t StepFrames = 2; // each frame reads a pair of sample frames of its own
    constexpr uint32_t StepFraction = 0x01234567u;
    constexpr uint32_t StartFraction =
        0x9E3779B9u; // no frame falls on a whole position, whose product is exact
    const float factor = static_cast<float>(Gain) * (1.0f / 255.0f); // the gain factor, rounded to float

    // The ramp glides from an applied gain of 77 + 133/256 towards 200: its levels in float, frame by frame.
    constexpr int32_t Applied = 77 * 256 + 133;
    constexpr int32_t Target = 200;
    const float levelStep = static_cast<float>((Target - Applied / 256) * static_cast<double>(1.0f / 255.0f) *
                                               static_cast<double>(1.0f / 128.0f));

    for (bool ramp : {false, true}) {
        SCOPED_TRACE(ramp ? "ramp" : "constant gain");
        std::vector<int16_t> frames = noiseFrames(2 * Frames + 2, ramp ? 11 : 5);
        std::vector<float> out(2 * Frames);
        std::vector<float> expected(out.size());
        float level = static_cast<float>(Applied) * (1.0f / 256.0f) * (1.0f / 255.0f);
        uint64_t p = StartFraction;
        for (int32_t k = 0; k < Frames; ++k, p += (uint64_t{StepFrames} << 32) + StepFraction) {
            const int32_t i = static_cast<int32_t>(p >> 32);
            ASSERT_EQ(i, StepFrames * k);
            const double f = static_cast<double>(static_cast<uint32_t>(p) >> 1) / 2147483648.0;
            const double g = ramp ? level : factor;
            level += levelStep;
            bool found = false;
            for (int tries = 0; tries < 1000 && !found; ++tries, ++frames[i + 1]) {
                const double value = frames[i] + f * (frames[i + 1] - frames[i]); // exact in double
                const volatile double product = value * g;
                const float cancel = -static_cast<float>(product);
                const float separate = static_cast<float>(static_cast<double>(cancel) + product);
                if (separate == static_cast<float>(std::fma(value, g, static_cast<double>(cancel)))) continue;
                found = true;
                out[2 * k] = out[2 * k + 1] = cancel;
                expected[2 * k] = expected[2 * k + 1] = separate;
            }
            ASSERT_TRUE(found) << "frame " << k << " tells the two roundings apart";
            --frames[i + 1]; // the loop stepped once more after the pick
        }
        Sample sample{};
        sample.data = frames.data();
        sample.length = 2 * Frames + 2;
        sample.loopLength = sample.length;
        sample.loopMode = LoopNone;
        resetVoices(voices);
        MixVoice& v = voices[0];
        v.sample = &sample;
        v.increment = StepFrames;
        v.incrementFraction = StepFraction;
        v.direction = DirectionForward;
        v.positionFraction = StartFraction;
        v.leftVolume = v.rightVolume = ramp ? Target : Gain;
        v.currentLeft = v.currentRight = ramp ? Applied : Gain * 256;
        mixVoices(voices, ramps, out.data(), Frames);
        for (int32_t k = 0; k < 2 * Frames; ++k) ASSERT_EQ(out[k], expected[k]) << "value " << k;
    }
}

// A ramp's levels are float sums taken frame by frame; a wide path may work them out side by side only where
// that gives the same floats. Levels and steps here sit where it would not: on and just off a binade's
// edges, at zero, negative, with steps of half an ulp (ties) and odd multiples of it, steps too small to
// move the level, and at random. Each is mixed straight through the path's ramp loop for runs of several
// lengths and compared with the portable loop: every value, the level reached and the position.
TEST_P(PathEquality, RampLevelsMatchThePortableLoopAtEveryBinadeEdge) {
    PathScope path(GetParam());
    ASSERT_TRUE(path.entered());
    const mixer_loops::FrameLoops& loops = mixer_loops::activeFrameLoops();
    std::vector<int16_t> frames = noiseFrames(4096, 21);
    const auto ulp = [](float x) { return std::nextafter(std::fabs(x), 1e30f) - std::fabs(x); };
    std::vector<float> levels = {0.0f, 1.0f, 0.25f, 0.5f, 3.0f, -0.3f, -0.25f, 1e-40f, 0.0039215689f};
    for (int32_t applied : {1, 255, 256, 8191, 32 * 256, 64 * 256 - 1, 127 * 256, 128 * 256, 65280})
        levels.push_back(static_cast<float>(applied) * (1.0f / 256.0f) * (1.0f / 255.0f));
    for (float edge : {0.25f, 0.5f, 0.125f, -0.25f}) {
        levels.push_back(std::nextafter(edge, 0.0f));
        levels.push_back(std::nextafter(edge, 2.0f * edge));
        // 32 ulps beyond the edge: a step of 11/8 ulp towards zero lands on the edge at the end of the first
        // 32 frames, where the exact sum lies nearer the float below it.
        levels.push_back(edge + std::copysign(32 * ulp(edge), edge));
    }
    uint32_t x = 12345;
    const auto random = [&x]() { return (x = x * 1664525u + 1013904223u) >> 8; }; // 24 random bits
    for (int i = 0; i < 200; ++i) levels.push_back(static_cast<float>(random()) / 16777216.0f * 1.2f);
    int cases = 0;
    for (size_t li = 0; li < levels.size(); ++li) {
        const float level = levels[li];
        const float u = ulp(level);
        std::vector<float> steps = {0.0f,       u / 2, 1.0f / 32,   -u / 2,     3 * u / 2,
                                    -3 * u / 2, u / 4, -11 * u / 8, 11 * u / 8, 5 * u / 2,
                                    -1e-3f,     7e-5f, -2.4e-5f,    1e-12f};
        for (int32_t diff : {-255, -128, -1, 1, 2, 127, 255})
            steps.push_back(static_cast<float>(diff * static_cast<double>(1.0f / 255.0f) * (1.0f / 128.0f)));
        const float randomStep =
            std::ldexp(static_cast<float>(random()) / 16777216.0f, -static_cast<int>(random() % 20));
        steps.push_back(random() % 2 ? randomStep : -randomStep);
        for (size_t si = 0; si < steps.size(); ++si) {
            // The other side moves as this one, or with a neighbour's level and step, so that either side
            // can break a chunk.
            for (bool same : {true, false})
                for (int32_t count : {128, 131, 37, 256, 64}) {
                    const float otherLevel = same ? level : levels[(li + 1) % levels.size()];
                    const float otherStep = same ? steps[si] : steps[(si + 3) % steps.size()];
                    const float steps2[2] = {steps[si], otherStep};
                    float expectedLevel[2] = {level, otherLevel};
                    float gotLevel[2] = {level, otherLevel};
                    std::vector<float> expected(2 * static_cast<size_t>(count), 0.5f);
                    std::vector<float> got(expected);
                    const uint64_t start = (uint64_t{100} << 32) | 0x9E3779B9u;
                    const uint64_t delta = (uint64_t{1} << 32) + 0x1234567u * static_cast<uint32_t>(si + 1);
                    uint64_t expectedAt = start;
                    uint64_t gotAt = start;
                    mixer_loops::portable.ramp(expected.data(), count, frames.data(), expectedAt, delta,
                                               expectedLevel, steps2);
                    loops.ramp(got.data(), count, frames.data(), gotAt, delta, gotLevel, steps2);
                    const std::string name = "level " + std::to_string(li) + " step " + std::to_string(si) +
                                             (same ? " on both sides" : "") + " frames " +
                                             std::to_string(count);
                    ASSERT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0)
                        << name << ": value " << firstDifference(got, expected);
                    for (int side = 0; side < 2; ++side)
                        ASSERT_EQ(std::memcmp(&gotLevel[side], &expectedLevel[side], sizeof(float)), 0)
                            << name << ": level reached, side " << side;
                    ASSERT_EQ(gotAt, expectedAt) << name;
                    ++cases;
                }
        }
    }
    EXPECT_GT(cases, 40000);
}

// 64-bit FNV-1a over the bytes of each block, so that whole songs can be compared block by block.
uint64_t hashBytes(const void* data, size_t size) {
    uint64_t hash = 1469598103934665603ull;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// The song once through, block by block as the stream renders it: a hash of every float block and of
// every 16-bit block.
std::vector<uint64_t> renderHashes(Module& song) {
    const int64_t total = songDurationFrames(song);
    const int32_t blockFrames = streamBlockFrames();
    std::vector<float> mix(2 * static_cast<size_t>(blockFrames));
    std::vector<int16_t> pcm(mix.size());
    std::vector<uint64_t> hashes;
    const auto player = std::make_unique<SongPlayer>();
    resetForPlayStart(*player, song);
    for (int64_t done = 0; done < total; done += blockFrames) {
        renderBlock(*player, mix.data(), pcm.data(), blockFrames);
        hashes.push_back(hashBytes(mix.data(), mix.size() * sizeof(float)));
        hashes.push_back(hashBytes(pcm.data(), pcm.size() * sizeof(int16_t)));
    }
    return hashes;
}

void expectSameSongOnBothPaths(Module& song, MixerPath path) {
    std::vector<uint64_t> expected;
    {
        PathScope portable(MixerPath::Portable);
        expected = renderHashes(song);
    }
    ASSERT_GT(expected.size(), 100u);
    PathScope scope(path);
    ASSERT_TRUE(scope.entered());
    const std::vector<uint64_t> got = renderHashes(song);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << (i % 2 ? "16-bit" : "float") << " block " << i / 2 << " differs";
}

TEST_P(PathEquality, TheEmbeddedTuneRendersIdentically) {
    Module* tune = loadEmbeddedTune();
    ASSERT_NE(tune, nullptr);
    expectSameSongOnBothPaths(*tune, GetParam());
    freeModule(tune);
}

TEST_P(PathEquality, TheStressSongRendersIdentically) {
    replay_test::StressSong stress;
    expectSameSongOnBothPaths(stress.song, GetParam());
}

// The portable path is what the others are held to; compared with itself it could never differ.
constexpr MixerPath WidePaths[] = {MixerPath::Avx2, MixerPath::Avx512};
INSTANTIATE_TEST_SUITE_P(Paths, PathEquality, ::testing::ValuesIn(WidePaths), mixer_test::pathTestName);

TEST(MixerPathChoice, NamesAndSupport) {
    EXPECT_STREQ(mixerPathName(MixerPath::Portable), "portable");
    EXPECT_STREQ(mixerPathName(MixerPath::Avx2), "avx2");
    EXPECT_STREQ(mixerPathName(MixerPath::Avx512), "avx512");
    EXPECT_TRUE(mixerPathSupported(MixerPath::Portable));
    // A processor with AVX-512F has AVX2 as well: the widest path is never below a supported one.
    if (mixerPathSupported(MixerPath::Avx512)) {
        EXPECT_TRUE(mixerPathSupported(MixerPath::Avx2));
    }
    const MixerPath active = activeMixerPath();
    EXPECT_TRUE(mixerPathSupported(active));
    for (MixerPath path : MixerPaths) {
        if (mixerPathSupported(path)) {
            PathScope scope(path);
            EXPECT_TRUE(scope.entered());
            EXPECT_EQ(activeMixerPath(), path);
        }
    }
    EXPECT_EQ(activeMixerPath(), active) << "each scope puts the path back";
}

TEST(MixerPathChoice, AnUnsupportedPathIsRefusedAndChangesNothing) {
    const MixerPath active = activeMixerPath();
    for (MixerPath path : MixerPaths) {
        if (mixerPathSupported(path)) continue;
        EXPECT_FALSE(useMixerPath(path)) << mixerPathName(path);
        EXPECT_EQ(activeMixerPath(), active);
    }
    if (mixerPathSupported(MixerPath::Avx512)) GTEST_SKIP() << "every path runs on this processor";
}

} // namespace
