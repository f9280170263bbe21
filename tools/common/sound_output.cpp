#include "tools/common/sound_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "player/output/mix_voice.h"
#include "player/output/wav_writer.h"

namespace {

constexpr uint16_t Channels = 2;
constexpr uint16_t BitsPerValue = 16;
constexpr uint32_t BytesPerFrame = Channels * BitsPerValue / 8;
constexpr int64_t MaxDataBytes = 0xFFFFFFFFll - (WavHeaderBytes - 8); // the RIFF size is 32 bits
constexpr mode_t CreatedFileMode = 0666;                              // less the umask, as any new file
constexpr int32_t ChunkFrames = 1024;

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void put16(uint8_t*& at, uint16_t value) {
    *at++ = static_cast<uint8_t>(value);
    *at++ = static_cast<uint8_t>(value >> 8);
}

bool writeHeaderFor(std::FILE* file, int64_t frames) {
    uint8_t header[WavHeaderBytes];
    putWavHeader(header, static_cast<uint32_t>(std::clamp<int64_t>(frames * BytesPerFrame, 0, MaxDataBytes)));
    return std::fwrite(header, 1, WavHeaderBytes, file) == WavHeaderBytes;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string failureText(const char* what, const std::string& path, int error) {
    return std::string(what) + " " + (path == "-" ? std::string("standard output") : path) + ": " +
           std::strerror(error != 0 ? error : EIO);
}

// The file a regular output finally becomes: a symlink's target (also one not there yet), so that the
// link stays a link.
std::string resolvedTarget(const std::string& path) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) return resolved;
    const ssize_t length = readlink(path.c_str(), resolved, sizeof resolved - 1);
    if (length <= 0) return path;
    const std::string target(resolved, static_cast<size_t>(length));
    return target[0] == '/' ? target : folderOf(path) + "/" + target;
}

bool openTemporaryBeside(SoundOutput& output, std::string& errorText) {
    output.finalPath = resolvedTarget(output.path);
    std::string pattern = folderOf(output.finalPath) + "/." + nameOf(output.finalPath) + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        errorText = failureText("cannot create", output.path, errno);
        return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, CreatedFileMode & ~mask);
    output.temporaryPath = pattern;
    output.file = fdopen(fd, "wb");
    if (!output.file) {
        errorText = failureText("cannot create", output.path, errno);
        close(fd);
        std::remove(pattern.c_str());
        output.temporaryPath.clear();
        return false;
    }
    return true;
}

} // namespace

int64_t maxWavFrames() {
    return MaxDataBytes / BytesPerFrame;
}

bool soundFormatOf(const std::string& path, SoundFormat& format) {
    if (path == "-" || endsWith(path, ".wav") || endsWith(path, ".WAV")) {
        format = SoundFormat::Wav;
        return true;
    }
    if (endsWith(path, ".raw") || endsWith(path, ".RAW")) {
        format = SoundFormat::Raw;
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

const char* soundOutputForms() {
    return "FILE.wav (WAV), FILE.raw (headerless 16-bit little-endian stereo) or - (WAV on standard output)";
}

bool sameFile(const std::string& path, const std::string& inputPath) {
    struct stat a {
    }, b{};
    if (path == "-" || stat(path.c_str(), &a) != 0 || stat(inputPath.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool openSoundOutput(SoundOutput& output, const std::string& path, int64_t frames, std::string& errorText) {
    output = {};
    output.path = path;
    output.framesPromised = frames;
    if (!soundFormatOf(path, output.format)) {
        errorText = "cannot tell the format of " + path + ": write " + soundOutputForms();
        return false;
    }
    struct stat info {};
    if (path == "-") {
        output.file = stdout;
    } else if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode)) {
            errorText = failureText("cannot create", path, EISDIR);
            return false;
        }
        output.file = std::fopen(path.c_str(), "wb"); // a device or a pipe: in place
        if (!output.file) {
            errorText = failureText("cannot open", path, errno);
            return false;
        }
    } else if (!openTemporaryBeside(output, errorText)) {
        return false;
    }
    if (output.format == SoundFormat::Wav && !writeHeaderFor(output.file, frames)) {
        output.error = errno != 0 ? errno : EIO;
        errorText = failureText("cannot write", path, output.error);
        abandonSoundOutput(output);
        return false;
    }
    return true;
}

bool writeSoundFrames(SoundOutput& output, const int16_t* pcm, int32_t frames) {
    if (!output.file || output.error != 0) return false;
    if (output.format == SoundFormat::Wav && output.framesWritten + frames > maxWavFrames()) {
        output.error = EFBIG;
        return false;
    }
    uint8_t bytes[ChunkFrames * BytesPerFrame];
    for (int32_t done = 0; done < frames;) {
        uint8_t* at = bytes;
        const int32_t n = std::min(frames - done, ChunkFrames);
        for (int32_t i = 0; i < 2 * n; ++i)
            put16(at, static_cast<uint16_t>(pcm[2 * static_cast<size_t>(done) + i]));
        errno = 0;
        if (std::fwrite(bytes, BytesPerFrame, static_cast<size_t>(n), output.file) !=
            static_cast<size_t>(n)) {
            output.error = errno != 0 ? errno : EIO;
            return false;
        }
        done += n;
    }
    output.framesWritten += frames;
    return true;
}

bool finishSoundOutput(SoundOutput& output, std::string& errorText) {
    if (!output.file) return false;
    errno = 0;
    if (output.error == 0 && std::fflush(output.file) != 0) output.error = errno != 0 ? errno : EIO;
    // A count that differs from the promise is put right where the output can seek back.
    if (output.error == 0 && output.format == SoundFormat::Wav &&
        output.framesWritten != output.framesPromised && !output.temporaryPath.empty()) {
        if (std::fseek(output.file, 0, SEEK_SET) != 0 || !writeHeaderFor(output.file, output.framesWritten) ||
            std::fflush(output.file) != 0)
            output.error = errno != 0 ? errno : EIO;
    }
    if (output.error == 0 && !output.temporaryPath.empty() && fsync(fileno(output.file)) != 0)
        output.error = errno;
    const bool closed = output.file == stdout ? true : std::fclose(output.file) == 0;
    if (output.error == 0 && !closed) output.error = errno != 0 ? errno : EIO;
    output.file = nullptr;
    if (output.error == 0 && !output.temporaryPath.empty() &&
        std::rename(output.temporaryPath.c_str(), output.finalPath.c_str()) != 0)
        output.error = errno;
    if (output.error != 0) {
        errorText = failureText("cannot write", output.path, output.error);
        abandonSoundOutput(output);
        return false;
    }
    output.temporaryPath.clear();
    return true;
}

void abandonSoundOutput(SoundOutput& output) {
    if (output.file && output.file != stdout) std::fclose(output.file);
    output.file = nullptr;
    if (!output.temporaryPath.empty()) std::remove(output.temporaryPath.c_str());
    output.temporaryPath.clear();
}
