// The song's duration worked out on a thread of its own beside the playing song, so that sound starts at
// once: the scan reads only what the loader made, never what the output thread changes.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "player/loading/module_records.h"

struct DurationJob {
    std::thread worker;
    std::atomic<bool> done{false};
    std::atomic<int64_t> answer{0};
    int64_t frames = 0;
    bool known = false;
    ~DurationJob() {
        if (worker.joinable()) worker.join(); // a way out that skipped stopDurationJob still waits
    }
};

// Starts the scan of song from startOrder; the song must outlive the job. Where no thread can be started,
// scans here and now instead.
void startDurationJob(DurationJob& job, const Module& song, int32_t startOrder);
// Looks for the answer without waiting; true once frames is known.
bool pollDurationJob(DurationJob& job);
// Waits for the scan (it is bounded in work) and releases its thread.
void stopDurationJob(DurationJob& job);
