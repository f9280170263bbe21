// The frame loops in plain C++ (two doubles at a time where the compiler can pair them).

#include "player/output/mixer_loops.h"

namespace mixer_loops {
namespace {

typedef double Double2 __attribute__((vector_size(16)));

// Reads data[i] and data[i + 1], so the sample after the last position rendered must exist too.
inline double interpolate(const int16_t* data, uint64_t position) {
    const int32_t i = static_cast<int32_t>(position >> FractionBits);
    // Dropping the lowest bit leaves 31 bits, so the value cannot turn negative as an int32_t: a
    // low word of 0x80000000 becomes 0x40000000 before scaling.
    const double f =
        static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(position) >> 1)) * FractionScale;
    const double a = data[i];
    return a + f * (data[i + 1] - a);
}

// Adds v x gains to one stereo frame, in double precision, stored back as float.
inline void addFrame(float* out, double v, Double2 gains) {
    const Double2 sum = Double2{out[0], out[1]} + Double2{v, v} * gains;
    out[0] = static_cast<float>(sum[0]);
    out[1] = static_cast<float>(sum[1]);
}

void renderConstant(float* out, int32_t count, const int16_t* data, uint64_t& position, uint64_t delta,
                    float gainLeft, float gainRight) {
    const Double2 gains = {gainLeft, gainRight};
    uint64_t p = position;
    // Two frames a pass, each with its own position: a count of 5 makes two passes, and the odd
    // frame is left to addFrame below.
    for (int32_t pairs = count >> 1; pairs > 0; --pairs, out += 4) {
        const uint64_t q = p + delta;
        const int32_t i0 = static_cast<int32_t>(p >> FractionBits);
        const int32_t i1 = static_cast<int32_t>(q >> FractionBits);
        const Double2 a = {static_cast<double>(data[i0]), static_cast<double>(data[i1])};
        const Double2 b = {static_cast<double>(data[i0 + 1]), static_cast<double>(data[i1 + 1])};
        const Double2 f = Double2{static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(p) >> 1)),
                                  static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(q) >> 1))} *
                          FractionScale;
        const Double2 v = a + f * (b - a);
        const Double2 first = Double2{out[0], out[1]} + Double2{v[0], v[0]} * gains;
        const Double2 second = Double2{out[2], out[3]} + Double2{v[1], v[1]} * gains;
        out[0] = static_cast<float>(first[0]);
        out[1] = static_cast<float>(first[1]);
        out[2] = static_cast<float>(second[0]);
        out[3] = static_cast<float>(second[1]);
        p = q + delta;
    }
    if (count & 1) {
        addFrame(out, interpolate(data, p), gains);
        p += delta;
    }
    position = p;
}

void renderRamp(float* out, int32_t count, const int16_t* data, uint64_t& position, uint64_t delta,
                float (&level)[2], const float (&levelStep)[2]) {
    float left = level[0];
    float right = level[1];
    uint64_t p = position;
    for (int32_t k = count; k > 0; --k, out += 2) {
        // The level is used before it is stepped: from 0.5 with a step of 0.25, two frames get 0.5
        // and 0.75, and 1.0 is handed back for the next run.
        addFrame(out, interpolate(data, p), Double2{left, right});
        // Stepped in float, widened only for the multiply. The rounding of each addition is part
        // of the output, so working the level out from the frame number could change samples.
        left += levelStep[0];
        right += levelStep[1];
        p += delta;
    }
    position = p;
    level[0] = left;
    level[1] = right;
}

} // namespace

// Filled by position, so the order must follow FrameLoops: constant gains first, then the ramp.
const FrameLoops portable = {renderConstant, renderRamp};

} // namespace mixer_loops
