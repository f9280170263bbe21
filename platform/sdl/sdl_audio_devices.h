// The output device SDL opens: the one chosen by name, or SDL's default.
#pragma once

// The chosen device's name, or nullptr for SDL's default device.
const char* chosenSdlAudioDevice();
