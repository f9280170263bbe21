// Where a tool writes stereo sound: a WAV, raw, FLAC, Ogg Vorbis, Opus or MP3 file, or a WAV stream on
// standard output, 16-bit (or, in WAV and raw, 32-bit float) at the song's rate. A regular file is replaced
// whole at the end (see replaced_file.h); anything else (a device, a pipe, /dev/stdout) is written in
// place and never renamed over or removed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "player/output/background_writer.h"
#include "tools/common/replaced_file.h"
#include "tools/common/sound_encoder.h"
#include "tools/common/wav_format.h"

enum class SoundFormat { Wav, Raw, Flac, Vorbis, Opus, Mp3 };

struct SoundOutput {
    std::FILE* file;
    std::string path;         // as asked; "-" for standard output
    ReplacedFile replacement; // no temporary file when written in place
    SoundFormat format;
    SoundShape shape;
    int64_t framesPromised; // what the header says
    int64_t framesWritten;
    int error;               // errno of the first failure, 0 while none
    std::string errorDetail; // the encoder's reason where it has no errno
    BackgroundWriter writer; // mixing goes on while the frames are written (WAV and raw)
    SoundEncoder* encoder;   // the other formats
    int64_t writebackFrom;   // the frames written when the disk was last set to work (replaced_file.h)
};

// The frames a WAV file can hold (its sizes are 32-bit).
int64_t maxWavFrames(SampleForm samples = SampleForm::Int16);
// The format a path asks for: "-" and *.wav a WAV, *.raw headerless little-endian frames, *.flac, *.ogg
// (Vorbis), *.opus and *.mp3 those, in any case; a device or a pipe without any of them a WAV; false
// otherwise.
bool soundFormatOf(const std::string& path, SoundFormat& format);
// The format a name such as "flac" stands for, and the file extension of each; false for none.
bool soundFormatNamed(const std::string& name, SoundFormat& format);
const char* soundFormatExtension(SoundFormat format);
// True for the formats that hold float frames here (WAV and raw).
bool soundFormatTakesFloats(SoundFormat format);
// True for the formats that lose detail (where a quality applies).
bool soundFormatIsLossy(SoundFormat format);
// The forms soundFormatOf accepts, for a usage message.
const char* soundOutputForms();
// True when path (the output; "-" standard output) names the same file as inputPath (the input; "-"
// standard input), through links too; neither need exist.
bool sameFile(const std::string& path, const std::string& inputPath);
// Opens the output for frames frames; false with errorText ("cannot create out.wav: Permission denied").
// choice gives an encoded format its title tag and quality; shape the frames' rate and form (floats only
// where soundFormatTakesFloats).
bool openSoundOutput(SoundOutput& output, const std::string& path, int64_t frames, std::string& errorText,
                     const EncodingChoice& choice = {}, const SoundShape& shape = {});
// Appends frames 16-bit stereo frames, little-endian whatever the host; false once anything failed.
bool writeSoundFrames(SoundOutput& output, const int16_t* pcm, int32_t frames);
// Appends frames float stereo frames to a float output, little-endian whatever the host; false once
// anything failed.
bool writeSoundFloatFrames(SoundOutput& output, const float* frames, int32_t count);
// Completes the output (sizes fixed up where it can seek, the temporary file renamed into place); false
// with errorText when anything failed, after which nothing of it is left under the asked name.
bool finishSoundOutput(SoundOutput& output, std::string& errorText);
// "cannot write /tmp: it is a folder; ..." for a path that names a folder, empty otherwise.
std::string folderOutputText(const std::string& path);
// Gives the output up: a temporary file is removed, anything written in place stays as it is.
void abandonSoundOutput(SoundOutput& output);
