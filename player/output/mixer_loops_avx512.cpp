// The frame loops eight frames at a time in AVX-512, for processors that report AVX-512F; the build itself
// asks for no more than the baseline, so only these functions carry the wider instruction set.
#include "player/output/mixer_loops.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstring>

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 intrinsics leave the lanes they do not compute undefined on purpose, then warn about it.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define QUARN_AVX512 __attribute__((target("avx512f")))

namespace mixer_loops {
namespace {

constexpr int Frames = 8;
constexpr int SampleBits = 16;
constexpr uint64_t FractionMask = 0xFFFFFFFE;    // the top 31 fraction bits, in place
constexpr int MantissaShift = 20;                // moves them to the top of a double's mantissa
constexpr uint64_t OneBits = 0x3FF0000000000000; // 1.0 as a double
constexpr int Half = Frames / 2;

// The next eight frames, held in the order 0, 4, 1, 5, 2, 6, 3, 7: duplicating each 128-bit lane's low
// and high value then gives frames 0-3 and 4-7 as stereo pairs without crossing lanes.
struct Cursor {
    uint64_t p;             // frame 0's position
    uint64_t steps[Frames]; // 1 to 8 steps: to frames 1 to 7, and to the next eight
    __m512i at;             // the eight positions, in that order
    __m512i advance;        // eight steps
};

QUARN_AVX512 inline Cursor cursorFrom(uint64_t p, uint64_t delta) {
    Cursor c{};
    c.p = p;
    for (int k = 0; k < Frames; ++k) c.steps[k] = static_cast<uint64_t>(k + 1) * delta;
    const auto lane = [&](int frame) {
        return static_cast<long long>(p + static_cast<uint64_t>(frame) * delta);
    };
    c.at = _mm512_setr_epi64(lane(0), lane(4), lane(1), lane(5), lane(2), lane(6), lane(3), lane(7));
    c.advance = _mm512_set1_epi64(static_cast<long long>(Frames * delta));
    return c;
}

QUARN_AVX512 inline void advance(Cursor& c) {
    c.p += c.steps[Frames - 1];
    c.at = _mm512_add_epi64(c.at, c.advance);
}

// A frame and its right neighbour, as one 32-bit word (the neighbour in the upper half).
inline int32_t pairAt(const int16_t* data, uint64_t position) {
    int32_t pair;
    std::memcpy(&pair, data + static_cast<int32_t>(position >> FractionBits), sizeof pair);
    return pair;
}

// The pairs of frames first, first + 4, first + 1 and first + 5, in that order.
QUARN_AVX512 inline __m128i pairsFrom(const int16_t* data, const Cursor& c, int first) {
    const auto at = [&](int frame) { return frame == 0 ? c.p : c.p + c.steps[frame - 1]; };
    __m128i pairs = _mm_cvtsi32_si128(pairAt(data, at(first)));
    pairs = _mm_insert_epi32(pairs, pairAt(data, at(first + Half)), 1);
    pairs = _mm_insert_epi32(pairs, pairAt(data, at(first + 1)), 2);
    return _mm_insert_epi32(pairs, pairAt(data, at(first + 1 + Half)), 3);
}

// The eight frames' interpolated values, a + f x (b - a) in double, in the cursor's order. Single reads,
// as on the four-frame path.
QUARN_AVX512 inline __m512d interpolate8(const int16_t* data, const Cursor& c) {
    const __m256i pairs = _mm256_set_m128i(pairsFrom(data, c, 2), pairsFrom(data, c, 0));
    const __m256i a = _mm256_srai_epi32(_mm256_slli_epi32(pairs, SampleBits), SampleBits);
    const __m256i difference = _mm256_sub_epi32(_mm256_srai_epi32(pairs, SampleBits), a); // b - a, exact
    // f = 1.f - 1 from the fraction's top 31 bits placed in the mantissa, exact as the scaled integer is.
    const __m512i oneAndF = _mm512_or_si512(
        _mm512_slli_epi64(_mm512_and_si512(c.at, _mm512_set1_epi64(FractionMask)), MantissaShift),
        _mm512_set1_epi64(OneBits));
    const __m512d f = _mm512_sub_pd(_mm512_castsi512_pd(oneAndF), _mm512_set1_pd(1.0));
    return _mm512_add_pd(_mm512_cvtepi32_pd(a), _mm512_mul_pd(f, _mm512_cvtepi32_pd(difference)));
}

// out's eight stereo frames += v x gains, per frame: first and second hold the gains of frames 0-3 and 4-7.
QUARN_AVX512 inline void addFrames8(float* out, __m512d v, __m512d first, __m512d second) {
    const __m512d low =
        _mm512_add_pd(_mm512_cvtps_pd(_mm256_loadu_ps(out)), _mm512_mul_pd(_mm512_movedup_pd(v), first));
    const __m512d high = _mm512_add_pd(_mm512_cvtps_pd(_mm256_loadu_ps(out + 2 * Half)),
                                       _mm512_mul_pd(_mm512_unpackhi_pd(v, v), second));
    _mm256_storeu_ps(out, _mm512_cvtpd_ps(low));
    _mm256_storeu_ps(out + 2 * Half, _mm512_cvtpd_ps(high));
}

QUARN_AVX512 void renderConstant(float* out, int32_t count, const int16_t* data, uint64_t& position,
                                 uint64_t delta, float gainLeft, float gainRight) {
    const __m512d gains = _mm512_cvtps_pd(
        _mm256_setr_ps(gainLeft, gainRight, gainLeft, gainRight, gainLeft, gainRight, gainLeft, gainRight));
    Cursor cursor = cursorFrom(position, delta);
    const int32_t blocks = count / Frames;
    for (int32_t k = blocks; k > 0; --k, out += 2 * Frames) {
        addFrames8(out, interpolate8(data, cursor), gains, gains);
        advance(cursor);
    }
    position += static_cast<uint64_t>(blocks) * Frames * delta;
    portable.constant(out, count - blocks * Frames, data, position, delta, gainLeft, gainRight);
}

// Four frames' levels [l0 l1 l2 l3], each holding left and right in its low two lanes, as four stereo gains.
QUARN_AVX512 inline __m512d gainsOf(__m128 l0, __m128 l1, __m128 l2, __m128 l3) {
    return _mm512_cvtps_pd(_mm256_set_m128(_mm_movelh_ps(l2, l3), _mm_movelh_ps(l0, l1)));
}

QUARN_AVX512 void renderRamp(float* out, int32_t count, const int16_t* data, uint64_t& position,
                             uint64_t delta, float (&level)[2], const float (&levelStep)[2]) {
    // The levels run frame by frame, one float addition each, exactly as a frame at a time would.
    __m128 now = _mm_setr_ps(level[0], level[1], 0.0f, 0.0f);
    const __m128 step = _mm_setr_ps(levelStep[0], levelStep[1], 0.0f, 0.0f);
    Cursor cursor = cursorFrom(position, delta);
    const int32_t blocks = count / Frames;
    for (int32_t k = blocks; k > 0; --k, out += 2 * Frames) {
        const __m128 l1 = _mm_add_ps(now, step);
        const __m128 l2 = _mm_add_ps(l1, step);
        const __m128 l3 = _mm_add_ps(l2, step);
        const __m128 l4 = _mm_add_ps(l3, step);
        const __m128 l5 = _mm_add_ps(l4, step);
        const __m128 l6 = _mm_add_ps(l5, step);
        const __m128 l7 = _mm_add_ps(l6, step);
        const __m512d first = gainsOf(now, l1, l2, l3);
        const __m512d second = gainsOf(l4, l5, l6, l7);
        now = _mm_add_ps(l7, step);
        addFrames8(out, interpolate8(data, cursor), first, second);
        advance(cursor);
    }
    position += static_cast<uint64_t>(blocks) * Frames * delta;
    level[0] = _mm_cvtss_f32(now);
    level[1] = _mm_cvtss_f32(_mm_shuffle_ps(now, now, 1));
    portable.ramp(out, count - blocks * Frames, data, position, delta, level, levelStep);
}

} // namespace

const FrameLoops avx512 = {renderConstant, renderRamp};

} // namespace mixer_loops

#else

namespace mixer_loops {
const FrameLoops avx512 = {nullptr, nullptr}; // never chosen: no such processor
} // namespace mixer_loops

#endif
