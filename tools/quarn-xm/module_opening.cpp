#include "tools/quarn-xm/module_opening.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fstream>
#include <iterator>

#include "player/loading/cp437_text.h"
#include "player/loading/file_stream.h"
#include "player/loading/xm_layout.h"
#include "player/loading/xm_signature.h"
#include "tools/common/file_messages.h"
#include "tools/quarn-xm/commands.h"

namespace {

constexpr size_t PatternCountOffset = xm_layout::PatternCountOffset;
constexpr size_t FirstReadBytes = size_t{1} << 16;

// A stream gives its bytes once: those of the last one read serve the texts asked for after its load.
struct StreamedModule {
    std::string path;
    std::vector<uint8_t> bytes;
};
StreamedModule lastStreamed;

std::string shownInput(const std::string& path) {
    return path == "-" ? std::string("standard input") : shownName(path);
}

// Standard input, a pipe (also "<(...)"), a device: anything that is read only as a stream.
bool isStream(const std::string& path) {
    struct stat info {};
    return path == "-" ||
           (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode));
}

// Reads the stream at path, or gives what was read of it last: the load and the texts may be asked for in
// either order.
const std::vector<uint8_t>& readStream(const std::string& path) {
    if (lastStreamed.path == path) return lastStreamed.bytes;
    lastStreamed = {};
    const int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY);
    if (fd < 0) throw CommandFailure(fileFailureText("cannot open", path, errno));
    std::vector<uint8_t> bytes;
    // What starts otherwise is left to the load to refuse, so that it gives the reason it gives a file.
    const BoundedRead result =
        readBounded(fd, MaxModuleBytes, bytes, std::string_view(XmSignature, XmSignatureLength));
    const int readError = errno;
    if (fd != STDIN_FILENO) close(fd);
    if (result == BoundedRead::Failed)
        throw CommandFailure("cannot read " + shownInput(path) + ": " + std::strerror(readError));
    if (result == BoundedRead::TooLong)
        throw CommandFailure(shownInput(path) +
                             " holds more than 2 GiB (2147483647 bytes), the most a module "
                             "can have; it is not one");
    lastStreamed = {path, std::move(bytes)};
    return lastStreamed.bytes;
}

// Loads the module whose bytes are those of path.
LoadedModule loadBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                       int64_t* missingSampleBytes = nullptr) {
    // An empty stream is still opened, so that it is refused as an empty file is.
    static const uint8_t nothing = 0;
    LoadReport report{};
    LoadedModule song(loadModuleFromMemory(bytes.empty() ? &nothing : bytes.data(),
                                           static_cast<int64_t>(bytes.size()), report));
    if (missingSampleBytes) *missingSampleBytes = report.missingSampleBytes;
    if (!song)
        throw CommandFailure((path == "-" ? shownInput(path) : "'" + shownName(path) + "'") +
                             " is not a module this player accepts: " + report.reason);
    return song;
}

// Refuses, with its reason, a file that cannot be opened or read: a missing file is told apart from a
// damaged one.
void checkReadable(const std::string& path) {
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) throw CommandFailure(fileFailureText("cannot open", path, errno));
    std::fgetc(probe);
    const bool unreadable = std::ferror(probe) != 0; // a directory opens but does not read
    const int readError = errno;
    std::fclose(probe);
    if (unreadable) throw CommandFailure(fileFailureText("cannot read", path, readError));
}

// A regular file's bytes, read once into a buffer of its size.
std::vector<uint8_t> readWholeFile(const std::string& path) {
    checkReadable(path);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw CommandFailure(fileFailureText("cannot open", path, errno));
    struct stat info {};
    std::vector<uint8_t> bytes;
    if (fstat(fd, &info) == 0 && info.st_size > MaxModuleBytes) {
        close(fd);
        throw CommandFailure("'" + shownName(path) +
                             "' is not a module this player accepts: it holds more "
                             "than 2 GiB (2147483647 bytes)");
    }
    bytes.reserve(static_cast<size_t>(info.st_size) + 1); // the one byte more that finds the end
    const BoundedRead result = readBounded(fd, MaxModuleBytes, bytes);
    const int readError = errno;
    close(fd);
    if (result == BoundedRead::Failed) throw CommandFailure(fileFailureText("cannot read", path, readError));
    if (result == BoundedRead::TooLong)
        throw CommandFailure("'" + shownName(path) +
                             "' is not a module this player accepts: it holds more "
                             "than 2 GiB (2147483647 bytes)");
    return bytes;
}

int patternCountOf(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < PatternCountOffset + 2) return 0;
    return bytes[PatternCountOffset] | bytes[PatternCountOffset + 1] << 8;
}

} // namespace

BoundedRead readBounded(int fd, int64_t limit, std::vector<uint8_t>& bytes, std::string_view start) {
    bytes.clear();
    size_t held = 0;
    for (;;) {
        // Room already held is used first (a file's size, reserved); then the buffer grows as the stream
        // goes on, by half again, never past one byte beyond the limit.
        const size_t room =
            bytes.capacity() > held ? bytes.capacity() - held : std::max(FirstReadBytes, bytes.size() / 2);
        bytes.resize(static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(held + room), limit + 1)));
        const ssize_t got = read(fd, bytes.data() + held, bytes.size() - held);
        if (got < 0) {
            if (errno == EINTR) continue;
            bytes.clear();
            return BoundedRead::Failed;
        }
        const size_t checked = std::min(held + static_cast<size_t>(got), start.size());
        held += static_cast<size_t>(got);
        if (checked > 0 && std::memcmp(bytes.data(), start.data(), checked) != 0) {
            bytes.resize(held);
            return BoundedRead::WrongStart;
        }
        if (static_cast<int64_t>(held) > limit) {
            bytes.clear();
            return BoundedRead::TooLong;
        }
        if (got == 0) {
            bytes.resize(held);
            return BoundedRead::Whole;
        }
    }
}

LoadedModule openModuleFile(const std::string& path) {
    if (isStream(path)) return loadBytes(path, readStream(path));
    checkReadable(path);
    LoadReport report{};
    LoadedModule song(loadModuleReporting(fileStreamCallbacks(), path.c_str(), nullptr, report));
    if (!song)
        throw CommandFailure("'" + shownName(path) +
                             "' is not a module this player accepts: " + report.reason);
    return song;
}

LoadedModule openModuleWithFacts(const std::string& path, ModuleFileFacts& facts) {
    std::vector<uint8_t> fileBytes;
    const bool stream = isStream(path);
    if (!stream) fileBytes = readWholeFile(path);
    const std::vector<uint8_t>& bytes = stream ? readStream(path) : fileBytes;
    LoadedModule song = loadBytes(path, bytes, &facts.missingSampleBytes);
    facts.texts = readModuleTexts(bytes.data(), bytes.size(), cp437Text);
    facts.patternsInFile = patternCountOf(bytes);
    return song;
}

ModuleTexts readModuleFileTexts(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (isStream(path)) {
        try {
            bytes = readStream(path);
        } catch (const CommandFailure&) {
            return {};
        }
    } else {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return readModuleTexts(bytes.data(), bytes.size(), cp437Text);
}
