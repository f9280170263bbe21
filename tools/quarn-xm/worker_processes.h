// Work split over worker processes, each a copy of this one made by fork: the player holds one song per
// process, so songs are played side by side only in processes of their own.
#pragma once
#include <functional>
#include <string>

// How one task ended.
struct WorkerResult {
    int exitStatus;   // the worker's exit status; -1 when a signal ended it
    int signal;       // the signal that ended it, 0 when it exited
    std::string text; // what it wrote on standard output and standard error, in the order written
};

// The processors this process may run on (at least 1).
int availableProcessors();
// Runs work(0) to work(count - 1), each in a worker process with its standard output and standard error
// caught, at most workers at a time, and calls finished(index, result) in this process as each ends, in
// the order they end. A worker ends when work returns (status 0) or exits; an exception leaves it through
// the program's own frame, as it would leave the program. A stop signal (stop_signals.h) starts no more
// workers and is passed on to those running, which are waited for (stopSignal() then tells the caller).
// This process must hold no other threads when it is called.
void runInWorkers(int count, int workers, const std::function<void(int)>& work,
                  const std::function<void(int, const WorkerResult&)>& finished);
