// The measures the tune's render test relies on, checked on signals whose answers are known.
#include "tests/music/stereo_measures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double Rate = 44100.0;
// Ten blocks of 4096 take 40960 frames; the other 3140 stay pending and never reach the spectrum.
constexpr size_t Frames = 44100; // one second: many spectrum blocks and a partial one left over
// Leaves headroom for mixes: two such tones added peak at no more than 16000, within 16 bits.
constexpr double Amplitude = 8000.0;

double tone(double hertz, size_t frame, double phase = 0.0) {
    return Amplitude * std::sin(2.0 * std::numbers::pi * hertz * static_cast<double>(frame) / Rate + phase);
}

// Interleaved frames from one function per side.
template <typename Left, typename Right> std::vector<int16_t> stereo(Left left, Right right) {
    std::vector<int16_t> pcm(2 * Frames);
    for (size_t i = 0; i < Frames; ++i) {
        // The cast does not clamp, so a side must stay within the int16_t range after rounding.
        pcm[2 * i] = static_cast<int16_t>(std::lround(left(i)));
        pcm[2 * i + 1] = static_cast<int16_t>(std::lround(right(i)));
    }
    return pcm;
}

} // namespace

TEST(StereoMeasures, CorrelationTellsMonoFromWideAndInverted) {
    const auto a = [](size_t i) { return tone(440.0, i); };
    // 440 Hz completes whole cycles in the one second, so the quarter-turn products cancel. The
    // half-panned case shares a third of the left tone: (1/3) / sqrt(1/9 + 1) = 0.3162. A silent
    // side makes the norm zero, which correlation() answers with 0.
    const struct {
        const char* what;
        std::vector<int16_t> pcm;
        double expected;
    } cases[] = {
        {"mono", stereo(a, a), 1.0},
        {"opposite phase", stereo(a, [&](size_t i) { return -a(i); }), -1.0},
        {"a quarter turn apart", stereo(a, [](size_t i) { return tone(440.0, i, std::numbers::pi / 2); }),
         0.0},
        {"one side silent", stereo(a, [](size_t) { return 0.0; }), 0.0},
        {"half panned", stereo(a, [&](size_t i) { return a(i) / 3.0 + tone(1234.0, i); }), 0.3162},
    };
    for (const auto& c : cases) {
        stereo_measures::StereoSums sums;
        stereo_measures::addFrames(sums, c.pcm.data(), Frames);
        EXPECT_NEAR(stereo_measures::correlation(sums), c.expected, 0.01) << c.what;
    }
}

TEST(StereoMeasures, HighShareCountsTheEnergyAboveTheEdge) {
    // The expected share is high² / (low² + high²): amplitudes 1 and 1/3 give (1/9) / (10/9) =
    // 0.1. The tones lie far from the 2000 Hz edge compared with the 11 Hz bins, so window leakage
    // across it stays within the tolerance.
    const struct {
        const char* what;
        double lowHertz, highHertz; // one tone of each, at these amplitudes
        double lowAmplitude, highAmplitude;
        double expected;
    } cases[] = {
        {"only below", 997.0, 5003.0, 1.0, 0.0, 0.0},
        {"only above", 997.0, 5003.0, 0.0, 1.0, 1.0},
        {"equal parts", 997.0, 5003.0, 1.0, 1.0, 0.5},
        {"a tenth of the energy above", 331.0, 2503.0, 1.0, std::sqrt(1.0 / 9.0), 0.1},
    };
    for (const auto& c : cases) {
        const auto mix = [&](size_t i) {
            return c.lowAmplitude * tone(c.lowHertz, i) + c.highAmplitude * tone(c.highHertz, i);
        };
        const std::vector<int16_t> pcm = stereo(mix, mix);
        stereo_measures::Spectrum spectrum;
        // Fed in uneven pieces, as a render hands them over.
        for (size_t done = 0; done < Frames;) {
            // 1000 does not divide 4096, so blocks straddle calls: the fifth piece completes the
            // first block and leaves 904 frames pending. The last piece has 100 frames.
            const size_t piece = std::min<size_t>(1000, Frames - done);
            stereo_measures::addFrames(spectrum, pcm.data() + 2 * done, piece);
            done += piece;
        }
        EXPECT_NEAR(stereo_measures::shareAbove(spectrum, 2000.0, Rate), c.expected, 0.01) << c.what;
    }
}

TEST(StereoMeasures, LoudnessReadsAFullScaleToneInOneSideAsMinusThreeLufs) {
    // The meter's own reference: a 1 kHz sine at full scale in one channel reads -3.01 LUFS.
    constexpr double Full = 32767.0 / Amplitude;
    // The level is captured by value because the returned function outlives the call that made it.
    const auto sine = [](double level) { return [level](size_t i) { return level * tone(1000.0, i); }; };
    const auto silent = [](size_t) { return 0.0; };
    // Halving the amplitude takes off 6.02 dB, and a second equal side doubles the power, adding
    // 3.01 dB. Silence has zero power, which the gate rejects before taking its logarithm, so the
    // meter returns its floor of -70.
    const struct {
        const char* what;
        std::vector<int16_t> pcm;
        double expected;
    } cases[] = {
        {"full scale on the left", stereo(sine(Full), silent), -3.01},
        {"half scale on the left", stereo(sine(Full / 2), silent), -9.03},
        {"half scale on both sides", stereo(sine(Full / 2), sine(Full / 2)), -6.02},
        {"silence, gated away", stereo(silent, silent), -70.0},
    };
    for (const auto& c : cases) {
        // Each case needs a new meter, since filter history and step powers carry over between
        // calls. One second gives ten 100 ms steps, hence seven overlapping gating blocks.
        stereo_measures::Loudness loudness = stereo_measures::loudnessMeter(Rate);
        stereo_measures::addFrames(loudness, c.pcm.data(), Frames);
        EXPECT_NEAR(stereo_measures::integratedLoudness(loudness), c.expected, 0.05) << c.what;
    }
}
