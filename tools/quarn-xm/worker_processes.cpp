#include "tools/quarn-xm/worker_processes.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/common/stop_signals.h"
#include "tools/common/tool_main.h"

namespace {

struct Worker {
    pid_t pid;
    int index;
    int output; // the read end of what it writes
};

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return text;
        }
    }
}

// Starts work(index) in a new process; the caller's copy goes on.
Worker start(int index, const std::function<void(int)>& work, const std::vector<Worker>& running) {
    int ends[2];
    if (pipe(ends) != 0) throw CommandFailure(std::string("cannot start a worker: ") + std::strerror(errno));
    std::fflush(nullptr); // nothing buffered here is written twice
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(ends[0]);
        close(ends[1]);
        throw CommandFailure(std::string("cannot start a worker: ") + std::strerror(error));
    }
    if (pid == 0) {
        for (const Worker& other : running) close(other.output);
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        close(ends[1]);
        work(index);
        std::fflush(nullptr);
        _exit(0);
    }
    close(ends[1]);
    return {pid, index, ends[0]};
}

} // namespace

int availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

void runInWorkers(int count, int workers, const std::function<void(int)>& work,
                  const std::function<void(int, const WorkerResult&)>& finished) {
    catchStopSignals();
    std::vector<Worker> running;
    int next = 0;
    bool passedOn = false;
    while (next < count || !running.empty()) {
        while (stopSignal() == 0 && next < count && static_cast<int>(running.size()) < workers)
            running.push_back(start(next++, work, running));
        if (stopSignal() != 0 && !passedOn) {
            for (const Worker& worker : running) kill(worker.pid, stopSignal());
            passedOn = true;
            next = count;
        }
        if (running.empty()) break;
        int status = 0;
        const pid_t ended = waitpid(-1, &status, 0);
        if (ended < 0) {
            if (errno == EINTR) continue; // a stop request: passed on above
            throw CommandFailure(std::string("cannot wait for a worker: ") + std::strerror(errno));
        }
        for (size_t i = 0; i < running.size(); ++i) {
            if (running[i].pid != ended) continue;
            WorkerResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                                WIFSIGNALED(status) ? WTERMSIG(status) : 0, drain(running[i].output)};
            close(running[i].output);
            const int index = running[i].index;
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            finished(index, result);
            break;
        }
    }
}
