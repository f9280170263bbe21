// Integer sound synthesis for the tune's samples: every step is exact integer arithmetic, so the
// module comes out byte for byte the same on every compiler and machine.
#pragma once
#include <cstdint>
#include <vector>

inline constexpr int32_t FullScale = 32767;              // working frames run in -FullScale..FullScale
inline constexpr int32_t UnitQ16 = 65536;                // 1.0 in the 16.16 factors below
inline constexpr uint64_t PhaseTurn = uint64_t{1} << 32; // one cycle of a 32-bit phase

using Wave = std::vector<int32_t>;

// A fixed-seed xorshift generator: the tune's only source of noise.
struct Noise {
    uint32_t state;
};
// The next noise frame, -32768..32767.
int32_t nextNoise(Noise& noise);

// sin of a 32-bit phase (a full turn is 2^32), scaled to -FullScale..FullScale.
int32_t sine(uint32_t phase);
// Rising ramp from -32768 to 32767 over one turn.
int32_t saw(uint32_t phase);
// +FullScale for the first `width` of the turn (in 1/65536 turn), -FullScale after.
int32_t pulse(uint32_t phase, uint32_t width);

// The phase step of `hertz` (in 1/256 Hz) at `rate` frames per second.
uint32_t phaseStep(int64_t hertzQ8, int64_t rate);

// One-pole low-pass; `coefficient` in 16.16, 0 (closed) to UnitQ16 (open).
struct Lowpass {
    int32_t state;
    int32_t coefficient;
};
// Filters one frame.
int32_t filter(Lowpass& lowpass, int32_t frame);

// value x factor (16.16), truncating toward zero.
int32_t scaleQ16(int32_t value, int32_t factor);

// One exactly periodic cycle of `length` frames from harmonic amplitudes (harmonic h + 1 gets
// amplitudes[h], in 1/1000 of full scale); `phaseOffset` turns every harmonic by h x offset.
Wave additiveCycle(int length, const std::vector<int32_t>& amplitudes, uint32_t phaseOffset = 0);

// Scales the frames so the loudest reaches `peak` (1..127) and rounds them to 8 bits.
std::vector<int8_t> toEightBit(const Wave& wave, int32_t peak);
// Appends b to a.
void append(Wave& a, const Wave& b);
