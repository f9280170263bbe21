#include "tools/common/sound_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "tools/common/wav_format.h"

namespace {

constexpr mode_t CreatedFileMode = 0666; // less the umask, as any new file
constexpr mode_t PermissionBits = 07777;

struct FormatName {
    SoundFormat format;
    const char* name; // also the file extension
};
constexpr FormatName FormatNames[] = {
    {SoundFormat::Wav, "wav"},    {SoundFormat::Raw, "raw"},   {SoundFormat::Flac, "flac"},
    {SoundFormat::Vorbis, "ogg"}, {SoundFormat::Opus, "opus"}, {SoundFormat::Mp3, "mp3"},
};

bool isEncoded(SoundFormat format) {
    return format != SoundFormat::Wav && format != SoundFormat::Raw;
}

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

void putHeaderFor(uint8_t* header, int64_t frames) {
    putWavHeader(header,
                 static_cast<uint32_t>(std::clamp<int64_t>(frames * PcmBytesPerFrame, 0, MaxWavDataBytes)));
}

bool writeHeaderFor(std::FILE* file, int64_t frames) {
    uint8_t header[WavHeaderBytes];
    putHeaderFor(header, frames);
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

std::string failureText(const char* what, const std::string& path, int error,
                        const std::string& detail = {}) {
    return std::string(what) + " " + (path == "-" ? std::string("standard output") : path) + ": " +
           (detail.empty() ? std::strerror(error != 0 ? error : EIO) : detail);
}

// The file behind a name, the standard stream for "-".
bool identify(const std::string& path, int standardStream, struct stat& info) {
    return path == "-" ? fstat(standardStream, &info) == 0 : stat(path.c_str(), &info) == 0;
}

// A file replaced keeps its mode and, where the system lets the user give it, its owner and group.
void keepPermissions(int fd, const struct stat& old) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Another's file or group: the new one is the user's, as a copy would be.
    }
    fchmod(fd, old.st_mode & PermissionBits);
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
    // As cp does: a file the user may not write is not replaced (the superuser may write any).
    struct stat old {};
    const bool replacing = stat(output.finalPath.c_str(), &old) == 0;
    if (replacing && faccessat(AT_FDCWD, output.finalPath.c_str(), W_OK, AT_EACCESS) != 0) {
        errorText = failureText("cannot write", output.path, errno);
        return false;
    }
    std::string pattern = folderOf(output.finalPath) + "/." + nameOf(output.finalPath) + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        errorText = failureText("cannot create", output.path, errno);
        return false;
    }
    if (replacing) {
        keepPermissions(fd, old);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, CreatedFileMode & ~mask);
    }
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
    return MaxWavDataBytes / PcmBytesPerFrame;
}

bool soundFormatOf(const std::string& path, SoundFormat& format) {
    if (path == "-") {
        format = SoundFormat::Wav;
        return true;
    }
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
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
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool openSoundOutput(SoundOutput& output, const std::string& path, int64_t frames, std::string& errorText,
                     const EncodingChoice& choice) {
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
    // The writer hands over large buffers already; the stream's own would only copy them once more.
    if (output.file != stdout) std::setvbuf(output.file, nullptr, _IONBF, 0);
    if (isEncoded(output.format)) {
        std::string reason;
        output.encoder = startSoundEncoder(fileno(output.file), encodedFormOf(output.format), choice, reason);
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
        putHeaderFor(header, frames);
        writeBackgroundBytes(output.writer, header, WavHeaderBytes);
    }
    return true;
}

bool writeSoundFrames(SoundOutput& output, const int16_t* pcm, int32_t frames) {
    if (!output.file || output.error != 0) return false;
    if (output.encoder != nullptr) {
        errno = 0;
        if (!encodeSoundFrames(output.encoder, pcm, frames, output.errorDetail)) {
            output.error = errno != 0 ? errno : EIO;
            return false;
        }
        output.framesWritten += frames;
        return true;
    }
    if (output.format == SoundFormat::Wav && output.framesWritten + frames > maxWavFrames()) {
        output.error = EFBIG;
        return false;
    }
    if (!writeBackgroundFrames(output.writer, pcm, frames)) {
        output.error = output.writer.error;
        return false;
    }
    output.framesWritten += frames;
    return true;
}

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
        output.encoder = nullptr;
    }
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
        errorText = failureText("cannot write", output.path, output.error, output.errorDetail);
        abandonSoundOutput(output);
        return false;
    }
    output.temporaryPath.clear();
    return true;
}

void abandonSoundOutput(SoundOutput& output) {
    finishBackgroundWriter(output.writer);
    dropSoundEncoder(output.encoder);
    output.encoder = nullptr;
    if (output.file && output.file != stdout) std::fclose(output.file);
    output.file = nullptr;
    if (!output.temporaryPath.empty()) std::remove(output.temporaryPath.c_str());
    output.temporaryPath.clear();
}
