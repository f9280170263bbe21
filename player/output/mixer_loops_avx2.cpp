// The frame loops four frames at a time in AVX2, for processors that report it; the build itself asks for
// no more than the baseline, so only these functions carry the wider instruction set.
#include "player/output/mixer_loops.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstring>

#define QUARN_AVX2 __attribute__((target("avx2")))

namespace mixer_loops {
namespace {

constexpr int Frames = 4;
constexpr int32_t TwiceFirstLessSecond = static_cast<int32_t>(0xFFFF0002); // 16-bit factors 2 and -1
constexpr int32_t SecondLessFirst = 0x1FFFF;                               // 16-bit factors -1 and 1
constexpr uint64_t FractionMask = 0xFFFFFFFE;    // the top 31 fraction bits, in place
constexpr int MantissaShift = 20;                // moves them to the top of a double's mantissa
constexpr uint64_t OneBits = 0x3FF0000000000000; // 1.0 as a double

// The next four frames, held in the order 0, 2, 1, 3: duplicating each 128-bit lane's low and high value
// then gives frames 0-1 and 2-3 as stereo pairs without crossing lanes.
struct Cursor {
    uint64_t p;        // frame 0's position
    uint64_t steps[4]; // 1 to 4 steps: to frames 1, 2 and 3, and to the next four
    __m256i at;        // the four positions, in that order
    __m256i advance;   // four steps
};

QUARN_AVX2 inline Cursor cursorFrom(uint64_t p, uint64_t delta) {
    return {p,
            {delta, 2 * delta, 3 * delta, Frames * delta},
            _mm256_setr_epi64x(static_cast<long long>(p), static_cast<long long>(p + 2 * delta),
                               static_cast<long long>(p + delta), static_cast<long long>(p + 3 * delta)),
            _mm256_set1_epi64x(static_cast<long long>(Frames * delta))};
}

QUARN_AVX2 inline void advance(Cursor& c) {
    c.p += c.steps[3];
    c.at = _mm256_add_epi64(c.at, c.advance);
}

// A frame and its right neighbour, as one 32-bit word (the neighbour in the upper half).
inline int32_t pairAt(const int16_t* data, uint64_t position) {
    int32_t pair;
    std::memcpy(&pair, data + static_cast<int32_t>(position >> FractionBits), sizeof pair);
    return pair;
}

// The four frames' interpolated values, a + f x (b - a), in the cursor's order. Single reads beat the
// processor's gather here. The value is formed as (2a - b) + (1 + f) x (b - a): every part and the sum are
// exact in double (the result needs 48 bits), so it is the same double, one subtraction fewer.
QUARN_AVX2 inline __m256d interpolate4(const int16_t* data, const Cursor& c) {
    __m128i pairs = _mm_cvtsi32_si128(pairAt(data, c.p));
    pairs = _mm_insert_epi32(pairs, pairAt(data, c.p + c.steps[1]), 1);
    pairs = _mm_insert_epi32(pairs, pairAt(data, c.p + c.steps[0]), 2);
    pairs = _mm_insert_epi32(pairs, pairAt(data, c.p + c.steps[2]), 3);
    // Each pair's 2a - b and b - a, in one multiply-add of 16-bit words each: exact.
    const __m128i base = _mm_madd_epi16(pairs, _mm_set1_epi32(TwiceFirstLessSecond));
    const __m128i difference = _mm_madd_epi16(pairs, _mm_set1_epi32(SecondLessFirst));
    // 1 + f from the fraction's top 31 bits placed in the mantissa, exact as the scaled integer is.
    const __m256i onePlusF = _mm256_or_si256(
        _mm256_slli_epi64(_mm256_and_si256(c.at, _mm256_set1_epi64x(FractionMask)), MantissaShift),
        _mm256_set1_epi64x(OneBits));
    return _mm256_add_pd(_mm256_cvtepi32_pd(base),
                         _mm256_mul_pd(_mm256_castsi256_pd(onePlusF), _mm256_cvtepi32_pd(difference)));
}

// out's four stereo frames += v x gains, per frame: first and second hold the gains of frames 0-1 and 2-3.
QUARN_AVX2 inline void addFrames4(float* out, __m256d v, __m256d first, __m256d second) {
    const __m256d low =
        _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out)), _mm256_mul_pd(_mm256_movedup_pd(v), first));
    const __m256d high = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out + 4)),
                                       _mm256_mul_pd(_mm256_unpackhi_pd(v, v), second));
    _mm_storeu_ps(out, _mm256_cvtpd_ps(low));
    _mm_storeu_ps(out + 4, _mm256_cvtpd_ps(high));
}

QUARN_AVX2 void renderConstant(float* out, int32_t count, const int16_t* data, uint64_t& position,
                               uint64_t delta, float gainLeft, float gainRight) {
    const __m256d gains = _mm256_cvtps_pd(_mm_setr_ps(gainLeft, gainRight, gainLeft, gainRight));
    Cursor cursor = cursorFrom(position, delta);
    const int32_t blocks = count / Frames;
    for (int32_t k = blocks; k > 0; --k, out += 2 * Frames) {
        addFrames4(out, interpolate4(data, cursor), gains, gains);
        advance(cursor);
    }
    position += static_cast<uint64_t>(blocks) * Frames * delta;
    portable.constant(out, count - blocks * Frames, data, position, delta, gainLeft, gainRight);
}

// A ramp's level steps frame by frame, level = level + step in float. Inside one binade (one sign and
// exponent) and away from its floor, every such sum rounds to the same multiple of the binade's ulp once a
// tie, if any, has settled on an even last bit: the levels are then level + k x increment, each exact in
// float. The ramp is planned in chunks of this many frames; a chunk where both sides are so steady takes its
// levels four frames at a time, already in double, instead of one float sum and conversion per frame.
constexpr int32_t ChunkFrames = 32;
constexpr uint32_t MantissaBits = 23;
constexpr uint32_t MantissaMask = (uint32_t{1} << MantissaBits) - 1;

QUARN_AVX2 inline uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// True, with increment and the level after frames, when the next frames + 1 levels from level are
// level + k x increment exactly, as adding step one frame at a time gives them.
QUARN_AVX2 inline bool steadyLevels(float level, float step, int32_t frames, float& increment, float& last) {
    const float first = level + step;
    const float second = first + step;
    increment = second - first;                   // exact within one binade, as the checks below require
    if (first - level != increment) return false; // a tie that settles only after the first step (or NaN)
    last = level + static_cast<float>(frames) * increment;
    const uint32_t binade = bitsOf(level) >> MantissaBits;    // sign and exponent
    if (bitsOf(last) >> MantissaBits != binade) return false; // the levels between lie in it too
    // Towards zero, a level landing on the binade's floor may round below it: not steady.
    const bool towardsZero = increment != 0.0f && (increment < 0.0f) != (level < 0.0f);
    return !(towardsZero && (bitsOf(last) & MantissaMask) == 0);
}

// Levels of frames 0-1 and 2-3 (left and right each) as doubles, from the left and right levels in now's
// low lanes, stepped one frame at a time; now moves on four frames.
QUARN_AVX2 inline void stepLevels4(__m128& now, __m128 step, __m256d& first, __m256d& second) {
    const __m128 l1 = _mm_add_ps(now, step);
    const __m128 l2 = _mm_add_ps(l1, step);
    const __m128 l3 = _mm_add_ps(l2, step);
    first = _mm256_cvtps_pd(_mm_movelh_ps(now, l1));
    second = _mm256_cvtps_pd(_mm_movelh_ps(l2, l3));
    now = _mm_add_ps(l3, step);
}

QUARN_AVX2 void renderRamp(float* out, int32_t count, const int16_t* data, uint64_t& position, uint64_t delta,
                           float (&level)[2], const float (&levelStep)[2]) {
    __m128 now = _mm_setr_ps(level[0], level[1], 0.0f, 0.0f);
    const __m128 step = _mm_setr_ps(levelStep[0], levelStep[1], 0.0f, 0.0f);
    Cursor cursor = cursorFrom(position, delta);
    const int32_t blocks = count / Frames;
    constexpr int32_t ChunkBlocks = ChunkFrames / Frames;
    for (int32_t left = blocks; left > 0;) {
        const int32_t chunk = left < ChunkBlocks ? left : ChunkBlocks;
        left -= chunk;
        float increment[2];
        float last[2];
        const float l = _mm_cvtss_f32(now);
        const float r = _mm_cvtss_f32(_mm_shuffle_ps(now, now, 1));
        if (chunk == ChunkBlocks && steadyLevels(l, levelStep[0], ChunkFrames, increment[0], last[0]) &&
            steadyLevels(r, levelStep[1], ChunkFrames, increment[1], last[1])) {
            // Frames 0-3 of each step of four: level + {0, 1, 2, 3} x increment, then four increments on.
            // Every such level is a float, so the doubles hold them exactly and sum them exactly: no
            // conversion per frame.
            const __m128 once = _mm_setr_ps(0.0f, 0.0f, increment[0], increment[1]);
            __m256d low = _mm256_cvtps_pd(_mm_add_ps(_mm_movelh_ps(now, now), once));
            const __m256d twice = _mm256_cvtps_pd(
                _mm_setr_ps(2 * increment[0], 2 * increment[1], 2 * increment[0], 2 * increment[1]));
            __m256d high = _mm256_add_pd(low, twice);
            const __m256d fourTimes = _mm256_add_pd(twice, twice);
            for (int32_t k = chunk; k > 0; --k, out += 2 * Frames) {
                addFrames4(out, interpolate4(data, cursor), low, high);
                low = _mm256_add_pd(low, fourTimes);
                high = _mm256_add_pd(high, fourTimes);
                advance(cursor);
            }
            // Known before the loop, so the next chunk's plan need not wait for it.
            now = _mm_setr_ps(last[0], last[1], 0.0f, 0.0f);
        } else {
            for (int32_t k = chunk; k > 0; --k, out += 2 * Frames) {
                __m256d first;
                __m256d second;
                stepLevels4(now, step, first, second);
                addFrames4(out, interpolate4(data, cursor), first, second);
                advance(cursor);
            }
        }
    }
    position += static_cast<uint64_t>(blocks) * Frames * delta;
    level[0] = _mm_cvtss_f32(now);
    level[1] = _mm_cvtss_f32(_mm_shuffle_ps(now, now, 1));
    portable.ramp(out, count - blocks * Frames, data, position, delta, level, levelStep);
}

} // namespace

const FrameLoops avx2 = {renderConstant, renderRamp};

} // namespace mixer_loops

#else

namespace mixer_loops {
const FrameLoops avx2 = {nullptr, nullptr}; // never chosen: no such processor
} // namespace mixer_loops

#endif
