// Starting and stopping the intro's tune.
#pragma once
#include "assets/embedded_assets.h"
#include "player/loading/module_records.h"

// Serves module through the memory stream and loads it; the song, or null when it does not load.
Module* loadMusic(EmbeddedBytes module);
// Loads the embedded module as loadMusic does.
Module* loadEmbeddedMusic();
// Loads module and starts its playback; the song, or null when it does not load. Neither result is
// examined: a failure leaves the intro silent.
Module* startMusic(EmbeddedBytes module);
// Stops the output and frees the song; nothing for null.
void stopMusic(Module* music);
