/*
 * Idles every mixer slot and numbers it, which the twin-slot search later relies on.
 */
#include <cstring>

#include "player/replay/voice_records.h"

void resetVoices(MixVoice* voices) {
    std::memset(static_cast<void*>(voices), 0, sizeof(MixVoice) * VoiceSlotCount);
    for (int i = 0; i < VoiceSlotCount; ++i) {
        voices[i].index = i;
        voices[i].increment = 1;
    }
}
