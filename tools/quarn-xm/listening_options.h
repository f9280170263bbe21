// The options render and play share: where to start, how long, which channels, how loud.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "player/loading/module_records.h"
#include "player/output/playback_controls.h"
#include "player/replay/mix_rate.h"

inline constexpr double MaxListeningSeconds = 6.0 * 3600.0; // well inside the 4 GiB a WAV file can hold

struct ListeningOptions {
    std::string input;               // render's one file
    std::vector<std::string> inputs; // play's files, in the order given
    int32_t startOrder = 0;
    double seconds = 0.0;
    int32_t repeats = 0;
    double fadeSeconds = 0.0;
    double gainDb = 0.0;
    std::string mute;
    std::string solo;
    bool loop = false;
    double seekSeconds = 0.0;
    int32_t rate = DefaultMixRate; // the frames the lengths below are counted in
    CLI::Option* secondsOption = nullptr;
    CLI::Option* fadeOption = nullptr;
};

// Adds FILE (several for play), --seek, --start, --seconds, --repeat, --fade, --mute, --solo and --gain (and
// --loop for play).
void addListeningOptions(CLI::App& command, ListeningOptions& options, bool forPlay);
// Checks the options against the song (start order, channel numbers) and sets the output's controls:
// muted channels, gain, and the start order as a request for the first block; throws UsageFailure.
void applyListeningOptions(const ListeningOptions& options, const Module& song, PlaybackControls& controls);
// Frames (at options.rate, as every count below) to play or render given the song's duration from the start
// order; -1 for no end (--loop).
int64_t listeningLengthFrames(const ListeningOptions& options, int64_t durationFrames);
// Sets the fade over the last --fade seconds of lengthFrames (nothing without --fade or an end).
void applyFade(const ListeningOptions& options, int64_t lengthFrames, PlaybackControls& controls);
// The frame --seek starts at (0 without it).
int64_t seekFrames(const ListeningOptions& options);
// What is left of lengthFrames (from the song's start) after --seek: the seek's part taken off the song's
// own end, while --seconds (and --loop) count from the seek point. UsageFailure for a seek at or past the
// end.
int64_t lengthAfterSeek(const ListeningOptions& options, int64_t lengthFrames);
