// The tables a playing song changes besides its own playback fields: its channels and the mixer's voice
// slots. Whoever plays a song holds one set for it, so songs play side by side on any threads.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"
#include "player/replay/music_channel.h"
#include "player/replay/voice_records.h"

struct ReplayTables {
    MusicChannel channels[MaxChannels];
    MixVoice voices[VoiceSlotCount];
};

// Binds tables to song and makes the sequencer's advanceTick its tick handler, unless the song has one
// already. The song's mixRate is its owner's to set.
void bindReplay(Module& song, ReplayTables& tables);
