#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/wave_output.h"
#include "player/loading/file_stream.h"
#include "player/output/block_render.h"
#include "player/output/offline_render.h"
#include "player/output/output_stream.h"
#include "player/output/wav_writer.h"
#include "tests/output/test_song.h"
#include "tests/support/module_loading.h"

namespace {

// The ring the stream would fill, filled by fillBlock on a stream set up by hand (no device, no thread).
std::vector<int16_t> streamFrames(Module& song, int blocks) {
    const int32_t blockFrames = streamBlockFrames();
    std::vector<int16_t> pcm(2 * static_cast<size_t>(blockFrames) * blocks);
    std::vector<float> mix(pcm.size());
    resetForPlayStart(song);
    EXPECT_TRUE(attachStreamBuffers(song, mix.data(), pcm.data(), blockFrames, blocks));
    for (int b = 0; b < blocks; ++b) fillBlock();
    detachStreamBuffers();
    return pcm;
}

TEST(OfflineRender, CarriesTheSamplesTheStreamWouldPlayInAnyChunkSize) {
    const std::vector<uint8_t> bytes = testSongBytes();
    testing_support::ModulePtr song = testing_support::loadModuleFromBytes(bytes);
    ASSERT_NE(song, nullptr);
    const int blocks = 60;
    const std::vector<int16_t> expected = streamFrames(*song, blocks);
    ASSERT_NE(std::count(expected.begin(), expected.end(), 0), static_cast<long>(expected.size()))
        << "silent";
    for (int32_t chunk : {735, 884, 1, 5000}) {
        SCOPED_TRACE(chunk);
        OfflineRender render{};
        ASSERT_TRUE(beginOfflineRender(render, song.get()));
        std::vector<int16_t> got(expected.size());
        const auto total = static_cast<int32_t>(expected.size() / 2);
        for (int32_t done = 0; done < total; done += chunk)
            renderOffline(render, got.data() + 2 * done, std::min(chunk, total - done));
        EXPECT_EQ(render.framesRendered, total);
        endOfflineRender(render);
        ASSERT_EQ(got, expected);
    }
}

TEST(OfflineRender, RefusesWhatCannotPlayAndWhileTheStreamPlays) {
    installPlatformWaveOutput();
    const std::vector<uint8_t> bytes = testSongBytes();
    testing_support::ModulePtr song = testing_support::loadModuleFromBytes(bytes);
    ASSERT_NE(song, nullptr);
    OfflineRender render{};
    EXPECT_FALSE(beginOfflineRender(render, nullptr));
    Module noTempo = *song;
    noTempo.defaultBpm = 0;
    EXPECT_FALSE(beginOfflineRender(render, &noTempo));
    EXPECT_EQ(render.song, nullptr);
    ASSERT_TRUE(playModule(song.get()));
    EXPECT_FALSE(beginOfflineRender(render, song.get())) << "both would drive the one voice table";
    EXPECT_TRUE(stopModule(song.get()));
    EXPECT_TRUE(beginOfflineRender(render, song.get()));
    endOfflineRender(render);
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(WavWriter, WritesAStandardHeaderAndTheFramesLittleEndian) {
    const std::string path = ::testing::TempDir() + "quarn_wav_writer_" + std::to_string(getpid()) + ".wav";
    WavWriter writer{};
    ASSERT_TRUE(openWavWriter(writer, path.c_str()));
    const int16_t frames[] = {1, -2, 0x1234, -32768, 32767, 0};
    ASSERT_TRUE(writeWavFrames(writer, frames, 2));
    ASSERT_TRUE(writeWavFrames(writer, frames + 4, 1));
    ASSERT_TRUE(closeWavWriter(writer));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    ASSERT_EQ(b.size(), 44u + 12u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32(b, 4), 36u + 12u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1); // PCM
    EXPECT_EQ(le16(b, 22), 2); // stereo
    EXPECT_EQ(le32(b, 24), 44100u);
    EXPECT_EQ(le32(b, 28), 44100u * 4);
    EXPECT_EQ(le16(b, 32), 4);
    EXPECT_EQ(le16(b, 34), 16);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40), 12u);
    const std::vector<uint8_t> data(b.begin() + 44, b.end());
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 0, 0xFE, 0xFF, 0x34, 0x12, 0, 0x80, 0xFF, 0x7F, 0, 0}));
}

TEST(WavWriter, ReportsAFileThatCannotBeCreated) {
    WavWriter writer{};
    EXPECT_FALSE(openWavWriter(writer, "/nonexistent-directory/out.wav"));
    EXPECT_FALSE(writeWavFrames(writer, nullptr, 1));
    EXPECT_FALSE(closeWavWriter(writer));
}

} // namespace
