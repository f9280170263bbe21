// Where a tool writes 16-bit stereo sound: a WAV or raw file, or a WAV stream on standard output. A regular
// file is written under a temporary name beside it and renamed at the end, so that a failed or stopped
// write never leaves a cut-off file under the asked name; anything else (a device, a pipe, /dev/stdout) is
// written in place and never renamed over or removed. Only the temporary file is ever removed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

enum class SoundFormat { Wav, Raw };

struct SoundOutput {
    std::FILE* file;
    std::string path;          // as asked; "-" for standard output
    std::string finalPath;     // the file the temporary one becomes (a symlink's target)
    std::string temporaryPath; // empty when written in place
    SoundFormat format;
    int64_t framesPromised; // what the header says
    int64_t framesWritten;
    int error; // errno of the first failure, 0 while none
};

// The frames a WAV file can hold (its sizes are 32-bit).
int64_t maxWavFrames();
// The format a path asks for: "-" and *.wav a WAV, *.raw headerless little-endian frames, a device or a
// pipe without either extension a WAV; false otherwise.
bool soundFormatOf(const std::string& path, SoundFormat& format);
// The forms soundFormatOf accepts, for a usage message.
const char* soundOutputForms();
// True when path names the same file as inputPath (through links too); neither need exist.
bool sameFile(const std::string& path, const std::string& inputPath);
// Opens the output for frames frames; false with errorText ("cannot create out.wav: Permission denied").
bool openSoundOutput(SoundOutput& output, const std::string& path, int64_t frames, std::string& errorText);
// Appends frames stereo frames, little-endian whatever the host; false once anything failed.
bool writeSoundFrames(SoundOutput& output, const int16_t* pcm, int32_t frames);
// Completes the output (sizes fixed up where it can seek, the temporary file renamed into place); false
// with errorText when anything failed, after which nothing of it is left under the asked name.
bool finishSoundOutput(SoundOutput& output, std::string& errorText);
// Gives the output up: a temporary file is removed, anything written in place stays as it is.
void abandonSoundOutput(SoundOutput& output);
