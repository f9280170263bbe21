// The command line of quarn-capture.
#pragma once
#include <cstdint>
#include <string>

inline constexpr int32_t DefaultCaptureFps = 60;
inline constexpr int32_t DefaultCaptureFrames = 600;
inline constexpr uint64_t DefaultCaptureSeed = 1;

struct CaptureOptions {
    int64_t frames;
    int32_t fps;
    uint64_t seed;
    std::string pngDir;
    std::string wavPath;
    std::string mp4Path;
};

// The stereo audio frames that belong to video frames 0..frame-1, so that sound and picture stay in step.
int64_t audioFramesBefore(int64_t frame, int32_t fps);
