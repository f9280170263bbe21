// Starting and stopping the embedded tune.
#pragma once
#include "player/loading/module_records.h"

// Serves the embedded module through the memory stream and loads it; the song, or null when it does not load.
Module* loadEmbeddedMusic();
// Serves the embedded module through the memory stream, loads it and starts playback; the song, or null
// when it does not load. Neither result is examined: a failure leaves the intro silent.
Module* startMusic();
// Stops the output and frees the song; nothing for null.
void stopMusic(Module* music);
