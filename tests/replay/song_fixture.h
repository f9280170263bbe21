// A song built directly in memory for the replay tests: patterns of empty cells, instruments with one
// looped sample each, and the play-start reset.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "player/loading/module_records.h"
#include "player/output/mix_voice.h"
#include "player/replay/music_channel.h"
#include "player/replay/replay_tables.h"
#include "player/replay/sequencer.h"

namespace replay_test {

struct TestSong {
    Module song{};
    std::unique_ptr<ReplayTables> tables = std::make_unique<ReplayTables>(); // the song's channels and voices
    MusicChannel* channels = tables->channels;
    MixVoice* voices = tables->voices;
    std::deque<std::vector<PatternCell>> cells;
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments; // reserved up front, so references stay valid
    std::deque<Sample> samples;
    std::deque<std::vector<int16_t>> frames;

    // patternRows gives each pattern's row count; the order table plays them in turn.
    explicit TestSong(int16_t channelCount = 4, std::vector<int32_t> patternRows = {64}) {
        song.channelCount = channelCount;
        song.defaultSpeed = 6;
        song.defaultBpm = 125;
        song.initialGlobalVolume = 64;
        song.flags = LinearFrequencyFlag;
        for (int32_t rows : patternRows) {
            cells.emplace_back(static_cast<size_t>(rows) * channelCount);
            patterns.push_back(Pattern{rows, cells.back().data()});
            song.orderTable[song.songLength] = static_cast<uint8_t>(song.songLength);
            ++song.songLength;
        }
        song.patternSlotCount = static_cast<int32_t>(patterns.size());
        song.patterns = patterns.data();
        song.tickHandler = advanceTick;
        bindReplay(song, *tables);
        instruments.reserve(HighestInstrument);
    }

    PatternCell& cell(int32_t pattern, int32_t row, int32_t channel) {
        return cells[pattern][static_cast<size_t>(row) * song.channelCount + channel];
    }

    // Adds an instrument whose every note plays one forward-looped sample of the given frames.
    Instrument& addInstrument(std::vector<int16_t> sampleFrames = {0, 1000, 0, -1000}, uint8_t volume = 64) {
        frames.push_back(sampleFrames);
        frames.back().resize(sampleFrames.size() + SampleGuardFrames);
        frames.back()[sampleFrames.size()] = sampleFrames.front(); // loop guard
        Sample sample{};
        sample.data = frames.back().data();
        sample.length = static_cast<uint32_t>(sampleFrames.size());
        sample.loopLength = sample.length;
        sample.loopMode = LoopForward;
        sample.volume = volume;
        sample.panning = 128;
        sample.bitsPerSample = 16;
        samples.push_back(sample);
        Instrument instrument{};
        instrument.sampleCount = 1;
        for (Sample*& slot : instrument.samples) slot = const_cast<Sample*>(&emptySample);
        instrument.samples[0] = &samples.back();
        instruments.push_back(instrument);
        song.instruments = instruments.data();
        song.instrumentCount = static_cast<int16_t>(instruments.size());
        return instruments.back();
    }

    // Play start: fresh voices, then the song's playback state and channels.
    void start() {
        resetVoices(voices);
        resetPlaybackState(song);
    }

    void ticks(int count) {
        for (int i = 0; i < count; ++i) advanceTick(song);
    }
};

} // namespace replay_test
