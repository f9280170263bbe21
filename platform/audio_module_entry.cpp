// The one symbol an audio module shows to the program that opens it.
#include "platform/audio_calls.h"

extern "C" __attribute__((visibility("default"))) const PlatformAudioCalls* quarnAudioModuleCalls() {
    return &platformAudioCalls();
}
