/*
 * Carries stereo frames from a tool into a sound file, a device, a pipe or standard output.
 * openSoundOutput takes the format from the path and the destination from what the path names:
 * stdout, an existing non-regular file written in place, or a temporary file that gets the asked
 * name at the end. Frames then go through an encoder for the compressed formats, or through a
 * background writer for WAV and raw. The first failure stays in output.error and turns later
 * writes away. An opened output has to end in finishSoundOutput or abandonSoundOutput, which
 * release what it holds.
 */
#include "tools/common/sound_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "tools/common/file_messages.h"
#include "tools/common/wav_format.h"

namespace {

// Every so many bytes handed on, the disk is set to work on what the file holds (where it will be synced).
constexpr int64_t WritebackBytes = int64_t{1} << 20;

struct FormatName {
    SoundFormat format;
    const char* name; // also the file extension
};
// Searched in both directions, by name and by format, so each name and each format may stand here
// only once.
constexpr FormatName FormatNames[] = {
    {SoundFormat::Wav, "wav"},    {SoundFormat::Raw, "raw"},   {SoundFormat::Flac, "flac"},
    {SoundFormat::Vorbis, "ogg"}, {SoundFormat::Opus, "opus"}, {SoundFormat::Mp3, "mp3"},
};

bool isEncoded(SoundFormat format) {
    return format != SoundFormat::Wav && format != SoundFormat::Raw;
}

// Meant for formats that pass isEncoded; for WAV and raw the final return merely supplies a value.
EncodedForm encodedFormOf(SoundFormat format) {
    switch (format) {
    case SoundFormat::Flac: return EncodedForm::Flac;
    case SoundFormat::Vorbis: return EncodedForm::Vorbis;
    case SoundFormat::Opus: return EncodedForm::Opus;
    case SoundFormat::Mp3: return EncodedForm::Mp3;
    case SoundFormat::Wav:
    case SoundFormat::Raw: break; // written by the tools themselves
    }
    return EncodedForm::Flac;
}

// The clamp keeps a count too large for the 32-bit size field from wrapping to a small one, and
// turns a negative count into 0. 1000 frames of 16-bit stereo give 4000 bytes.
void putHeaderFor(uint8_t* header, int64_t frames, const SoundShape& shape) {
    const int64_t bytes = frames * bytesPerFrame(shape.samples);
    putWavHeader(header, static_cast<uint32_t>(std::clamp<int64_t>(bytes, 0, MaxWavDataBytes)), shape);
}

// Writes at the stream's current position, so the caller seeks to the start first.
bool writeHeaderFor(std::FILE* file, int64_t frames, const SoundShape& shape) {
    uint8_t header[WavHeaderBytes];
    putHeaderFor(header, frames, shape);
    return std::fwrite(header, 1, WavHeaderBytes, file) == WavHeaderBytes;
}

std::string failureText(const char* what, const std::string& path, int error,
                        const std::string& detail = {}) {
    return fileFailureText(what, path == "-" ? std::string("standard output") : path, error, detail);
}

// The file behind a name, the standard stream for "-".
bool identify(const std::string& path, int standardStream, struct stat& info) {
    return path == "-" ? fstat(standardStream, &info) == 0 : stat(path.c_str(), &info) == 0;
}

bool openTemporaryBeside(SoundOutput& output, std::string& errorText) {
    const int fd = createReplacement(output.replacement, output.path, errorText);
    if (fd < 0) return false;
    output.file = fdopen(fd, "wb");
    // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose does it. The
    // message is built first because close may change errno.
    if (!output.file) {
        errorText = failureText("cannot create", output.path, errno);
        close(fd);
        dropReplacement(output.replacement);
        return false;
    }
    return true;
}

} // namespace

int64_t maxWavFrames(SampleForm samples) {
    return MaxWavDataBytes / bytesPerFrame(samples);
}

bool soundFormatOf(const std::string& path, SoundFormat& format) {
    if (path == "-") {
        format = SoundFormat::Wav;
        return true;
    }
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot counts only with something after it and a name before it: "out.FLAC" has an extension,
    // while "song.", ".wav", "dir/.wav" and "my.dir/song" have none.
    const bool named = dot != std::string::npos && dot + 1 < path.size() &&
                       (slash == std::string::npos ? dot > 0 : dot > slash + 1);
    if (named)
        for (const FormatName& entry : FormatNames)
            if (strcasecmp(path.c_str() + dot + 1, entry.name) == 0) {
                format = entry.format;
                return true;
            }
    // A device or a pipe has no extension to go by (/dev/stdout): it gets the self-describing form.
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        format = SoundFormat::Wav;
        return true;
    }
    return false;
}

// Unlike an extension in a path, the name has to match in case too: "flac" is found, "FLAC" is
// not.
bool soundFormatNamed(const std::string& name, SoundFormat& format) {
    for (const FormatName& entry : FormatNames)
        if (name == entry.name) {
            format = entry.format;
            return true;
        }
    return false;
}

const char* soundFormatExtension(SoundFormat format) {
    for (const FormatName& entry : FormatNames)
        if (entry.format == format) return entry.name;
    return "";
}

bool soundFormatTakesFloats(SoundFormat format) {
    return !isEncoded(format);
}

// FLAC is encoded but lossless, so this is not the same question as isEncoded.
bool soundFormatIsLossy(SoundFormat format) {
    return format == SoundFormat::Vorbis || format == SoundFormat::Opus || format == SoundFormat::Mp3;
}

const char* soundOutputForms() {
    return "FILE.wav (WAV), FILE.flac, FILE.ogg (Ogg Vorbis), FILE.opus, FILE.mp3, FILE.raw (headerless "
           "16-bit little-endian stereo) or - (WAV on standard output)";
}

bool sameFile(const std::string& path, const std::string& inputPath) {
    struct stat a {
    }, b{};
    if (!identify(path, STDOUT_FILENO, a) || !identify(inputPath, STDIN_FILENO, b)) return false;
    // Inode numbers are unique only within one device, so both have to match.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool openSoundOutput(SoundOutput& output, const std::string& path, int64_t frames, std::string& errorText,
                     const EncodingChoice& choice, const SoundShape& shape) {
    // The reset closes nothing, so an output still in use must be finished or abandoned before it
    // is opened again.
    output = {};
    output.path = path;
    output.shape = shape;
    output.framesPromised = frames;
    errorText = folderOutputText(path);
    if (!errorText.empty()) return false;
    if (!soundFormatOf(path, output.format)) {
        errorText = "cannot tell the format of " + shownName(path) + ": write " + soundOutputForms();
        return false;
    }
    struct stat info {};
    if (path == "-") {
        output.file = stdout;
    } else if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        output.file = std::fopen(path.c_str(), "wb"); // a device or a pipe: in place
        if (!output.file) {
            errorText = failureText("cannot open", path, errno);
            return false;
        }
    } else if (!openTemporaryBeside(output, errorText)) {
        return false;
    }
    // The writer hands over large buffers already; the stream's own would only copy them once more.
    if (output.file != stdout) std::setvbuf(output.file, nullptr, _IONBF, 0);
    if (isEncoded(output.format)) {
        std::string reason;
        // The encoder works on the descriptor beneath the stream, so the stream has to stay open
        // as long as the encoder lives.
        output.encoder =
            startSoundEncoder(fileno(output.file), encodedFormOf(output.format), shape.rate, choice, reason);
        if (output.encoder == nullptr) {
            errorText = failureText("cannot write", path, 0, reason);
            abandonSoundOutput(output);
            return false;
        }
        return true;
    }
    if (!startBackgroundWriter(output.writer, output.file)) {
        errorText = failureText("cannot write", path, ENOMEM);
        abandonSoundOutput(output);
        return false;
    }
    if (output.format == SoundFormat::Wav) {
        uint8_t header[WavHeaderBytes];
        // The size is promised before any frame exists, since a pipe cannot be corrected later;
        // finishSoundOutput mends a wrong promise only in a temporary file.
        putHeaderFor(header, frames, shape);
        writeBackgroundBytes(output.writer, header, WavHeaderBytes);
    }
    return true;
}

namespace {

// count is in values, two to a frame. A little-endian host passes the floats on as they lie in
// memory; any other splits them into bytes, lowest first, so 1.0 (0x3F800000) becomes 00 00 80 3F.
// There 2500 values go out as chunks of 1024, 1024 and 452.
bool writeLittleEndianFloats(BackgroundWriter& writer, const float* values, size_t count) {
    if constexpr (std::endian::native == std::endian::little)
        return writeBackgroundBytes(writer, reinterpret_cast<const uint8_t*>(values),
                                    count * FloatBytesPerValue);
    constexpr size_t ChunkValues = 1024;
    uint8_t bytes[ChunkValues * FloatBytesPerValue];
    for (size_t done = 0; done < count; done += ChunkValues) {
        const size_t n = std::min(ChunkValues, count - done);
        for (size_t i = 0; i < n; ++i) {
            const auto bits = std::bit_cast<uint32_t>(values[done + i]);
            for (uint32_t b = 0; b < FloatBytesPerValue; ++b)
                bytes[i * FloatBytesPerValue + b] = static_cast<uint8_t>(bits >> (8 * b));
        }
        if (!writeBackgroundBytes(writer, bytes, n * FloatBytesPerValue)) return false;
    }
    return true;
}

// After frames more were handed on: the disk set to work once enough has come since the last time.
void noteWritten(SoundOutput& output, int32_t frames) {
    output.framesWritten += frames;
    // With 4 bytes to a 16-bit frame the threshold is reached after 262144 frames, with 8 to a
    // float frame after 131072.
    if ((output.framesWritten - output.writebackFrom) * bytesPerFrame(output.shape.samples) < WritebackBytes)
        return;
    startReplacementWriteback(output.replacement, fileno(output.file));
    output.writebackFrom = output.framesWritten;
}

} // namespace

bool writeSoundFrames(SoundOutput& output, const int16_t* pcm, int32_t frames) {
    if (!output.file || output.error != 0 || output.shape.samples != SampleForm::Int16) return false;
    if (output.encoder != nullptr) {
        // Cleared so that a value left by some earlier call is not taken for the reason; a failure
        // that sets none is recorded as EIO.
        errno = 0;
        if (!encodeSoundFrames(output.encoder, pcm, frames, output.errorDetail)) {
            output.error = errno != 0 ? errno : EIO;
            return false;
        }
        noteWritten(output, frames);
        return true;
    }
    // Tested before anything is handed on, so a block that would pass the limit is refused whole.
    // The sum is 64-bit and cannot wrap at 32 bits.
    if (output.format == SoundFormat::Wav && output.framesWritten + frames > maxWavFrames()) {
        output.error = EFBIG;
        return false;
    }
    if (!writeBackgroundFrames(output.writer, pcm, frames)) {
        output.error = output.writer.error;
        return false;
    }
    noteWritten(output, frames);
    return true;
}

bool writeSoundFloatFrames(SoundOutput& output, const float* frames, int32_t count) {
    if (!output.file || output.error != 0 || output.shape.samples != SampleForm::Float32 || output.encoder)
        return false;
    if (output.format == SoundFormat::Wav &&
        output.framesWritten + count > maxWavFrames(SampleForm::Float32)) {
        output.error = EFBIG;
        return false;
    }
    // Two values to a frame; the cast comes before the doubling so that a large count does not
    // overflow an int.
    if (!writeLittleEndianFloats(output.writer, frames, 2 * static_cast<size_t>(count))) {
        output.error = output.writer.error;
        return false;
    }
    noteWritten(output, count);
    return true;
}

// The order matters: the writer and the encoder deliver their last bytes, then the header is
// corrected, the file closed and the temporary file renamed. Each step records an error only if
// none came before, so the message names the first cause. Without an open file it returns false
// and leaves errorText alone.
bool finishSoundOutput(SoundOutput& output, std::string& errorText) {
    if (!output.file) return false;
    if (!finishBackgroundWriter(output.writer) && output.error == 0) output.error = output.writer.error;
    if (output.encoder != nullptr) {
        std::string reason;
        errno = 0;
        if (!finishSoundEncoder(output.encoder, reason) && output.error == 0) {
            output.error = errno != 0 ? errno : EIO;
            output.errorDetail = reason;
        }
        // finishSoundEncoder has released it even when it failed; the null keeps
        // abandonSoundOutput from releasing it again.
        output.encoder = nullptr;
    }
    errno = 0;
    if (output.error == 0 && std::fflush(output.file) != 0) output.error = errno != 0 ? errno : EIO;
    // A count that differs from the promise is put right where the output can seek back.
    if (output.error == 0 && output.format == SoundFormat::Wav &&
        output.framesWritten != output.framesPromised && !output.replacement.temporaryPath.empty()) {
        // The header has a fixed length, so rewriting it leaves the frames untouched. If 1000
        // 16-bit frames were promised and 900 came, the data size goes from 4000 to 3600.
        if (std::fseek(output.file, 0, SEEK_SET) != 0 ||
            !writeHeaderFor(output.file, output.framesWritten, output.shape) || std::fflush(output.file) != 0)
            output.error = errno != 0 ? errno : EIO;
    }
    // Standard output belongs to the process and stays open. For other files fclose can be the
    // first to report a failed write, so its result counts.
    const bool closed = output.file == stdout ? true : std::fclose(output.file) == 0;
    if (output.error == 0 && !closed) output.error = errno != 0 ? errno : EIO;
    output.file = nullptr;
    // Reached only after a clean close, so an incomplete file never takes the asked name.
    if (output.error == 0 && !output.replacement.temporaryPath.empty() &&
        !commitReplacement(output.replacement))
        output.error = errno != 0 ? errno : EIO;
    if (output.error != 0) {
        errorText = failureText("cannot write", output.path, output.error, output.errorDetail);
        abandonSoundOutput(output);
        return false;
    }
    return true;
}

// The writer and the encoder both use the file, so they are ended before it is closed. Also runs
// after a failed open or finish, when some parts are already gone; hence the null checks and
// resets.
void abandonSoundOutput(SoundOutput& output) {
    finishBackgroundWriter(output.writer);
    dropSoundEncoder(output.encoder);
    output.encoder = nullptr;
    if (output.file && output.file != stdout) std::fclose(output.file);
    output.file = nullptr;
    dropReplacement(output.replacement);
}

std::string folderOutputText(const std::string& path) {
    struct stat info {};
    // A path that cannot be examined, such as a file not yet there, also gives an empty text;
    // opening it then reports any real trouble.
    if (path == "-" || stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
    return "cannot write " + shownName(path) + ": it is a folder; give a file name in it";
}
