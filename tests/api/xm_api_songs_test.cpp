// Many songs at once: each handle is its own player, so songs rendered side by side on threads of their
// own give exactly the frames each gives alone, and loads and frees on other threads change nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "quarn/xm.h"
#include "tests/support/xm_builder.h"

namespace {

// Every render has this many frames whatever its rate: 132 300 frames are 3 s at 44 100 Hz but 6 s
// at 22 050 Hz.
constexpr size_t Frames = 3 * 44100;
constexpr int SongCount = 8;

// Takes the source tree from QUARN_SOURCE_DIR, or the working directory when that is unset. A file
// that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> tuneBytes() {
    const char* source = std::getenv("QUARN_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/assets/music/quarn.xm", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A small song of its own for each index: another tempo, note and length.
std::vector<uint8_t> smallSong(int index) {
    xmb::Module m;
    m.channels = 2 + index % 3;
    // Index 3 gives 2 channels at 151 BPM with notes 43, 47, 51 and 55 on rows 0, 4, 8 and 12,
    // taking channels 0, 1, 0 and 1 in turn.
    m.bpm = static_cast<uint16_t>(100 + 17 * index);
    m.orders = {0, 0};
    m.patterns.resize(1);
    m.patterns[0].rows = 16;
    for (int row = 0; row < 16; row += 4)
        xmb::setCell(m.patterns[0], m.channels, row, row / 4 % m.channels,
                     {static_cast<uint8_t>(40 + index + row), 1, 0, 0, 0});
    const std::vector<int16_t> wave = {0, 9000, 12000, 9000, 0, -9000, -12000, -9000};
    m.instruments.push_back(
        xmb::instrumentWith({xmb::Sample{.frames = wave, .loopType = 1, .loopLength = 8}}));
    return xmb::build(m);
}

struct Song {
    std::vector<uint8_t> bytes;
    int startOrder;
    double gainDb;
    int rate;
};

std::vector<Song> songs() {
    std::vector<Song> all;
    const std::vector<uint8_t> tune = tuneBytes();
    for (int i = 0; i < SongCount; ++i) {
        // Even songs share the tune but differ in start order and gain (song 6 starts at order 6,
        // at -12 dB); odd ones are small songs from the first order. Songs 3 and 4 also run at
        // rates of their own.
        if (i % 2 == 0)
            all.push_back({tune, i, -2.0 * i, i == 4 ? 48000 : QUARN_XM_RATE});
        else
            all.push_back({smallSong(i), 0, 0.0, i == 3 ? 22050 : QUARN_XM_RATE});
    }
    return all;
}

// The song's first Frames frames, read in pieces of an odd size.
std::vector<int16_t> renderAlone(const Song& song) {
    quarn_xm* handle = nullptr;
    std::vector<int16_t> pcm(2 * Frames);
    // A refused load gives an empty vector, which the caller notices by its size.
    if (quarn_xm_load_memory_rate(song.bytes.data(), song.bytes.size(), song.rate, &handle, nullptr, 0) !=
        QUARN_XM_OK)
        return {};
    // The loop below stops only at Frames, so a song that ended sooner would return 0 from each
    // read and keep it turning.
    quarn_xm_set_repeat_count(handle, QUARN_XM_REPEAT_FOREVER);
    if (song.startOrder > 0) quarn_xm_set_start_order(handle, song.startOrder);
    quarn_xm_set_gain_db(handle, song.gainDb);
    for (size_t done = 0; done < Frames;)
        done += quarn_xm_read(handle, pcm.data() + 2 * done, std::min<size_t>(1531, Frames - done));
    quarn_xm_free(handle);
    return pcm;
}

// The reference renders run one after another before any thread starts, so that nothing else plays
// while they are made.
TEST(XmApiSongs, EightSongsOnEightThreadsEachRenderAsAlone) {
    const std::vector<Song> all = songs();
    std::vector<std::vector<int16_t>> alone;
    for (const Song& song : all) {
        alone.push_back(renderAlone(song));
        ASSERT_EQ(alone.back().size(), 2 * Frames);
    }
    std::vector<std::vector<int16_t>> together(all.size());
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it. Each thread writes only
    // its own element of a vector already at full size, so the threads need no lock.
    for (size_t i = 0; i < all.size(); ++i)
        threads.emplace_back([&, i] { together[i] = renderAlone(all[i]); });
    for (std::thread& thread : threads) thread.join();
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_TRUE(together[i] == alone[i]) << "song " << i << " differs";
}

// Three threads load, read a little and free songs 1 to 3 in a loop while two others render song
// 0, each through its own handle; both must match a render made before any thread began.
TEST(XmApiSongs, LoadsAndFreesOnOtherThreadsChangeNoRender) {
    const std::vector<Song> all = songs();
    const std::vector<int16_t> expected = renderAlone(all[0]);
    std::atomic<bool> rendering{true};
    std::atomic<int> cycles{0};
    std::vector<std::thread> churn;
    for (int t = 0; t < 3; ++t) {
        churn.emplace_back([&, t] {
            while (rendering.load()) {
                quarn_xm* song = nullptr;
                const Song& source = all[static_cast<size_t>(1 + t)];
                if (quarn_xm_load_memory(source.bytes.data(), source.bytes.size(), &song, nullptr, 0) !=
                    QUARN_XM_OK)
                    return;
                int16_t pcm[2 * 256];
                quarn_xm_read(song, pcm, 256);
                quarn_xm_free(song);
                cycles.fetch_add(1);
            }
        });
    }
    std::vector<std::vector<int16_t>> rendered(2);
    std::thread first([&] { rendered[0] = renderAlone(all[0]); });
    std::thread second([&] { rendered[1] = renderAlone(all[0]); });
    first.join();
    second.join();
    // The churn must have overlapped the renders: wait for it to have done some work before stopping it.
    while (cycles.load() < 3) std::this_thread::yield();
    // The churn threads leave their loops only once this flag falls, so it must be cleared before
    // they are joined.
    rendering = false;
    for (std::thread& thread : churn) thread.join();
    EXPECT_TRUE(rendered[0] == expected);
    EXPECT_TRUE(rendered[1] == expected);
}

} // namespace
