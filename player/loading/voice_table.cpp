/*
 * Clears every voice slot, then gives each its own index and increment 1.
 */
#include <cstring>

#include "player/loading/voice_records.h"

MixVoice voices[VoiceSlotCount];

void resetVoices() {
    std::memset(static_cast<void*>(voices), 0, sizeof voices);
    for (int i = 0; i < VoiceSlotCount; ++i) {
        voices[i].index = i;
        voices[i].increment = 1;
    }
}
