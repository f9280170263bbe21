#include "tools/common/sound_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "player/replay/mix_rate.h"
#include "tools/common/encoder_library.h"
#include "tools/common/wav_format.h"

// Every byte of a file goes through the callbacks below, so that a write that fails is known even where
// the library would not say (some encoders ignore the results of their writes, most at the close).
struct EncodedFile {
    int fd;
    int error;       // errno of the first failed write, 0 while none
    int64_t written; // the position where the file cannot seek (a pipe)
};

struct SoundEncoder {
    const EncoderLibrary* calls;
    EncodedFile out;
    SNDFILE* file;
    bool floats;          // frames go to the library as floats
    SRC_STATE* resampler; // Opus only
    double resampleRatio; // the file's rate to the frames'
    std::vector<float> input, output;
    int64_t framesIn, framesOut; // through the resampler
};

namespace {

constexpr int32_t Channels = PcmChannels;
constexpr int32_t OpusRate = 48000;
constexpr int32_t ResampleSlack = 64; // frames a block of output may hold beyond the exact ratio
constexpr int ResamplerQuality = SRC_SINC_MEDIUM_QUALITY; // far above what Opus keeps

int formatOf(EncodedForm form) {
    switch (form) {
    case EncodedForm::Flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case EncodedForm::Vorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case EncodedForm::Opus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case EncodedForm::Mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    return 0;
}

const char* nameOf(EncodedForm form) {
    switch (form) {
    case EncodedForm::Flac: return "FLAC";
    case EncodedForm::Vorbis: return "Ogg Vorbis";
    case EncodedForm::Opus: return "Opus";
    case EncodedForm::Mp3: return "MP3";
    }
    return "";
}

sf_count_t fileLength(void* data) {
    auto* out = static_cast<EncodedFile*>(data);
    struct stat info {};
    return fstat(out->fd, &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : out->written;
}

sf_count_t fileSeek(sf_count_t offset, int whence, void* data) {
    return lseek(static_cast<EncodedFile*>(data)->fd, offset, whence);
}

sf_count_t fileRead(void* bytes, sf_count_t count, void* data) {
    const ssize_t got = read(static_cast<EncodedFile*>(data)->fd, bytes, static_cast<size_t>(count));
    return got < 0 ? 0 : got;
}

sf_count_t fileWrite(const void* bytes, sf_count_t count, void* data) {
    auto* out = static_cast<EncodedFile*>(data);
    sf_count_t done = 0;
    while (done < count && out->error == 0) {
        const ssize_t put =
            write(out->fd, static_cast<const char*>(bytes) + done, static_cast<size_t>(count - done));
        if (put > 0) {
            done += put;
        } else if (put < 0 && errno != EINTR) {
            out->error = errno;
        }
    }
    out->written += done;
    return done;
}

sf_count_t fileTell(void* data) {
    auto* out = static_cast<EncodedFile*>(data);
    const off_t at = lseek(out->fd, 0, SEEK_CUR);
    return at < 0 ? out->written : at;
}

SF_VIRTUAL_IO fileCalls{fileLength, fileSeek, fileRead, fileWrite, fileTell};

// The reason of a failed call: the system's where a write failed, libsndfile's own otherwise.
std::string failureOf(const SoundEncoder& encoder) {
    if (encoder.out.error != 0) {
        errno = encoder.out.error;
        return std::strerror(encoder.out.error);
    }
    // A pipe's failed write: the system's reason is still at hand.
    if (encoder.calls->error(encoder.file) == SF_ERR_SYSTEM && errno != 0) return std::strerror(errno);
    return encoder.calls->errorText(encoder.file);
}

bool failed(const SoundEncoder& encoder) {
    return encoder.out.error != 0 || encoder.calls->error(encoder.file) != SF_ERR_NO_ERROR;
}

// Resamples what input holds (end: and everything still held back) and encodes the result.
bool encodeResampled(SoundEncoder& encoder, int64_t inputFrames, bool end, std::string& errorText) {
    SRC_DATA data{};
    data.data_in = encoder.input.data();
    data.input_frames = static_cast<long>(inputFrames);
    data.src_ratio = encoder.resampleRatio;
    data.end_of_input = end ? 1 : 0;
    do {
        data.data_out = encoder.output.data();
        data.output_frames = static_cast<long>(encoder.output.size() / Channels);
        const int refused = encoder.calls->resamplerProcess(encoder.resampler, &data);
        if (refused != 0) {
            errorText = encoder.calls->resamplerErrorText(refused);
            return false;
        }
        // The filter's tail is cut where the exact length at the new rate ends.
        long frames = data.output_frames_gen;
        if (end)
            frames = static_cast<long>(std::clamp<int64_t>(
                std::llround(static_cast<double>(encoder.framesIn) * encoder.resampleRatio) -
                    encoder.framesOut,
                0, frames));
        encoder.framesOut += frames;
        if (encoder.calls->writeFloatFrames(encoder.file, encoder.output.data(), frames) != frames ||
            failed(encoder)) {
            errorText = failureOf(encoder);
            return false;
        }
        data.data_in += data.input_frames_used * Channels;
        data.input_frames -= data.input_frames_used;
    } while (data.input_frames > 0 || (end && data.output_frames_gen > 0));
    return true;
}

} // namespace

int32_t encodedSampleRate(EncodedForm form, int32_t rate) {
    return form == EncodedForm::Opus ? OpusRate : rate;
}

SoundEncoder* startSoundEncoder(int fd, EncodedForm form, int32_t rate, const EncodingChoice& choice,
                                std::string& errorText) {
    const EncoderLibrary* calls = encoderLibrary(errorText);
    if (calls == nullptr) return nullptr;
    SF_INFO info{};
    info.samplerate = encodedSampleRate(form, rate);
    info.channels = Channels;
    info.format = formatOf(form);
    if (calls->formatCheck(&info) == SF_FALSE) {
        errorText = std::string("this system's libsndfile cannot write ") + nameOf(form);
        return nullptr;
    }
    auto* encoder = new SoundEncoder{
        calls, {fd, 0, 0}, nullptr, false, nullptr, static_cast<double>(info.samplerate) / rate, {}, {}, 0, 0};
    // A pipe or a device goes to the library as it is, which then knows not to seek back in it (the
    // encoders leave out what they would fix up); there, too, its own error state tells of failed writes.
    const bool seekable = lseek(fd, 0, SEEK_CUR) >= 0;
    encoder->file = seekable ? calls->openVirtual(&fileCalls, SFM_WRITE, &info, &encoder->out)
                             : calls->openFd(fd, SFM_WRITE, &info, SF_FALSE);
    if (encoder->file == nullptr) {
        errorText = calls->errorText(nullptr);
        delete encoder;
        return nullptr;
    }
    // Both go in before the first frame: the encoders write their headers with it.
    if (!choice.title.empty()) calls->setString(encoder->file, SF_STR_TITLE, choice.title.c_str());
    if (choice.quality >= 0.0) {
        double level = 1.0 - choice.quality; // libsndfile counts compression: 0 is the best sound
        calls->command(encoder->file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    // libsndfile 1.2's MP3 encoder misscales 16-bit frames (a sine comes out at the wrong level); its
    // float path is right, and the resampler works in floats anyway.
    encoder->floats = form == EncodedForm::Mp3 || form == EncodedForm::Opus;
    if (form == EncodedForm::Opus) {
        int refused = 0;
        encoder->resampler = calls->resamplerNew(ResamplerQuality, Channels, &refused);
        if (encoder->resampler == nullptr) {
            errorText = calls->resamplerErrorText(refused);
            dropSoundEncoder(encoder);
            return nullptr;
        }
    }
    return encoder;
}

bool encodeSoundFrames(SoundEncoder* encoder, const int16_t* pcm, int32_t frames, std::string& errorText) {
    bool written = true;
    if (encoder->floats) {
        encoder->input.resize(size_t{Channels} * static_cast<size_t>(frames));
        encoder->calls->shortsToFloats(pcm, encoder->input.data(), static_cast<int>(encoder->input.size()));
        if (encoder->resampler != nullptr) {
            encoder->output.resize(size_t{Channels} *
                                   static_cast<size_t>(frames * encoder->resampleRatio + ResampleSlack));
            encoder->framesIn += frames;
            return encodeResampled(*encoder, frames, false, errorText);
        }
        written = encoder->calls->writeFloatFrames(encoder->file, encoder->input.data(), frames) == frames;
    } else {
        written = encoder->calls->writeShortFrames(encoder->file, pcm, frames) == frames;
    }
    if (written && !failed(*encoder)) return true;
    errorText = failureOf(*encoder);
    return false;
}

bool finishSoundEncoder(SoundEncoder* encoder, std::string& errorText) {
    bool done = true;
    if (encoder->resampler != nullptr) {
        encoder->output.resize(size_t{Channels} * ResampleSlack * 16);
        done = encodeResampled(*encoder, 0, true, errorText);
    }
    if (done && failed(*encoder)) {
        errorText = failureOf(*encoder);
        done = false;
    }
    // The close writes what the encoder held back, and fixes the headers up.
    encoder->calls->close(encoder->file);
    encoder->file = nullptr;
    if (done && encoder->out.error != 0) {
        errorText = std::strerror(encoder->out.error);
        errno = encoder->out.error;
        done = false;
    }
    dropSoundEncoder(encoder);
    return done;
}

void dropSoundEncoder(SoundEncoder* encoder) {
    if (encoder == nullptr) return;
    if (encoder->file != nullptr) encoder->calls->close(encoder->file);
    if (encoder->resampler != nullptr) encoder->calls->resamplerDelete(encoder->resampler);
    delete encoder;
}
