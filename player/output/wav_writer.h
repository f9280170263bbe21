// A RIFF WAV file of 16-bit stereo frames at mixRate. A thread of its own writes the file while the caller
// renders on: frames collect in one large buffer while the other is being written.
#pragma once
#include <cstdint>
#include <cstdio>

struct WavWriterQueue; // the writing thread and its two buffers

struct WavWriter {
    std::FILE* file;
    int64_t framesWritten;
    bool failed;
    WavWriterQueue* queue;
};

// Creates path and starts the writing thread; false (with nothing open) when it cannot. All the memory it
// needs is taken here.
bool openWavWriter(WavWriter& writer, const char* path);
// Appends frames stereo frames, allocating nothing; false once anything could not be written (a failed
// write shows here within the two buffers that follow it).
bool writeWavFrames(WavWriter& writer, const int16_t* pcm, int32_t frames);
// Writes what is left, the final sizes into the header, ends the thread and closes the file; false when
// any write failed.
bool closeWavWriter(WavWriter& writer);
