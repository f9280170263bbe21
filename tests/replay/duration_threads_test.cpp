// The duration scan beside a song that plays: it reads only what was loaded, so it can run on its own
// thread while the replay advances the same song, and finds what it finds on a quiet song.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "player/replay/song_duration.h"
#include "tests/replay/song_fixture.h"

namespace {

TEST(DurationScan, RunsBesideTheReplayOfTheSameSong) {
    replay_test::TestSong t(4, {16, 16, 16});
    t.addInstrument();
    for (int32_t p = 0; p < 3; ++p)
        for (int32_t row = 0; row < 16; row += 2) t.cell(p, row, row % 4) = {49, 1, 0, 0xE, 0x60};
    t.cell(2, 15, 1) = {0, 0, 0, 0xB, 1};
    const SongDurationScan quiet = scanSongDuration(t.song);
    ASSERT_GT(quiet.ticks, 0);

    t.start();
    std::atomic<bool> scanning{true};
    SongDurationScan beside{};
    std::thread scanner([&] {
        for (int i = 0; i < 20; ++i) beside = scanSongDuration(t.song);
        scanning = false;
    });
    int64_t ticks = 0;
    while (scanning || ticks < 1000) {
        t.song.tickHandler(t.song);
        ++ticks;
    }
    scanner.join();
    EXPECT_EQ(beside.frames, quiet.frames);
    EXPECT_EQ(beside.ticks, quiet.ticks);
}

} // namespace
