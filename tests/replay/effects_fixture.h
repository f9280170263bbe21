// A tiny song built in memory and played tick by tick, for the effect-column tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/loading/module_records.h"
#include "player/output/mix_voice.h"
#include "player/replay/music_channel.h"
#include "player/replay/sequencer.h"
#include "tests/replay/song_fixture.h"

namespace effects_test {

inline constexpr uint8_t NoteC4 = 49; // cell note: period 4608 on the linear table
inline constexpr int32_t PeriodC4 = 4608;
inline constexpr uint8_t Instrument1 = 1;
inline constexpr uint8_t SampleVolume = 48;
inline constexpr int32_t SamplePanning = 128;
inline constexpr uint32_t SampleFrames = 4096;
inline constexpr uint8_t SetVolume = 0x10; // volume column 0x10 + v sets volume v

// The effect number of its tracker letter: '0'..'9' are 0..9, 'A'..'Z' are 10..35.
constexpr uint8_t fx(char letter) {
    return letter <= '9' ? static_cast<uint8_t>(letter - '0') : static_cast<uint8_t>(letter - 'A' + 10);
}

// One cell of the song: pattern of order `order`, row, channel.
struct PlacedCell {
    int32_t row;
    int32_t channel;
    PatternCell cell;
    int32_t order = 0;
};

inline PlacedCell at(int32_t row, int32_t channel, uint8_t note, uint8_t instrument, uint8_t volumeColumn,
                     char effect = '0', uint8_t param = 0, int32_t order = 0) {
    return {row, channel, {note, instrument, volumeColumn, fx(effect), param}, order};
}

struct SongShape {
    int32_t channels = 1;
    int32_t rows = 8;
    int32_t orders = 1;
    int32_t speed = 6;
    bool linear = true;
    uint8_t volumeEnvelopeFlags = 0;  // the envelope (0, 64)-(10, 0) is always stored; EnvelopeOn plays it
    uint8_t panningEnvelopeFlags = 0; // likewise the panning envelope (0, 0)-(10, 64)
    uint16_t fadeout = 0;
    int8_t relativeNote = 0;
};

// One pattern per order, one instrument with one looped sample, at play start.
struct TestSong : replay_test::TestSong {
    TestSong(const SongShape& shape, const std::vector<PlacedCell>& placed)
        : replay_test::TestSong(static_cast<int16_t>(shape.channels),
                                std::vector<int32_t>(static_cast<size_t>(shape.orders), shape.rows)) {
        std::vector<int16_t> ramp(SampleFrames);
        for (uint32_t i = 0; i < SampleFrames; ++i) ramp[i] = static_cast<int16_t>(i % 64 * 256 - 8192);
        Instrument& instrument = addInstrument(ramp, SampleVolume);
        instrument.volumeEnvelopePoints[0] = {0, 64};
        instrument.volumeEnvelopePoints[1] = {10, 0};
        instrument.volumePointCount = 2;
        instrument.volumeEnvelopeFlags = shape.volumeEnvelopeFlags;
        instrument.panningEnvelopePoints[0] = {0, 0};
        instrument.panningEnvelopePoints[1] = {10, 64};
        instrument.panningPointCount = 2;
        instrument.panningEnvelopeFlags = shape.panningEnvelopeFlags;
        instrument.fadeout = shape.fadeout;
        samples[0].relativeNote = shape.relativeNote;
        song.flags = shape.linear ? LinearFrequencyFlag : 0;
        song.defaultSpeed = static_cast<int16_t>(shape.speed);
        for (const PlacedCell& p : placed) cell(p.order, p.row, p.channel) = p.cell;
        start();
    }
};

// What a case watches after each tick.
using Probe = int32_t (*)(const Module& song, const MusicChannel& channel);

// A small song, the value to watch and what it must read after each tick, from the first row tick on.
struct TickCase {
    std::string name;
    std::vector<PlacedCell> cells;
    Probe probe;
    std::vector<int32_t> expected;
    SongShape shape = {};
    int32_t channel = 0; // the channel handed to the probe
};

inline std::vector<int32_t> playAndWatch(TestSong& test, size_t ticks, Probe probe, int32_t channel) {
    std::vector<int32_t> seen;
    for (size_t tick = 0; tick < ticks; ++tick) {
        test.song.tickHandler(test.song);
        seen.push_back(probe(test.song, test.channels[channel]));
    }
    return seen;
}

// Plays every case from play start and compares the whole tick sequence at once.
inline void expectTicks(const std::vector<TickCase>& cases) {
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestSong test(c.shape, c.cells);
        EXPECT_EQ(playAndWatch(test, c.expected.size(), c.probe, c.channel), c.expected);
    }
}

// Probes used by several families.
inline int32_t volumeOf(const Module&, const MusicChannel& c) {
    return c.volume;
}
inline int32_t periodOf(const Module&, const MusicChannel& c) {
    return c.period;
}
inline int32_t periodDeltaOf(const Module&, const MusicChannel& c) {
    return c.periodDelta;
}
inline int32_t panningOf(const Module&, const MusicChannel& c) {
    return c.panning;
}
inline int32_t voiceSlotOf(const Module&, const MusicChannel& c) {
    return c.voice->index;
}
inline int32_t voiceVolumeOf(const Module&, const MusicChannel& c) {
    return c.voice->volume;
}
inline int32_t keyOffOf(const Module&, const MusicChannel& c) {
    return c.keyOff;
}
inline int32_t fadeoutOf(const Module&, const MusicChannel& c) {
    return c.fadeoutVolume;
}
inline int32_t panEnvOutputOf(const Module&, const MusicChannel& c) {
    return c.panEnvOutput;
}
inline int32_t volumeDeltaOf(const Module&, const MusicChannel& c) {
    return c.volumeDelta;
}
inline int32_t startsVoice(const Module&, const MusicChannel& c) {
    return c.updateFlags & StartVoice;
}

} // namespace effects_test
