/*
 * Gathers the linked back end's functions in one constant record that lives as long as the
 * program.
 */
#include "platform/audio_calls.h"

const PlatformAudioCalls& platformAudioCalls() {
    // Entries match fields by position; publish, reset and closeAudio share a signature, so
    // swapping them would still compile.
    static constexpr PlatformAudioCalls calls{
        platformOpenAudio,    platformAudioPlayLoop,  platformAudioBytesPlayed,
        platformAudioPublish, platformAudioSetPaused, platformAudioReset,
        platformCloseAudio,   platformHasThreads,     platformRaiseThreadPriority};
    return calls;
}
