#include "tools/common/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "tools/common/file_messages.h"

namespace {

constexpr mode_t CreatedFileMode = 0666; // less the umask, as any new file
constexpr mode_t PermissionBits = 07777;

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file replaced keeps its mode and, where the system lets the user give it, its owner and group.
void keepPermissions(int fd, const struct stat& old) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Another's file or group: the new one is the user's, as a copy would be.
    }
    fchmod(fd, old.st_mode & PermissionBits);
}

bool syncedToDisk(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    const int syncError = errno;
    close(fd);
    errno = syncError;
    return synced;
}

} // namespace

std::string replacedTarget(const std::string& path) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) return resolved;
    const ssize_t length = readlink(path.c_str(), resolved, sizeof resolved - 1);
    if (length <= 0) return path;
    const std::string target(resolved, static_cast<size_t>(length));
    return target[0] == '/' ? target : folderOf(path) + "/" + target;
}

int createReplacement(ReplacedFile& file, const std::string& path, std::string& errorText) {
    file = {replacedTarget(path), {}};
    // As cp does: a file the user may not write is not replaced (the superuser may write any).
    struct stat old {};
    const bool replacing = stat(file.finalPath.c_str(), &old) == 0;
    if (replacing && faccessat(AT_FDCWD, file.finalPath.c_str(), W_OK, AT_EACCESS) != 0) {
        errorText = fileFailureText("cannot write", path, errno);
        return -1;
    }
    std::string pattern = folderOf(file.finalPath) + "/." + nameOf(file.finalPath) + ".XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        errorText = fileFailureText("cannot create", path, errno);
        return -1;
    }
    if (replacing) {
        keepPermissions(fd, old);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, CreatedFileMode & ~mask);
    }
    file.temporaryPath = pattern;
    file.replacing = replacing;
    return fd;
}

void startReplacementWriteback(const ReplacedFile& file, int fd) {
    // Only a start: a failure here shows again, with its reason, in the sync before the rename.
    if (file.replacing && !file.temporaryPath.empty()) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool commitReplacement(ReplacedFile& file) {
    if (file.replacing && !syncedToDisk(file.temporaryPath)) return false;
    if (std::rename(file.temporaryPath.c_str(), file.finalPath.c_str()) != 0) return false;
    file.temporaryPath.clear();
    return true;
}

void dropReplacement(ReplacedFile& file) {
    if (!file.temporaryPath.empty()) std::remove(file.temporaryPath.c_str());
    file.temporaryPath.clear();
}
