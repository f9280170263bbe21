// Measures of a rendered stereo mix: how alike its two sides are and how much of its energy lies in the
// high band. Small on purpose: a Hann-windowed radix-2 FFT over consecutive blocks is all it needs.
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

} // namespace stereo_measures
