// Writes 16-bit stereo frames to an open file from a thread of its own, so that rendering never waits on
// the file: frames collect in one large buffer while the other is being written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct BackgroundWriterQueue; // the writing thread and its two buffers

// The most bytes held back from the file at any time: the buffer being filled and the one being written.
inline constexpr size_t BackgroundWriterHeldBytes = size_t{2} << 20;

struct BackgroundWriter {
    std::FILE* file;
    int error; // errno of the first failed write, 0 while none
    BackgroundWriterQueue* queue;
};

// Starts the writing thread for file (which stays the caller's); false when the memory or the thread
// cannot be had. All the memory it needs is taken here.
bool startBackgroundWriter(BackgroundWriter& writer, std::FILE* file);
// Appends size bytes as they are, allocating nothing; false once a write has failed.
bool writeBackgroundBytes(BackgroundWriter& writer, const uint8_t* bytes, size_t size);
// Appends frames stereo frames little-endian whatever the host, allocating nothing; false once a write
// has failed (a failure shows here within the two buffers that follow it).
bool writeBackgroundFrames(BackgroundWriter& writer, const int16_t* pcm, int32_t frames);
// Writes what is left, ends the thread and releases its memory; the file stays open at its end. False when
// any write failed; error then says why.
bool finishBackgroundWriter(BackgroundWriter& writer);
