/*
 * Checks that the offline renderer gives, sample for sample, the PCM that the output stream's
 * block filling leaves in its ring. The reference comes from calling fillBlock on a stream set up
 * by hand; the offline side is begun, asked for frames in chunks of several sizes, and ended. A
 * second test covers the songs that the begin step turns down.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "player/output/block_render.h"
#include "player/output/offline_render.h"
#include "player/output/output_stream.h"
#include "tests/output/test_song.h"
#include "tests/support/held_stream.h"
#include "tests/support/module_loading.h"

namespace {

// The ring the stream would fill, filled by fillBlock on a stream set up by hand (no device, no thread).
std::vector<int16_t> streamFrames(Module& song, int blocks) {
    const int32_t blockFrames = streamBlockFrames();
    std::vector<int16_t> pcm(2 * static_cast<size_t>(blockFrames) * blocks);
    std::vector<float> mix(pcm.size());
    const testing_support::StreamPtr stream = testing_support::makeStream();
    resetForPlayStart(stream->player, song);
    // Both buffers hold two values per frame. The loop fills exactly as many blocks as the ring
    // has, so none is overwritten before the ring is returned.
    EXPECT_TRUE(attachStreamBuffers(*stream, song, mix.data(), pcm.data(), blockFrames, blocks));
    for (int b = 0; b < blocks; ++b) fillBlock(*stream);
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
        // done counts frames while got holds interleaved values, hence the factor of two. The last
        // request shrinks to what is left.
        for (int32_t done = 0; done < total; done += chunk)
            renderOffline(render, got.data() + 2 * done, std::min(chunk, total - done));
        EXPECT_EQ(render.framesRendered, total);
        // Ended before the comparison, because ASSERT_EQ leaves the test at once on a mismatch.
        endOfflineRender(render);
        ASSERT_EQ(got, expected);
    }
}

TEST(OfflineRender, RefusesWhatCannotPlay) {
    const std::vector<uint8_t> bytes = testSongBytes();
    testing_support::ModulePtr song = testing_support::loadModuleFromBytes(bytes);
    ASSERT_NE(song, nullptr);
    OfflineRender render{};
    EXPECT_FALSE(beginOfflineRender(render, nullptr));
    // The faults go into copies, so song itself can still be begun at the end.
    Module noTempo = *song;
    noTempo.defaultBpm = 0;
    EXPECT_FALSE(beginOfflineRender(render, &noTempo));
    Module tooSlow = *song;
    tooSlow.mixRate = MinMixRate - 1;
    EXPECT_FALSE(beginOfflineRender(render, &tooSlow));
    EXPECT_EQ(render.player.song, nullptr);
    EXPECT_TRUE(beginOfflineRender(render, song.get()));
    endOfflineRender(render);
}

} // namespace
