// A RIFF WAV file of 16-bit stereo frames at mixRate. A thread of its own writes the file while the caller
// renders on: frames collect in one large buffer while the other is being written.
#pragma once
#include <cstdint>
#include <cstdio>

struct WavWriterQueue; // the writing thread and its two buffers

inline constexpr uint32_t WavHeaderBytes = 44;

struct WavWriter {
    std::FILE* file;
    int64_t framesWritten;
    bool failed;
    WavWriterQueue* queue;
};

// Puts the header of a file with dataBytes bytes of frames into at (WavHeaderBytes bytes).
void putWavHeader(uint8_t* at, uint32_t dataBytes);
// Creates path and starts the writing thread; false (with nothing open) when it cannot. All the memory it
// needs is taken here.
bool openWavWriter(WavWriter& writer, const char* path);
// Appends frames stereo frames, allocating nothing; false once anything could not be written (a failed
// write shows here within the two buffers that follow it).
bool writeWavFrames(WavWriter& writer, const int16_t* pcm, int32_t frames);
// Writes what is left, the final sizes into the header, ends the thread and closes the file; false when
// any write failed.
bool closeWavWriter(WavWriter& writer);
