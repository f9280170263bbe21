// Counts every allocation of the process while music is being mixed: there must be none.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "player/output/offline_render.h"
#include "player/output/output_stream.h"
#include "tests/output/test_song.h"
#include "tests/support/held_stream.h"
#include "tests/support/module_loading.h"
#include "tests/support/wait_until.h"
#include "tools/common/sound_output.h"
#include "wiring/wave_output.h"

namespace {
// Both are atomic because the test thread switches the counting while other threads may be
// allocating.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

// Shared by the throwing forms of new. Where malloc is replaced as well, one new is counted here
// and again in malloc, so the tests ask only whether the count is zero, not how large it is.
void* countedAllocation(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    // A request for zero bytes becomes one byte, since malloc(0) may return null and that would be
    // taken for running out of memory.
    if (void* p = std::malloc(size ? size : 1)) return p;
    // The throwing forms of new may not return null, so failure has to leave as an exception.
    throw std::bad_alloc();
}
} // namespace

// Defining these operators replaces them for the whole program, so allocations made inside the
// player and the standard library are seen too.
void* operator new(std::size_t size) {
    return countedAllocation(size);
}
void* operator new[](std::size_t size) {
    return countedAllocation(size);
}
// This form has to report failure by returning null, so it cannot go through countedAllocation,
// which throws.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
// Memory from the operators above comes from malloc, so free is its match. Releases are not
// counted.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The C allocator too (glibc's own entry points underneath); sanitizer builds keep theirs.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
// Goes straight to glibc's entry point; calling std::malloc here would come back into this
// function without end.
void* malloc(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
// Counted on every call, even when the block could grow where it is.
void* realloc(void* p, std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}
#endif

namespace {

// Mixes 300 blocks of 1000 frames. Loading the song, starting the render and sizing the buffer
// happen before the counting starts, so that the mixing alone is measured.
TEST(Allocations, NoneWhileRenderingOffline) {
    const std::vector<uint8_t> bytes = testSongBytes();
    testing_support::ModulePtr song = testing_support::loadModuleFromBytes(bytes);
    ASSERT_NE(song, nullptr);
    OfflineRender render{};
    ASSERT_TRUE(beginOfflineRender(render, song.get()));
    std::vector<int16_t> pcm(2 * 1000);
    allocations = 0;
    counting = true;
    for (int i = 0; i < 300; ++i) renderOffline(render, pcm.data(), 1000);
    // Switched off before the render is ended and before the assertions, whose own allocations
    // would otherwise be counted.
    counting = false;
    endOfflineRender(render);
    EXPECT_EQ(allocations, 0);
    // The counter itself works.
    counting = true;
    // One allocation for the vector and one for its three elements. Without this check a counter
    // that was never hooked in would pass as zero.
    auto* probe = new std::vector<int>(3);
    counting = false;
    delete probe;
    EXPECT_GT(allocations, 0);
}

// Rendering into a WAV file: the writer takes its memory and its thread when it opens, nothing per block,
// over enough frames to pass through both of its buffers several times.
TEST(Allocations, NoneWhileRenderingIntoAWavFile) {
    const std::vector<uint8_t> bytes = testSongBytes();
    testing_support::ModulePtr song = testing_support::loadModuleFromBytes(bytes);
    ASSERT_NE(song, nullptr);
    // The process id keeps test processes that run side by side from writing the same file.
    const std::string path = ::testing::TempDir() + "quarn_alloc_" + std::to_string(getpid()) + ".wav";
    OfflineRender render{};
    ASSERT_TRUE(beginOfflineRender(render, song.get()));
    constexpr int32_t Blocks = 400;
    SoundOutput output{};
    std::string error;
    // The length is announced on opening: 400 blocks of 4096 frames, 1,638,400 in all, exactly
    // what the loop writes.
    ASSERT_TRUE(openSoundOutput(output, path, int64_t{Blocks} * 4096, error)) << error;
    std::vector<int16_t> pcm(2 * 4096);
    allocations = 0;
    counting = true;
    bool written = true;
    for (int i = 0; i < Blocks; ++i) {
        renderOffline(render, pcm.data(), 4096);
        // The write stands first in the expression, so it still runs after an earlier one has
        // failed. The result is kept in a flag to leave assertions out of the counted stretch.
        written = writeSoundFrames(output, pcm.data(), 4096) && written;
    }
    counting = false;
    endOfflineRender(render);
    // Closing the file lies outside the counted stretch; what it allocates does not matter here.
    EXPECT_TRUE(finishSoundOutput(output, error)) << error;
    std::remove(path.c_str());
    EXPECT_TRUE(written);
    EXPECT_EQ(allocations, 0);
}

TEST(Allocations, NoneWhileTheStreamPlays) {
    const std::vector<uint8_t> bytes = testSongBytes();
    testing_support::ModulePtr song = testing_support::loadModuleFromBytes(bytes);
    ASSERT_NE(song, nullptr);
    installPlatformWaveOutput();
    const testing_support::StreamPtr stream = testing_support::makeStream();
    ASSERT_TRUE(playModule(*stream, song.get()));
    constexpr int64_t CountedBlocks = 20;
    // Gives -1 while there is no heard position yet, which keeps both waits below going.
    const auto framesHeard = [&stream] {
        PlaybackPosition heard{};
        return heardPosition(*stream, heard) ? heard.framesPlayed : -1;
    };
    // The thread and the device are under way once the device has played its first block.
    ASSERT_TRUE(testing_support::waitUntil([&] { return framesHeard() >= streamBlockFrames(); }));
    allocations = 0;
    // Counting covers the whole process, so the polling in this thread must not allocate either.
    counting = true;
    const int64_t from = framesHeard();
    // Every block the device leaves is refilled by the output thread.
    const bool refilled = testing_support::waitUntil(
        [&] { return framesHeard() >= from + CountedBlocks * streamBlockFrames(); });
    counting = false;
    // Zero allocations would prove nothing if the device had stood still, so the twenty blocks
    // must really have been played.
    ASSERT_TRUE(refilled);
    EXPECT_EQ(allocations, 0);
    // Stopped while the song is still alive, because the stream plays from it.
    stopModule(*stream);
    EXPECT_FALSE(streamHoldsResources(*stream));
}

} // namespace
