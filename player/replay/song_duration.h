// How long a song plays before it repeats itself.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"
#include "player/loading/voice_records.h"

inline constexpr int64_t MaxSongDurationFrames = int64_t{30} * 60 * mixRate; // 30 minutes

// Output frames of the song once through: from play start until it first comes back to an order and row it
// has played (the wrap to the restart position or a jump back; the repeats of a pattern loop do not count),
// at most MaxSongDurationFrames. Runs the sequencer without mixing, so it leaves the song's playback fields,
// the channels and the voices as that run left them; the next play start resets all of them. Sample
// finetunes and the global volume slide memory, which play start keeps, are put back. -1 while the device
// stream plays, whose voices it would disturb.
int64_t songDurationFrames(Module& song);
