// The song's duration worked out beside the playing song, in a process of its own: the scan runs the
// sequencer on the shared channel and voice tables, which the output thread is using.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"

struct DurationJob {
    int pid;    // 0 when no process runs
    int result; // read end of the pipe the frames come through; -1 when closed
    int64_t frames;
    bool known;
    bool failed; // the scan ended without an answer
};

// Starts the scan of song from startOrder (before play start: the copy is taken now). Where no process
// can be started, scans here and now instead.
void startDurationJob(DurationJob& job, Module& song, int32_t startOrder);
// Looks for the answer without waiting; true once frames is known.
bool pollDurationJob(DurationJob& job);
// The file descriptor to wait on for the answer, -1 when there is nothing to wait for.
int durationJobDescriptor(const DurationJob& job);
// Ends the scan if it still runs and releases what it holds.
void stopDurationJob(DurationJob& job);
