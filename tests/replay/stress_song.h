// A 32-channel stress song for benchmarks and whole-song comparisons: four 64-row patterns in which every
// channel starts a note every fourth row under an effect that runs on every tick, on one instrument with
// envelopes and auto-vibrato.
#pragma once
#include <cstdint>
#include <vector>

#include "player/loading/module_records.h"
#include "tests/replay/song_fixture.h"

namespace replay_test {

inline constexpr int16_t StressChannels = MaxChannels;
inline constexpr int32_t StressPatterns = 4;
inline constexpr int32_t StressRows = 64;
inline constexpr uint32_t StressSampleFrames = 4096;

// Every channel starts a note every fourth row, with an effect that runs on every tick.
inline constexpr uint8_t StressEffects[][2] = {{0x4, 0x6C}, {0x7, 0x48}, {0x0, 0x37}, {0xA, 0x21},
                                               {0x3, 0x10}, {27, 0x23},  {0x1, 0x02}, {0x6, 0x11}};

struct StressSong : TestSong {
    StressSong() : TestSong(StressChannels, std::vector<int32_t>(StressPatterns, StressRows)) {
        std::vector<int16_t> frames(StressSampleFrames);
        for (uint32_t i = 0; i < StressSampleFrames; ++i)
            frames[i] = static_cast<int16_t>((i * 37) % 2048 * 16 - 16384);
        Instrument& instrument = addInstrument(frames, 48);
        instrument.volumeEnvelopePoints[0] = {0, 64};
        instrument.volumeEnvelopePoints[1] = {20, 40};
        instrument.volumeEnvelopePoints[2] = {60, 20};
        instrument.volumePointCount = 3;
        instrument.volumeEnvelopeFlags = EnvelopeOn;
        instrument.panningEnvelopePoints[0] = {0, 16};
        instrument.panningEnvelopePoints[1] = {30, 48};
        instrument.panningPointCount = 2;
        instrument.panningEnvelopeFlags = EnvelopeOn;
        instrument.vibratoDepth = 6;
        instrument.vibratoRate = 12;
        instrument.vibratoSweep = 10;
        for (int32_t p = 0; p < StressPatterns; ++p) {
            for (int32_t row = 0; row < StressRows; ++row) {
                for (int32_t c = 0; c < StressChannels; ++c) {
                    PatternCell& stressCell = cell(p, row, c);
                    stressCell.effect = StressEffects[c % 8][0];
                    stressCell.effectParam = StressEffects[c % 8][1];
                    if ((row + c) % 4 == 0) {
                        stressCell.note = static_cast<uint8_t>(25 + (row * 7 + c * 3) % 48);
                        stressCell.instrument = 1;
                    }
                }
            }
        }
    }
};

} // namespace replay_test
