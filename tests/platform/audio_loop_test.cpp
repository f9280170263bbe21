/*
 * Plays a small ring of numbered frames through copyFromLoop as an audio callback would, and
 * checks which frames come out and how many bytes count as played. The position carries over from
 * one callback to the next, so the steps within a test depend on their order. Starting a loop sets
 * the count to zero, while clearing it takes the buffer away and keeps the count.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio_loop.h"

namespace {

// A ring of frameCount stereo frames whose frame f holds (f, -f).
struct Ring {
    // The loop is handed a pointer into this vector, so the vector must keep its size and outlive
    // the loop.
    std::vector<int16_t> frames;
    AudioLoop loop{};
    explicit Ring(int32_t frameCount) : frames(2 * static_cast<size_t>(frameCount)) {
        for (int32_t f = 0; f < frameCount; ++f) {
            frames[2 * static_cast<size_t>(f)] = static_cast<int16_t>(f);
            frames[2 * static_cast<size_t>(f) + 1] = static_cast<int16_t>(-f);
        }
        startAudioLoop(loop, frames.data(), frameCount);
    }
    // The left values of one callback of length bytes.
    std::vector<int16_t> read(int32_t length) {
        // Rounds an odd byte length up to a whole sample. The filler 0x5555 is not its own
        // negative, so a frame left unwritten fails the left and right check below.
        std::vector<int16_t> out(static_cast<size_t>(length + 1) / 2, 0x5555);
        copyFromLoop(loop, reinterpret_cast<uint8_t*>(out.data()), length);
        std::vector<int16_t> left;
        for (size_t i = 0; i + 1 < out.size(); i += 2) {
            EXPECT_EQ(out[i + 1], -out[i]) << "right follows left within each frame";
            left.push_back(out[i]);
        }
        return left;
    }
};

// The ring is 40 bytes long. After 52 bytes the next frame is 13 mod 10 = 3, so nine more frames
// run from 3 to 9 and on to 0 and 1. The 23 frames of the last step go round more than twice
// within one callback.
TEST(CopyFromLoop, WrapsAtTheRingsEndAndCountsOnAcrossPasses) {
    Ring ring(10);
    const struct Step {
        const char* name;
        int32_t bytes;
        std::vector<int16_t> left;
        int64_t bytesPlayed;
    } steps[] = {
        {"inside the first pass", 4 * 4, {0, 1, 2, 3}, 16},
        {"up to the ring's end exactly", 6 * 4, {4, 5, 6, 7, 8, 9}, 40},
        {"the second pass starts at frame 0", 3 * 4, {0, 1, 2}, 52},
        {"across the end: the wrap is in the middle", 9 * 4, {3, 4, 5, 6, 7, 8, 9, 0, 1}, 88},
        {"more than a whole ring in one callback",
         23 * 4,
         {2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4},
         180},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(ring.read(s.bytes), s.left);
        EXPECT_EQ(ring.loop.bytesPlayed.load(), s.bytesPlayed);
    }
}

// Of 14 bytes the first 12 take three frames, and the last two are set to zero instead of half a
// frame, so frame 3 is still whole for the next callback. The 0xAA filling shows that the zeros
// were really written.
TEST(CopyFromLoop, APartialFrameIsSilentAndNotCounted) {
    Ring ring(4);
    std::vector<uint8_t> out(4 * 3 + 2, 0xAA);
    copyFromLoop(ring.loop, out.data(), static_cast<int32_t>(out.size()));
    EXPECT_EQ(ring.loop.bytesPlayed.load(), 12);
    EXPECT_EQ(out[12], 0);
    EXPECT_EQ(out[13], 0);
    EXPECT_EQ(ring.read(4), std::vector<int16_t>{3}) << "the next callback goes on at the next whole frame";
}

TEST(CopyFromLoop, WithoutABufferEverythingIsSilentAndNothingCounts) {
    Ring ring(4);
    ring.read(8);
    // Takes the buffer away after two frames; the 8 bytes they counted stay.
    clearAudioLoop(ring.loop);
    std::vector<uint8_t> out(64, 0xAA);
    copyFromLoop(ring.loop, out.data(), static_cast<int32_t>(out.size()));
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0));
    EXPECT_EQ(ring.loop.bytesPlayed.load(), 8);
}

TEST(CopyFromLoop, ANewLoopStartsAtItsFirstFrameWithNothingPlayed) {
    Ring ring(6);
    ring.read(5 * 4);
    startAudioLoop(ring.loop, ring.frames.data(), 6);
    EXPECT_EQ(ring.loop.bytesPlayed.load(), 0);
    EXPECT_EQ(ring.read(2 * 4), (std::vector<int16_t>{0, 1}));
}

} // namespace
