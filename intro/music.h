// Starting and stopping the intro's tune.
#pragma once
#include "assets/embedded_assets.h"
#include "player/loading/module_records.h"

// Serves module through the memory stream and loads it; the song, or null when it does not load.
Module* loadMusic(EmbeddedBytes module);
// Loads the embedded module as loadMusic does.
Module* loadEmbeddedMusic();
// What the intro says on standard error when no sound device opens.
inline constexpr const char* NoSoundDeviceLine =
    "quarn: no sound device could be opened; the intro runs silent\n";

// Loads module and starts its playback; the song, or null when it does not load. A failure leaves the
// intro silent; only a missing sound device is reported (NoSoundDeviceLine), the audio libraries' own
// messages kept back.
Module* startMusic(EmbeddedBytes module);
// The output's polling pass, where the platform has no output thread (once per frame).
void pollMusic();
// Stops the output and frees the song; nothing for null.
void stopMusic(Module* music);
