/*
 * Counts frames and reports progress to an optional file; a null file only silences the output,
 * while counting goes on.
 */
#include "intro/frame_report.h"

#include <cstdlib>

FrameReport openFrameReport() {
    const char* path = std::getenv(ReportFramesVariable);
    if (path == nullptr || *path == '\0') return {nullptr, 0};
    return {std::fopen(path, "w"), 0};
}

void countDrawnFrame(FrameReport& report) {
    ++report.framesDrawn;
    if (report.file == nullptr || report.framesDrawn % FramesPerReport != 0) return;
    std::fprintf(report.file, "%lld\n", static_cast<long long>(report.framesDrawn));
    // Without the flush, stdio could hold the line back and a waiting reader would not see it in
    // time.
    std::fflush(report.file);
}

void closeFrameReport(FrameReport& report) {
    if (report.file != nullptr) std::fclose(report.file);
    report.file = nullptr;
}
