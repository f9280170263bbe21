// The audio back end, opened only when playing starts, so that the other commands load no audio library.
#pragma once
#include <string>
#include <vector>

// Opens the audio module installed with this program and makes its output the stream's device; throws
// CommandFailure with the reason when it is missing or is not an audio module.
void installAudioModule();
// The output devices the audio back end names, in its order (loads the module); empty when it names none.
std::vector<std::string> audioDeviceNames();
// Makes the device of that name the one playing opens; CommandFailure when the back end names none so.
void chooseAudioDevice(const std::string& name);
