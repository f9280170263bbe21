/*
 * Runs the duration scan on a worker, or in the caller when no thread starts; polling then moves
 * the answer into frames once and joins the worker.
 */
#include "tools/quarn-xm/duration_job.h"

#include <system_error>

#include "player/replay/song_duration.h"

void startDurationJob(DurationJob& job, const Module& song, int32_t startOrder) {
    try {
        job.worker = std::thread([&job, &song, startOrder] {
            // Stored before done is raised, because a poll reads answer once it sees done.
            job.answer = songDurationFrames(song, startOrder);
            job.done = true;
        });
    } catch (const std::system_error&) {
        job.answer = songDurationFrames(song, startOrder);
        job.done = true;
    }
}

bool pollDurationJob(DurationJob& job) {
    if (!job.known && job.done) {
        job.frames = job.answer;
        job.known = true;
        if (job.worker.joinable()) job.worker.join();
    }
    return job.known;
}

void stopDurationJob(DurationJob& job) {
    if (job.worker.joinable()) job.worker.join();
    pollDurationJob(job);
}
