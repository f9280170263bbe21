// A program started in a child process with its own environment, and killed if the test leaves early.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_wait.h"

namespace testing_support {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Guards against a hang only: every wait on a child ends on what the child does.
inline constexpr auto ChildGuard = std::chrono::seconds(120);

// Starts program with the environment changed as given (an empty value unsets), stderr to errorFile.
inline pid_t spawn(const std::vector<std::string>& argv, const Environment& environment,
                   const std::string& errorFile) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (const auto& [name, value] : environment) {
        if (value.empty()) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    if (!errorFile.empty() && freopen(errorFile.c_str(), "w", stderr) == nullptr) _exit(127);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// A child that is killed when the test leaves early; release() once it has been waited for.
struct RunningChild {
    pid_t pid;
    ~RunningChild() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    int waitForExit(std::chrono::milliseconds guard = ChildGuard) {
        const int status = waitForChildExit(pid, guard);
        pid = -1;
        return status;
    }
};

} // namespace testing_support
