// Work split over threads of this one process: each song's player is a record of its own, so songs render
// side by side without a process apiece.
#pragma once
#include <functional>

// The processors this process may run on (at least 1).
int availableProcessors();
// Runs work(0) to work(count - 1), each once, on at most threads threads of this process, taking the
// indexes in order; returns when all that were started have ended. A stop signal (stop_signals.h) starts
// no more: the works running see it themselves and end as a stop does. work must catch what it throws
// (its own reasons are its own to report). Throws CommandFailure when not even one thread can be started.
void runOnThreads(int count, int threads, const std::function<void(int)>& work);
