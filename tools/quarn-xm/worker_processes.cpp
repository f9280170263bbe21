#include "tools/quarn-xm/worker_processes.h"

#include <poll.h>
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
    int output; // the read end of what it writes; its end of file comes when the worker ends
    std::string text;
};

// The stop signals stay blocked but while this process waits, so that one cannot come between the look
// at the flag and the wait, which would then wait for a worker to end by itself.
struct BlockedStops {
    sigset_t previous;
    BlockedStops() {
        sigset_t stops;
        sigemptyset(&stops);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
        sigprocmask(SIG_BLOCK, &stops, &previous);
    }
    ~BlockedStops() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
};

[[noreturn]] void failToStart(int error) {
    throw CommandFailure(std::string("cannot start a worker: ") + std::strerror(error));
}

// Starts work(index) in a new process; the caller's copy goes on.
Worker start(int index, const std::function<void(int)>& work, const std::vector<Worker>& running,
             const sigset_t& signals) {
    int ends[2];
    if (pipe(ends) != 0) failToStart(errno);
    std::fflush(nullptr); // nothing buffered here is written twice
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(ends[0]);
        close(ends[1]);
        failToStart(error);
    }
    if (pid == 0) {
        sigprocmask(SIG_SETMASK, &signals, nullptr);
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
    return {pid, index, ends[0], {}};
}

// Takes what the worker wrote; at its end of file, waits for it and reports it. True when it ended.
bool collect(Worker& worker, const std::function<void(int, const WorkerResult&)>& finished) {
    char buffer[4096];
    const ssize_t got = read(worker.output, buffer, sizeof buffer);
    if (got > 0) {
        worker.text.append(buffer, static_cast<size_t>(got));
        return false;
    }
    if (got < 0 && errno == EINTR) return false;
    close(worker.output);
    int status = 0;
    while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
    }
    finished(worker.index, {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                            WIFSIGNALED(status) ? WTERMSIG(status) : 0, worker.text});
    return true;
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
    const BlockedStops blocked;
    std::vector<Worker> running;
    int next = 0;
    bool passedOn = false;
    while (next < count || !running.empty()) {
        while (stopSignal() == 0 && next < count && static_cast<int>(running.size()) < workers)
            running.push_back(start(next++, work, running, blocked.previous));
        if (stopSignal() != 0 && !passedOn) {
            for (const Worker& worker : running) kill(worker.pid, stopSignal());
            passedOn = true;
            next = count;
        }
        if (running.empty()) break;
        std::vector<pollfd> outputs;
        for (const Worker& worker : running) outputs.push_back({worker.output, POLLIN, 0});
        if (ppoll(outputs.data(), outputs.size(), nullptr, &blocked.previous) < 0) {
            if (errno == EINTR) continue; // a stop request: passed on above
            throw CommandFailure(std::string("cannot wait for the workers: ") + std::strerror(errno));
        }
        for (size_t i = running.size(); i-- > 0;)
            if (outputs[i].revents != 0 && collect(running[i], finished))
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
}
