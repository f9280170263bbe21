// How long a song plays before it repeats itself.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"
#include "player/loading/voice_records.h"

inline constexpr int64_t MaxSongDurationFrames = int64_t{30} * 60 * mixRate; // 30 minutes
// The work bound: the scan steps no more ticks than this, whatever the tempo (30 minutes at 255 BPM, the
// fastest tempo a loaded song can have, take 183 750 ticks).
inline constexpr int64_t MaxScannedTicks = int64_t{1} << 18;

// What a duration scan found: the song's frames once through and the ticks it stepped to find them.
struct SongDurationScan {
    int64_t frames;
    int64_t ticks;
};

// Output frames of the song once through: from play start (at startOrder, row 0) until it first comes back to
// an order and row it has played (the wrap to the restart position or a jump back; the repeats of a pattern
// loop do not count), at most MaxSongDurationFrames or the frames of MaxScannedTicks ticks. Follows the
// sequencer's flow effects on a copy of the song's playback fields: the song, the channels and the voices
// stay as they are, so it may run on any thread, beside a song that plays (the patterns are only read).
int64_t songDurationFrames(const Module& song, int32_t startOrder = 0);
// The same scan, with the ticks it stepped.
SongDurationScan scanSongDuration(const Module& song, int32_t startOrder = 0);

// One tick of a song being measured, with the measurer's own state.
using DurationTickStep = void (*)(Module& song, void* context);
// Steps the song from where it stands with step, tick by tick, until it comes back to an order and row it
// has played, within the same bounds as the scan.
SongDurationScan measureSongDuration(Module& song, DurationTickStep step, void* context);
