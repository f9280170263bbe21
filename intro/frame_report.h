// The frame loop's progress for whoever started the intro, so that a test can act once enough has been drawn
// instead of after a guessed time.
#pragma once
#include <cstdint>
#include <cstdio>

// The environment variable naming the file (or /dev/fd/N of a pipe) that gets one line per hundred frames.
inline constexpr const char* ReportFramesVariable = "QUARN_REPORT_FRAMES";
inline constexpr int64_t FramesPerReport = 100;

struct FrameReport {
    std::FILE* file; // null when no report was asked for
    int64_t framesDrawn;
};

// Opens the file QUARN_REPORT_FRAMES names; a report with no file when it is unset or cannot be opened.
FrameReport openFrameReport();
// Counts one drawn frame and writes the count ("100", "200", ...) when it is a whole hundred.
void countDrawnFrame(FrameReport& report);
void closeFrameReport(FrameReport& report);
