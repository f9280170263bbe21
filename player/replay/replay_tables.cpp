/*
 * Points a song at the caller's channel and voice tables without copying, so they must outlive its
 * playback.
 */
#include "player/replay/replay_tables.h"

#include "player/replay/sequencer.h"

void bindReplay(Module& song, ReplayTables& tables) {
    song.channels = tables.channels;
    song.voices = tables.voices;
    if (!song.tickHandler) song.tickHandler = advanceTick;
}
