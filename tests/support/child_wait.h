// Waiting on child processes and on what they write, for a condition and never for a guessed time: the
// limits given are guards against a hang, generous enough for a loaded machine.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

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

} // namespace testing_support
