/*
 * Copies a program into a new temporary file beside its destination and renames it into place once
 * everything else has succeeded. writeAll and copyAll move the bytes and leave the cause of a
 * failure in errno, which installExecutable saves before its clean-up calls can change it. The
 * order matters: mode and flush need the open descriptor, close can still report an error, and the
 * rename comes last.
 */
#include "tools/quarn-kit/executable_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr size_t CopyChunk = 1 << 20;
constexpr mode_t ExecutableMode = 0777;

// Writes all of bytes[0..count) to fd.
bool writeAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
        // interrupted call has written nothing and is repeated.
        const ssize_t wrote = write(fd, bytes, count);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes += wrote, count -= static_cast<size_t>(wrote);
    }
    return true;
}

bool copyAll(int in, int out) {
    std::vector<char> chunk(CopyChunk);
    for (;;) {
        const ssize_t got = read(in, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!writeAll(out, chunk.data(), static_cast<size_t>(got))) return false;
    }
}

} // namespace

bool installExecutable(const std::string& from, const std::string& to, std::string& errorText) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        errorText = "cannot read " + from + ": " + std::strerror(errno);
        return false;
    }
    // A link is followed, so that the intro it names is replaced and the link stays; a device or a FIFO is
    // never replaced.
    std::error_code ignored;
    const std::filesystem::path target = std::filesystem::is_symlink(to, ignored)
                                             ? std::filesystem::weakly_canonical(to, ignored)
                                             : std::filesystem::path(to);
    if (std::filesystem::exists(target, ignored) && !std::filesystem::is_regular_file(target, ignored)) {
        errorText = "cannot write " + to + ": it is not a regular file (nothing was replaced)";
        close(in);
        return false;
    }
    // A bare file name has no parent path, so the current folder stands in. The temporary file
    // must share the target's folder because rename cannot cross file systems.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int out = mkstemp(temporary.data());
    if (out < 0) {
        errorText = "cannot write " + to + ": " + std::strerror(errno);
        close(in);
        return false;
    }
    // umask can only be read by setting it, so it is put back at once. mkstemp makes the file
    // private to its owner; with a mask of 022 the fchmod below gives 0755.
    const mode_t mask = umask(0);
    umask(mask);
    bool written = copyAll(in, out);
    int error = errno;
    close(in);
    if (written && (fchmod(out, ExecutableMode & ~mask) != 0 || fsync(out) != 0))
        written = false, error = errno;
    if (close(out) != 0 && written) written = false, error = errno;
    if (written && rename(temporary.c_str(), target.c_str()) != 0) written = false, error = errno;
    if (!written) {
        std::remove(temporary.c_str());
        errorText =
            "cannot write " + to + ": " + std::strerror(error != 0 ? error : EIO) + " (nothing was replaced)";
        return false;
    }
    return true;
}
