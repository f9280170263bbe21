// Encoding captured frames to H.264/AAC MP4 through the ffmpeg program.
#pragma once
#include <cstdint>
#include <string>

struct FfmpegEncoder {
    int pid;
    int videoPipe; // raw RGB24 frames go here
    int errorLog;  // what ffmpeg says, kept for the reason of a failure
    int width;
    int height;
};

// The full path of the first executable named program on PATH, or "" when there is none.
std::string findOnPath(const std::string& program);
// Starts ffmpeg reading raw frames from a pipe and the soundtrack from wavPath and writing an MP4 to
// mp4Path whatever its name; false with errorText set.
bool startFfmpeg(FfmpegEncoder& encoder, const std::string& ffmpegPath, const std::string& wavPath,
                 const std::string& mp4Path, int width, int height, int fps, std::string& errorText);
// Sends one RGB565 frame; false when ffmpeg no longer reads.
bool sendFrame(FfmpegEncoder& encoder, const uint16_t* pixels);
// Closes the pipe and waits for ffmpeg; true when it exited with status 0.
bool finishFfmpeg(FfmpegEncoder& encoder);
// Why ffmpeg failed, from what it said last ("ffmpeg: No space left on device"); call before
// releaseFfmpeg.
std::string ffmpegReason(FfmpegEncoder& encoder);
// Gives up what is kept of a finished ffmpeg.
void releaseFfmpeg(FfmpegEncoder& encoder);
// Ends ffmpeg at once and waits for it; the file it was writing is left unfinished.
void stopFfmpeg(FfmpegEncoder& encoder);
