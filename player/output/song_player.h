// Everything one playing song changes beyond its Module: its channel and voice tables, its ramps, and the
// listener's controls with the output figures. Whoever plays a song holds one, so that any number of songs
// play at once, each on its own thread.
#pragma once

#include "player/loading/module_records.h"
#include "player/output/mix_voice.h"
#include "player/output/playback_controls.h"
#include "player/replay/replay_tables.h"

struct SongPlayer {
    Module* song = nullptr; // null while nothing is bound
    ReplayTables tables{};
    RampSettings ramps{};
    PlaybackControls controls;
};
