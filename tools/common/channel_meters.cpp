#include "tools/common/channel_meters.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr int MaxBarCells = 64;
constexpr int LabelCells = 6; // "%3d |" and the closing "|"
constexpr int FullLevel = 255;
} // namespace

std::vector<std::string> meterLines(const uint8_t* levels, int32_t channelCount, int columns, int rows) {
    if (columns < MinMeterColumns || channelCount < 1 || rows < channelCount + MeterSpareRows) return {};
    const int cells = std::min(columns - 1 - LabelCells, MaxBarCells);
    std::vector<std::string> lines;
    for (int32_t c = 0; c < channelCount; ++c) {
        // Any sound at all shows at least one cell; only silence is an empty bar.
        const int filled = levels[c] == 0 ? 0 : std::max(1, levels[c] * cells / FullLevel);
        char label[16];
        std::snprintf(label, sizeof label, "%3d |", c + 1);
        lines.push_back(label + std::string(static_cast<size_t>(filled), '#') +
                        std::string(static_cast<size_t>(cells - filled), ' ') + "|");
    }
    return lines;
}
