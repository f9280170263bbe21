// The audio back end, opened only when playing starts, so that the other commands load no audio library.
#pragma once

// Opens the audio module installed with this program and makes its output the stream's device; throws
// CommandFailure with the reason when it is missing or is not an audio module.
void installAudioModule();
