// 16-bit stereo frames at a song's mix rate encoded as FLAC, Ogg Vorbis, Opus or MP3 into an open file,
// through libsndfile. Opus holds 48 000 Hz only: its frames are resampled on the way from any rate.
#pragma once
#include <cstdint>
#include <string>

enum class EncodedForm { Flac, Vorbis, Opus, Mp3 };

// What goes into the encoded file besides the sound.
struct EncodingChoice {
    std::string title;     // the title tag; none when empty
    double quality = -1.0; // 0 (smallest) to 1 (best) for the lossy forms; below 0 the library's default
};

struct SoundEncoder; // libsndfile's stream, and the resampler where one is needed

// The sample rate the file holds: the frames' rate, or 48 000 for Opus.
int32_t encodedSampleRate(EncodedForm form, int32_t rate);
// Starts encoding frames at rate into fd (which stays the caller's, at its start); null with errorText when
// the form cannot be written here or the file refuses.
SoundEncoder* startSoundEncoder(int fd, EncodedForm form, int32_t rate, const EncodingChoice& choice,
                                std::string& errorText);
// Encodes frames stereo frames; false with errorText (and errno where a system call failed).
bool encodeSoundFrames(SoundEncoder* encoder, const int16_t* pcm, int32_t frames, std::string& errorText);
// Encodes what is held back and completes the file, then releases the encoder; false with errorText.
bool finishSoundEncoder(SoundEncoder* encoder, std::string& errorText);
// Releases the encoder without completing anything (null is ignored).
void dropSoundEncoder(SoundEncoder* encoder);
