#include "tools/common/output_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "tools/common/file_messages.h"

namespace {

constexpr mode_t CreatedFolderMode = 0777; // less the umask, as any new folder

// Why part, which exists but is not a folder, cannot hold files.
std::string inTheWay(const std::string& part) {
    struct stat link {};
    if (lstat(part.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char target[PATH_MAX];
        const ssize_t length = readlink(part.c_str(), target, sizeof target - 1);
        struct stat info {};
        if (length > 0 && stat(part.c_str(), &info) != 0)
            return shownName(part) + " is a symbolic link to " +
                   shownName(std::string(target, static_cast<size_t>(length))) + ", which does not exist";
    }
    return shownName(part) + " is not a folder";
}

} // namespace

bool makeOutputFolder(const std::string& folder, std::string& errorText) {
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        struct stat info {};
        if (stat(part.c_str(), &info) != 0) {
            if (mkdir(part.c_str(), CreatedFolderMode) != 0 && errno != EEXIST) {
                errorText = fileFailureText("cannot create", part, errno);
                return false;
            }
            stat(part.c_str(), &info); // a dangling link is there for mkdir and missing for stat
        }
        if (!S_ISDIR(info.st_mode)) {
            errorText = "cannot write into " + shownName(folder) + ": " + inTheWay(part);
            return false;
        }
        if (end == std::string::npos) break;
    }
    return true;
}
