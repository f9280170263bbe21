/*
 * Computes waveforms as integer frames and reduces them to 8-bit sample data. The oscillators read
 * a 32-bit phase whose unsigned overflow is the wrap into the next turn, and phaseStep gives the
 * amount to add per frame. Noise and Lowpass carry state from call to call, so call order shapes
 * the result. Waves keep 32-bit frames while harmonics are summed, and toEightBit fits them to a
 * peak.
 */
#include "assets/music/synth.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint32_t HalfTurn = 0x80000000u;

} // namespace

// A zero state stays zero through the shifts and would give -32768 on every call, so the seed must
// be nonzero.
int32_t nextNoise(Noise& noise) {
    uint32_t x = noise.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noise.state = x;
    return static_cast<int32_t>(x >> 16) - 32768;
}

// Bhaskara's rational approximation on each half turn, within 0.2 % of full scale: well below the
// 8-bit resolution the samples end up in.
int32_t sine(uint32_t phase) {
    const int64_t u = (phase & (HalfTurn - 1)) >> 15; // position in the half turn, 0..65535
    const int64_t p = u * (UnitQ16 - u);              // u(1 - u) in 0.32
    // At a quarter turn u is 32768 and p is 2^30, so the quotient is exactly FullScale; the
    // numerator reaches about 2^49, hence 64 bits.
    const int64_t value = (16 * p * FullScale) / (5 * (int64_t{1} << 32) - 4 * p);
    return static_cast<int32_t>(phase & HalfTurn ? -value : value);
}

int32_t saw(uint32_t phase) {
    return static_cast<int32_t>(phase >> 16) - 32768;
}

int32_t pulse(uint32_t phase, uint32_t width) {
    return (phase >> 16) < width ? FullScale : -FullScale;
}

uint32_t phaseStep(int64_t hertzQ8, int64_t rate) {
    return static_cast<uint32_t>((hertzQ8 << 24) / rate); // 2^32 / 256 = 2^24
}

int32_t filter(Lowpass& lowpass, int32_t frame) {
    lowpass.state += static_cast<int32_t>((int64_t{frame - lowpass.state} * lowpass.coefficient) >> 16);
    return lowpass.state;
}

int32_t scaleQ16(int32_t value, int32_t factor) {
    return static_cast<int32_t>((int64_t{value} * factor) / UnitQ16);
}

Wave additiveCycle(int length, const std::vector<int32_t>& amplitudes, uint32_t phaseOffset) {
    Wave cycle(static_cast<size_t>(length), 0);
    const uint32_t step = static_cast<uint32_t>(PhaseTurn / static_cast<uint64_t>(length));
    for (size_t h = 0; h < amplitudes.size(); ++h) {
        const uint32_t harmonic = static_cast<uint32_t>(h + 1);
        for (int i = 0; i < length; ++i) {
            // Unsigned wrap drops whole turns, so high harmonics need no reduction.
            const uint32_t phase = harmonic * (static_cast<uint32_t>(i) * step + phaseOffset);
            cycle[static_cast<size_t>(i)] +=
                static_cast<int32_t>(int64_t{sine(phase)} * amplitudes[h] / 1000);
        }
    }
    return cycle;
}

std::vector<int8_t> toEightBit(const Wave& wave, int32_t peak) {
    // Starting at 1 keeps an all-zero wave from dividing by zero.
    int32_t loudest = 1;
    for (int32_t frame : wave) loudest = std::max(loudest, std::abs(frame));
    std::vector<int8_t> frames;
    frames.reserve(wave.size());
    for (int32_t frame : wave) {
        const int64_t scaled = int64_t{frame} * peak * 2;
        // Rounds halves away from zero: frame 1, loudest 2 and peak 127 give 256 / 4 = 64, and
        // frame -1 gives -64.
        const int64_t rounded = (scaled + (scaled >= 0 ? loudest : -loudest)) / (2 * int64_t{loudest});
        frames.push_back(static_cast<int8_t>(std::clamp<int64_t>(rounded, -127, 127)));
    }
    return frames;
}

void append(Wave& a, const Wave& b) {
    a.insert(a.end(), b.begin(), b.end());
}
