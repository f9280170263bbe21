// Waiting on child processes and on what they write, for a condition and never for a guessed time: the
// limits given are guards against a hang, generous enough for a loaded machine.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

namespace testing_support {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, for poll (0 once it has passed).
inline int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The exit status of the child pid (128 + the signal when one ended it), or -1 when it is still running
// at the guard's end (it is then killed).
inline int waitForChildExit(pid_t pid, std::chrono::milliseconds guard) {
    const auto deadline = Clock::now() + guard;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); // readable once the child ends
    int flags = 0; // without a descriptor to watch, the wait has no guard
    if (pidfd >= 0) {
        pollfd exited{pidfd, POLLIN, 0};
        while (poll(&exited, 1, millisecondsUntil(deadline)) < 0) {
        }
        close(pidfd);
        flags = WNOHANG;
    }
    int status = 0;
    if (waitpid(pid, &status, flags) != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// True once the folder holds an entry whose name starts with prefix (and that holds at least minimumBytes);
// false when the child pid ended or the guard ran out first. Nothing announces a file made by another
// process, so the folder is read again after each short pause; the pause is the polling's step, never a time
// the test relies on.
inline bool waitForEntry(const std::string& folder, const std::string& prefix, pid_t pid,
                         std::chrono::milliseconds guard, off_t minimumBytes = 0) {
    constexpr int LookAgainMs = 5;
    const auto deadline = Clock::now() + guard;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    bool found = false;
    for (;;) {
        if (DIR* dir = opendir(folder.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                struct stat info {};
                found = found ||
                        (std::string(entry->d_name).rfind(prefix, 0) == 0 &&
                         (minimumBytes == 0 || (stat((folder + "/" + entry->d_name).c_str(), &info) == 0 &&
                                                info.st_size >= minimumBytes)));
            }
            closedir(dir);
        }
        if (found || Clock::now() >= deadline) break;
        pollfd ended{pidfd, POLLIN, 0};
        if (poll(&ended, 1, LookAgainMs) > 0) break;
    }
    if (pidfd >= 0) close(pidfd);
    return found;
}

} // namespace testing_support
