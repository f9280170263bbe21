#include "assets/generator/sine_table.h"
#include <bit>
#include <cmath>
#include <numbers>

std::vector<uint8_t> encodeSineTable() {
    std::vector<uint8_t> out;
    for (int degree = 0; degree < SineEntries; ++degree) {
        // Rounding to whole millionths first leaves nothing of the libm's last bits in the data.
        const long long millionths = std::llround(std::sin(degree * std::numbers::pi / 180.0) * SineDecimals);
        const uint32_t bits =
            std::bit_cast<uint32_t>(static_cast<float>(static_cast<double>(millionths) / SineDecimals));
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(bits >> shift));
    }
    return out;
}
