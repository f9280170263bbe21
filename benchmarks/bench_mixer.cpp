// mixVoices in voice-frames per second on the mixer path in use: 8, 32 and 64 busy slots, looped and unlooped
// samples, at constant gain, in gain ramps, and slots that only run on silently to their sample's end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "benchmarks/mixer_path_main.h"
#include "player/output/mix_voice.h"
#include "player/replay/mix_rate.h"

namespace {

constexpr int32_t BlockFrames = 884;
constexpr uint32_t SampleFrames = 1 << 20;
constexpr uint32_t LoopStart = 1000;
constexpr uint32_t LoopLength = 3000;
// This is 1048576 - 3536 = 1045040, four blocks before the sample's end.
constexpr uint32_t RearmFrame = SampleFrames - 4 * BlockFrames; // unlooped slots restart before they end

enum class Kind { Constant, Ramp, Silent };

struct Samples {
    // The guard frames past the sample's end stay zero. Both samples point into this vector, so it
    // must not be resized once they are set.
    std::vector<int16_t> frames = std::vector<int16_t>(SampleFrames + SampleGuardFrames);
    Sample looped{};
    Sample once{};
    Samples() {
        // The factor is odd, so the values run through all 65536 levels before repeating. The
        // arithmetic is unsigned and wraps, and the cast brings it back into signed range: frame 0
        // gives -32768, frame 1 gives -24849.
        for (uint32_t i = 0; i < SampleFrames; ++i)
            frames[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
        // Frame 4000, just past the loop's end, repeats frame 1000, so a read one frame ahead
        // meets the value the loop continues with.
        frames[LoopStart + LoopLength] = frames[LoopStart];
        looped = {frames.data(), SampleFrames, LoopStart, LoopLength, 64, 0, 128, 16, LoopForward, 0};
        once = {frames.data(), SampleFrames, 0, SampleFrames, 64, 0, 128, 16, LoopNone, 0};
    }
};

MixVoice voices[VoiceSlotCount]; // the slots every case mixes

Samples& samples() {
    static Samples shared;
    return shared;
}

// Resets every slot before filling the first ones, so a run with 8 slots keeps nothing from an
// earlier run with 64.
void setUpSlots(int slots, bool looped, Kind kind) {
    resetVoices(voices);
    for (int s = 0; s < slots; ++s) {
        MixVoice& v = voices[s];
        v.sample = looped ? &samples().looped : &samples().once;
        // The slots start 37 frames apart. Even slot 63, at 2331, is still before the loop's end
        // at 4000.
        v.position = static_cast<int32_t>(s * 37);
        v.direction = DirectionForward;
        v.increment = 1;
        v.incrementFraction = 0x1234567u * static_cast<uint32_t>(s + 1); // a different pitch on each slot
        const int32_t gain = kind == Kind::Silent ? 0 : 40 + s;
        v.leftVolume = gain;
        v.rightVolume = gain / 2;
        // The current gains start at their targets, scaled by 256, so no gain change is pending at
        // first. Slot 1 has gain 41: left 41 and 10496, right 20 and 5120.
        v.currentLeft = v.leftVolume * 256;
        v.currentRight = v.rightVolume * 256;
    }
}

void BM_MixVoices(benchmark::State& state) {
    const int slots = static_cast<int>(state.range(0));
    const bool looped = state.range(1) != 0;
    const auto kind = static_cast<Kind>(state.range(2));
    setUpSlots(slots, looped, kind);
    const RampSettings ramps = rampSettingsFor(DefaultMixRate);
    // A ramp lasts ramps.frames: the ramp case mixes exactly that many frames, with new targets every call.
    const int32_t frames = kind == Kind::Ramp ? ramps.frames : BlockFrames;
    std::vector<float> out(2 * BlockFrames + 64, 0.0f);
    int32_t flip = 0;
    for (auto _ : state) {
        if (kind == Kind::Ramp) {
            // Alternates the left target between 20 on the first call and 120 on the next, so each
            // call has a new gain to reach. The right target stays as it was.
            flip ^= 1;
            for (int s = 0; s < slots; ++s) voices[s].leftVolume = flip ? 20 : 120;
        }
        mixVoices(voices, ramps, out.data(), frames);
        benchmark::DoNotOptimize(out.data());
        // Unlooped slots are sent back to the start after the mix, so they stay busy however many
        // iterations run. Looped ones need no such help.
        for (int s = 0; s < slots; ++s) {
            if (!looped && static_cast<uint32_t>(voices[s].position) > RearmFrame) voices[s].position = 0;
        }
    }
    // Counts each slot's frames separately: 32 slots over a block of 884 frames make 28288 per
    // iteration.
    state.counters["voiceFrames/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * slots * frames, benchmark::Counter::kIsRate);
}

// Registers 18 cases: three kinds, each looped and unlooped, each with three slot counts.
void mixerArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"slots", "looped", "kind"});
    for (int kind :
         {static_cast<int>(Kind::Constant), static_cast<int>(Kind::Ramp), static_cast<int>(Kind::Silent)})
        for (int looped : {1, 0})
            for (int slots : {8, 32, 64}) b->Args({slots, looped, kind});
}

BENCHMARK(BM_MixVoices)->Apply(mixerArguments);

void BM_ConvertToPcm16(benchmark::State& state) {
    std::vector<float> mix(2 * BlockFrames);
    // The values spread from -40000.5 to at most 39998.5, past both ends of the int16 range, so
    // the conversion also meets input that does not fit its output.
    for (size_t i = 0; i < mix.size(); ++i) mix[i] = static_cast<float>((i * 977) % 80000) - 40000.5f;
    std::vector<int16_t> pcm(mix.size());
    for (auto _ : state) {
        convertToPcm16(pcm.data(), mix.data(), BlockFrames);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * BlockFrames,
                                                    benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ConvertToPcm16);

} // namespace
