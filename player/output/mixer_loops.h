// The mixer's two frame loops, one set per instruction set. Every set gives the same floats bit for bit:
// each frame is interpolated in double, scaled by a float gain taken to double, added to its float and
// rounded back once; no multiply-add is fused.
#pragma once
#include <cstdint>

namespace mixer_loops {

inline constexpr int FractionBits = 32;
inline constexpr double FractionScale = 1.0 / 2147483648.0; // the top 31 fraction bits as a factor

// Adds count frames read from data at the 32.32 position onwards, scaled by constant gains, into out (float
// stereo); position moves by delta per frame (a backward step is the step negated) and ends after them.
using ConstantLoop = void (*)(float* out, int32_t count, const int16_t* data, uint64_t& position,
                              uint64_t delta, float gainLeft, float gainRight);
// The same with gains that start at level and grow by levelStep after every frame, in float arithmetic;
// level ends as it stands after count frames.
using RampLoop = void (*)(float* out, int32_t count, const int16_t* data, uint64_t& position, uint64_t delta,
                          float (&level)[2], const float (&levelStep)[2]);

struct FrameLoops {
    ConstantLoop constant;
    RampLoop ramp;
};

// Plain C++, for every processor; the wide sets finish their last few frames with it.
extern const FrameLoops portable;
// 4 frames at a time; only where the processor reports AVX2.
extern const FrameLoops avx2;
// 8 frames at a time; only where the processor reports AVX-512F.
extern const FrameLoops avx512;

// The set of the path mixVoices uses (mixer_path.h).
const FrameLoops& activeFrameLoops();

} // namespace mixer_loops
