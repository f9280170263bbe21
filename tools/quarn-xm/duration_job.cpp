#include "tools/quarn-xm/duration_job.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "player/replay/song_duration.h"

namespace {

void reap(DurationJob& job) {
    if (job.pid > 0) {
        while (waitpid(job.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    job.pid = 0;
    if (job.result >= 0) close(job.result);
    job.result = -1;
}

} // namespace

void startDurationJob(DurationJob& job, Module& song, int32_t startOrder) {
    job = {0, -1, 0, false, false};
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        job.frames = songDurationFrames(song, startOrder);
        job.known = true;
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        const int64_t frames = songDurationFrames(song, startOrder);
        const ssize_t sent = write(ends[1], &frames, sizeof frames);
        _exit(sent == static_cast<ssize_t>(sizeof frames) ? 0 : 1);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        job.frames = songDurationFrames(song, startOrder);
        job.known = true;
        return;
    }
    job.pid = pid;
    job.result = ends[0];
    fcntl(job.result, F_SETFL, O_NONBLOCK);
}

bool pollDurationJob(DurationJob& job) {
    if (job.known || job.failed || job.result < 0) return job.known;
    int64_t frames = 0;
    const ssize_t got = read(job.result, &frames, sizeof frames);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    if (got == static_cast<ssize_t>(sizeof frames)) {
        job.frames = frames;
        job.known = true;
    } else {
        job.failed = true;
    }
    reap(job);
    return job.known;
}

int durationJobDescriptor(const DurationJob& job) {
    return job.known || job.failed ? -1 : job.result;
}

void stopDurationJob(DurationJob& job) {
    if (job.pid > 0) kill(job.pid, SIGKILL);
    reap(job);
}
