// What the layers above the loader install, so that loading never reaches up to replay or output.
#pragma once
#include "player/loading/module_records.h"

using SongReleaseHook = void (*)(Module& song);

// The tick operation readXmModule stores in every song it reads from now on; null until installed.
void setLoadedTickHandler(TickHandler handler);
// The tick operation installed last (null when none is).
TickHandler loadedTickHandler();
// Runs at the start of every freeModule, before anything is released, so that nothing plays the song.
void setSongReleaseHook(SongReleaseHook hook);
// Runs the installed release hook on song; does nothing when none is installed.
void runSongReleaseHook(Module& song);
