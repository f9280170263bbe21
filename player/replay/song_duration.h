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

// Output frames of the song once through: from play start until it first comes back to an order and row it
// has played (the wrap to the restart position or a jump back; the repeats of a pattern loop do not count),
// at most MaxSongDurationFrames or the frames of MaxScannedTicks ticks. Runs the sequencer without mixing,
// so it leaves the song's playback fields, the channels and the voices as that run left them; the next play
// start resets all of them. The global volume slide memory, which play start keeps, is put back. -1 while
// the device stream plays, whose voices it would disturb.
int64_t songDurationFrames(Module& song);
// The same scan, with the ticks it stepped; frames -1 and no ticks while the device stream plays.
SongDurationScan scanSongDuration(Module& song);
