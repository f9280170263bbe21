// A small two-channel song with a looped and an unlooped sample, for tests that play real replay output.
// A title other than the builder's, and notes moved by shift semitones, make songs that differ.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/xm_builder.h"

inline std::vector<uint8_t> testSongBytes(const std::string& title = "builder song", int shift = 0) {
    xmb::Module description;
    description.name = title;
    description.channels = 2;
    description.orders = {0, 0};
    xmb::Pattern pattern;
    pattern.rows = 16;
    for (int row = 0; row < 16; row += 4) {
        xmb::setCell(pattern, description.channels, row, 0,
                     {static_cast<uint8_t>(49 + row + shift), 1, 0, 0, 0});
        xmb::setCell(pattern, description.channels, row + 2, 1,
                     {static_cast<uint8_t>(61 + shift), 2, 0, 0, 0});
    }
    description.patterns.push_back(pattern);
    std::vector<int16_t> wave(256);
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int16_t>((i % 64) * 700 - 22000);
    std::vector<int16_t> click(3000);
    for (size_t i = 0; i < click.size(); ++i) click[i] = static_cast<int16_t>(i % 7 * 2000 - 6000);
    description.instruments.push_back(xmb::instrumentWith(
        {xmb::Sample{.frames = wave, .sixteenBit = true, .loopType = 2, .loopLength = 256}}));
    description.instruments.push_back(
        xmb::instrumentWith({xmb::Sample{.frames = click, .sixteenBit = true}}));
    return xmb::build(description);
}
