// The intro's report of the frames it has drawn, read from a pipe it writes a line to per hundred frames.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>

#include "intro/frame_report.h"
#include "tests/support/child_wait.h"
#include "tests/support/spawned_child.h"

namespace testing_support {

struct FrameReportPipe {
    int readEnd = -1;
    int writeEnd = -1;
    int64_t frames = 0; // the last count read
    std::string partial;
    Clock::time_point deadline = Clock::now() + ChildGuard;

    FrameReportPipe() {
        int ends[2];
        if (pipe(ends) != 0) return;
        fcntl(ends[0], F_SETFD, FD_CLOEXEC); // only the write end is the child's
        readEnd = ends[0];
        writeEnd = ends[1];
    }
    ~FrameReportPipe() {
        if (readEnd >= 0) close(readEnd);
        closeWriteEnd();
    }
    FrameReportPipe(const FrameReportPipe&) = delete;
    FrameReportPipe& operator=(const FrameReportPipe&) = delete;
    // The environment entry that points the intro at the pipe.
    std::pair<std::string, std::string> variable() const {
        return {ReportFramesVariable, "/dev/fd/" + std::to_string(writeEnd)};
    }
    // Once the intro is started: then the pipe ends when the intro does.
    void closeWriteEnd() {
        if (writeEnd >= 0) close(writeEnd);
        writeEnd = -1;
    }
    // Reads the next report; false when the intro has ended or the guard ran out.
    bool next() {
        for (;;) {
            const size_t end = partial.find('\n');
            if (end != std::string::npos) {
                frames = std::stoll(partial.substr(0, end));
                partial.erase(0, end + 1);
                return true;
            }
            pollfd readable{readEnd, POLLIN, 0};
            if (poll(&readable, 1, millisecondsUntil(deadline)) <= 0) return false;
            char chunk[64];
            const ssize_t got = read(readEnd, chunk, sizeof chunk);
            if (got <= 0) return false;
            partial.append(chunk, static_cast<size_t>(got));
        }
    }
    // True once the intro has drawn at least count frames.
    bool waitForFrames(int64_t count) {
        while (frames < count)
            if (!next()) return false;
        return true;
    }
};

} // namespace testing_support
