// A full pass of the tune, rendered offline through the output stream's own block path: it never
// clips, never falls silent for a bar, every channel sounds, and after the last order it goes on at
// the restart position; it is heard as wide, not mono, has air above 2 kHz and the loudness of a
// mastered track.
#include "player/output/mix_voice.h"
#include "player/output/offline_render.h"
#include "player/replay/mix_rate.h"
#include "player/replay/music_channel.h"
#include "tests/music/stereo_measures.h"
#include "tests/music/tune_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr int RowsPerBar = 16;
constexpr int SilenceLevel = 16; // |frame| at or below this counts as silence (about -66 dBFS)
constexpr int32_t ClipLevel = 32767;
constexpr double MostCorrelation = 0.9; // above this the two sides sound like one
constexpr double AirFrom = 2000.0;      // Hz
constexpr double LeastAirShare = 0.06;
constexpr double ShortestPassSeconds = 120.0, LongestPassSeconds = 180.0;
constexpr double TargetLoudness = -16.0, LoudnessTolerance = 2.0; // LUFS

struct PassReport {
    std::vector<int> orders; // order positions in the sequence they were played
    int32_t loudest = 0;
    long longestSilence = 0; // output frames
    long barFrames = 0;
    uint32_t soundingChannels = 0; // bit c: channel c's voice played a sample at a non-zero gain
    long passFrames = 0;           // from play start until the sequencer first comes back
    stereo_measures::StereoSums sides;
    stereo_measures::Spectrum spectrum;
    stereo_measures::Loudness loudness = stereo_measures::loudnessMeter(DefaultMixRate);
};

constexpr int32_t ChunkFrames = 256; // far shorter than a row, so no order goes unseen

// Plays from play start until the sequencer has left the last order.
PassReport renderFullPass(Module& song) {
    PassReport report;
    OfflineRender render{};
    if (!beginOfflineRender(render, &song)) return report;
    report.barFrames = long{RowsPerBar} * song.defaultSpeed * song.samplesPerTick;
    std::vector<int16_t> pcm(2 * ChunkFrames);
    long silence = 0;
    const long chunkLimit =
        long{song.songLength} * 256 * 32 * song.samplesPerTick / ChunkFrames; // a stuck song fails
    for (long chunk = 0; chunk < chunkLimit; ++chunk) {
        renderOffline(render, pcm.data(), ChunkFrames);
        if (report.orders.empty() || report.orders.back() != song.currentOrder) {
            report.orders.push_back(song.currentOrder);
            if (static_cast<int>(report.orders.size()) > song.songLength) break; // the pass is over
        }
        report.passFrames += ChunkFrames;
        stereo_measures::addFrames(report.sides, pcm.data(), ChunkFrames);
        stereo_measures::addFrames(report.spectrum, pcm.data(), ChunkFrames);
        stereo_measures::addFrames(report.loudness, pcm.data(), ChunkFrames);
        for (int c = 0; c < song.channelCount; ++c) {
            const MixVoice& voice = *song.channels[c].voice;
            if (voice.sample && voice.sample->length > 0 && (voice.leftVolume > 0 || voice.rightVolume > 0))
                report.soundingChannels |= 1u << c;
        }
        for (int32_t i = 0; i < ChunkFrames; ++i) {
            const int left = std::abs(int{pcm[2 * i]}), right = std::abs(int{pcm[2 * i + 1]});
            report.loudest = std::max({report.loudest, left, right});
            silence = (left <= SilenceLevel && right <= SilenceLevel) ? silence + 1 : 0;
            report.longestSilence = std::max(report.longestSilence, silence);
        }
    }
    endOfflineRender(render);
    return report;
}

} // namespace

TEST(TuneRender, AFullPassNeverClipsNorFallsSilentAndLoopsToTheRestartPosition) {
    Module* song = loadEmbeddedTune();
    ASSERT_NE(song, nullptr);
    const PassReport report = renderFullPass(*song);

    std::vector<int> expected;
    for (int order = 0; order < song->songLength; ++order) expected.push_back(order);
    expected.push_back(song->restartPosition);
    EXPECT_EQ(report.orders, expected);
    EXPECT_LT(report.loudest, ClipLevel);
    EXPECT_GT(report.loudest, ClipLevel / 4) << "the tune should not be timid either";
    EXPECT_LE(report.longestSilence, report.barFrames);
    EXPECT_EQ(report.soundingChannels, (1u << song->channelCount) - 1);
    const double seconds = static_cast<double>(report.passFrames) / DefaultMixRate;
    EXPECT_GE(seconds, ShortestPassSeconds);
    EXPECT_LE(seconds, LongestPassSeconds);

    EXPECT_LE(stereo_measures::correlation(report.sides), MostCorrelation);
    EXPECT_GT(stereo_measures::correlation(report.sides), 0.0) << "the sides should still belong together";
    EXPECT_GE(stereo_measures::shareAbove(report.spectrum, AirFrom, DefaultMixRate), LeastAirShare);
    EXPECT_NEAR(stereo_measures::integratedLoudness(report.loudness), TargetLoudness, LoudnessTolerance);
    freeModule(song);
}
