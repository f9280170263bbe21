// A RIFF WAV file of 16-bit stereo frames at mixRate, written as frames arrive.
#pragma once
#include <cstdint>
#include <cstdio>

struct WavWriter {
    std::FILE* file;
    int64_t framesWritten;
    bool failed;
};

// Writes the 44-byte header of a file with dataBytes bytes of frames at the file's position.
bool writeWavHeader(std::FILE* file, uint32_t dataBytes);
// Creates path and writes a header for an empty file; false (with nothing open) when it cannot.
bool openWavWriter(WavWriter& writer, const char* path);
// Appends frames stereo frames; false once anything could not be written.
bool writeWavFrames(WavWriter& writer, const int16_t* pcm, int32_t frames);
// Writes the final sizes into the header and closes the file; false when any write failed.
bool closeWavWriter(WavWriter& writer);
