// Measures of a rendered stereo mix: how alike its two sides are, how much of its energy lies in the
// high band and how loud it is. Small on purpose: a Hann-windowed radix-2 FFT over consecutive blocks, and
// the K-weighted, gated loudness of broadcast metering (two biquads, 400 ms blocks).
#pragma once
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace stereo_measures {

inline constexpr int SpectrumBlock = 4096; // frames per FFT block: about 11 Hz a bin at 44 100 Hz

// Running sums over interleaved left/right frames.
struct StereoSums {
    double leftSquares = 0.0, rightSquares = 0.0, products = 0.0;
};

inline void addFrames(StereoSums& sums, const int16_t* pcm, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
        const double left = pcm[2 * i], right = pcm[2 * i + 1];
        sums.leftSquares += left * left;
        sums.rightSquares += right * right;
        sums.products += left * right;
    }
}

// Pearson correlation of left and right about zero (the mix carries no DC): 1 for mono, 0 for unrelated
// sides, -1 for sides in opposite phase.
inline double correlation(const StereoSums& sums) {
    const double norm = std::sqrt(sums.leftSquares * sums.rightSquares);
    return norm > 0.0 ? sums.products / norm : 0.0;
}

// In-place iterative radix-2 FFT; the size must be a power of two.
inline void fft(std::vector<std::complex<double>>& data) {
    const size_t n = data.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> turn =
            std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(length));
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = data[start + k], odd = data[start + k + length / 2] * w;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                w *= turn;
            }
        }
    }
}

// Energy per FFT bin (0 .. SpectrumBlock / 2), both sides summed, collected block by block.
struct Spectrum {
    std::vector<double> binEnergy = std::vector<double>(SpectrumBlock / 2 + 1, 0.0);
    std::vector<int16_t> pending; // interleaved frames not yet filling a block
};

inline void addBlock(Spectrum& spectrum, const int16_t* pcm) {
    std::vector<std::complex<double>> side(SpectrumBlock);
    for (int channel = 0; channel < 2; ++channel) {
        for (int i = 0; i < SpectrumBlock; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / SpectrumBlock);
            side[static_cast<size_t>(i)] = hann * pcm[2 * i + channel];
        }
        fft(side);
        for (size_t k = 0; k < spectrum.binEnergy.size(); ++k) spectrum.binEnergy[k] += std::norm(side[k]);
    }
}

inline void addFrames(Spectrum& spectrum, const int16_t* pcm, size_t frames) {
    spectrum.pending.insert(spectrum.pending.end(), pcm, pcm + 2 * frames);
    size_t used = 0;
    for (; spectrum.pending.size() - used >= 2 * size_t{SpectrumBlock}; used += 2 * size_t{SpectrumBlock})
        addBlock(spectrum, spectrum.pending.data() + used);
    spectrum.pending.erase(spectrum.pending.begin(), spectrum.pending.begin() + static_cast<ptrdiff_t>(used));
}

// The share of the energy at or above `hertz`, from 0 to 1; the DC bin counts in neither part.
inline double shareAbove(const Spectrum& spectrum, double hertz, double frameRate) {
    double above = 0.0, total = 0.0;
    for (size_t k = 1; k < spectrum.binEnergy.size(); ++k) {
        total += spectrum.binEnergy[k];
        if (static_cast<double>(k) * frameRate / SpectrumBlock >= hertz) above += spectrum.binEnergy[k];
    }
    return total > 0.0 ? above / total : 0.0;
}

// One biquad section, direct form I.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

inline double run(Biquad& f, double x) {
    const double y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
    f.x2 = f.x1;
    f.x1 = x;
    f.y2 = f.y1;
    f.y1 = y;
    return y;
}

// The K-weighting at `rate`: a +4 dB shelf above about 1.7 kHz, then a high-pass at about 38 Hz, both
// designed from their analogue prototypes through the bilinear transform.
inline std::vector<Biquad> kWeighting(double rate) {
    const double shelfK = std::tan(std::numbers::pi * 1681.974450955533 / rate);
    const double shelfQ = 0.7071752369554196;
    const double vh = std::pow(10.0, 3.999843853973347 / 20.0), vb = std::pow(vh, 0.4996667741545416);
    const double shelfA0 = 1.0 + shelfK / shelfQ + shelfK * shelfK;
    const Biquad shelf{
        (vh + vb * shelfK / shelfQ + shelfK * shelfK) / shelfA0, 2.0 * (shelfK * shelfK - vh) / shelfA0,
        (vh - vb * shelfK / shelfQ + shelfK * shelfK) / shelfA0, 2.0 * (shelfK * shelfK - 1.0) / shelfA0,
        (1.0 - shelfK / shelfQ + shelfK * shelfK) / shelfA0};
    const double passK = std::tan(std::numbers::pi * 38.13547087602444 / rate);
    const double passQ = 0.5003270373238773;
    const double passA0 = 1.0 + passK / passQ + passK * passK;
    const Biquad highPass{1.0, -2.0, 1.0, 2.0 * (passK * passK - 1.0) / passA0,
                          (1.0 - passK / passQ + passK * passK) / passA0};
    return {shelf, highPass};
}

// K-weighted power in 100 ms steps, both sides summed; four steps make one 400 ms gating block.
struct Loudness {
    double rate = 0.0;
    std::vector<Biquad> left, right;
    std::vector<double> stepPowers;
    double sum = 0.0;
    size_t framesInStep = 0;
};

// A meter for frames at `rate`, nothing measured yet.
inline Loudness loudnessMeter(double rate) {
    Loudness loudness;
    loudness.rate = rate;
    loudness.left = loudness.right = kWeighting(rate);
    return loudness;
}

inline void addFrames(Loudness& loudness, const int16_t* pcm, size_t frames) {
    const auto stepFrames = static_cast<size_t>(loudness.rate / 10.0);
    for (size_t i = 0; i < frames; ++i) {
        double l = pcm[2 * i] / 32768.0, r = pcm[2 * i + 1] / 32768.0;
        for (Biquad& f : loudness.left) l = run(f, l);
        for (Biquad& f : loudness.right) r = run(f, r);
        loudness.sum += l * l + r * r;
        if (++loudness.framesInStep == stepFrames) {
            loudness.stepPowers.push_back(loudness.sum / static_cast<double>(stepFrames));
            loudness.sum = 0.0;
            loudness.framesInStep = 0;
        }
    }
}

// Integrated loudness in LUFS: blocks below -70 LUFS are dropped, then those more than 10 LU under the
// mean of the rest; -70 when nothing is left.
inline double integratedLoudness(const Loudness& loudness) {
    constexpr double Offset = -0.691, AbsoluteGate = -70.0, RelativeGate = -10.0;
    auto lufs = [](double power) { return Offset + 10.0 * std::log10(power); };
    std::vector<double> blocks;
    for (size_t i = 3; i < loudness.stepPowers.size(); ++i)
        blocks.push_back((loudness.stepPowers[i - 3] + loudness.stepPowers[i - 2] +
                          loudness.stepPowers[i - 1] + loudness.stepPowers[i]) /
                         4.0);
    auto gatedMean = [&blocks, &lufs](double gate) {
        double sum = 0.0;
        size_t count = 0;
        for (double power : blocks) {
            if (power > 0.0 && lufs(power) > gate) {
                sum += power;
                ++count;
            }
        }
        return count ? sum / static_cast<double>(count) : 0.0;
    };
    const double ungated = gatedMean(AbsoluteGate);
    if (ungated <= 0.0) return AbsoluteGate;
    const double gated = gatedMean(lufs(ungated) + RelativeGate);
    return gated > 0.0 ? lufs(gated) : AbsoluteGate;
}

} // namespace stereo_measures
