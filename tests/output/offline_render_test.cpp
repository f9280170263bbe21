#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "player/loading/file_stream.h"
#include "player/output/block_render.h"
#include "player/output/offline_render.h"
#include "player/output/output_stream.h"
#include "player/output/wav_writer.h"
#include "tests/output/test_song.h"
#include "tests/support/module_loading.h"
#include "wiring/wave_output.h"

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

// Frame i of the test signal, whose left and right values differ and cover every 16-bit value in turn.
int16_t signalValue(int64_t i, int side) {
    return static_cast<int16_t>(static_cast<uint16_t>(i * 7 + side * 30001));
}

// Several megabytes in uneven pieces: every frame arrives in order, through all of the writer's buffers.
TEST(WavWriter, LongFilesArriveWholeAndInOrder) {
    const std::string path = ::testing::TempDir() + "quarn_wav_long_" + std::to_string(getpid()) + ".wav";
    constexpr int64_t Total = 1234567; // about 4.9 MB of frames
    WavWriter writer{};
    ASSERT_TRUE(openWavWriter(writer, path.c_str()));
    std::vector<int16_t> pcm;
    int64_t done = 0;
    for (int32_t piece = 1; done < Total; piece = piece * 3 % 65521 + 1) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(piece, Total - done));
        pcm.resize(2 * static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            pcm[2 * i] = signalValue(done + i, 0);
            pcm[2 * i + 1] = signalValue(done + i, 1);
        }
        ASSERT_TRUE(writeWavFrames(writer, pcm.data(), n));
        done += n;
    }
    ASSERT_TRUE(closeWavWriter(writer));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    ASSERT_EQ(b.size(), 44u + 4u * Total);
    EXPECT_EQ(le32(b, 4), 36u + 4u * Total);
    EXPECT_EQ(le32(b, 40), 4u * Total);
    for (int64_t i = 0; i < Total; ++i) {
        ASSERT_EQ(static_cast<int16_t>(le16(b, 44 + 4 * i)), signalValue(i, 0)) << "frame " << i;
        ASSERT_EQ(static_cast<int16_t>(le16(b, 46 + 4 * i)), signalValue(i, 1)) << "frame " << i;
    }
}

// A device that takes no bytes: the failure shows in a later write, and the close reports it.
TEST(WavWriter, ReportsWritesThatFail) {
    WavWriter writer{};
    ASSERT_TRUE(openWavWriter(writer, "/dev/full"));
    const std::vector<int16_t> pcm(2 * 4096, 100);
    int refusedAt = -1;
    for (int call = 0; call < 2000 && refusedAt < 0; ++call)
        if (!writeWavFrames(writer, pcm.data(), 4096)) refusedAt = call;
    EXPECT_GE(refusedAt, 0) << "8000 000 frames went into a full device without a word";
    EXPECT_FALSE(writeWavFrames(writer, pcm.data(), 1)) << "once failed, it stays failed";
    EXPECT_FALSE(closeWavWriter(writer));
}

TEST(WavWriter, ReportsAFileThatCannotBeCreated) {
    WavWriter writer{};
    EXPECT_FALSE(openWavWriter(writer, "/nonexistent-directory/out.wav"));
    EXPECT_FALSE(writeWavFrames(writer, nullptr, 1));
    EXPECT_FALSE(closeWavWriter(writer));
}

} // namespace
