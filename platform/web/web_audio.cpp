#include <emscripten.h>

#include <new>

#include "platform/audio_loop.h"
#include "platform/platform.h"

// The page plays the loop through WebAudio. The audio thread cannot read WASM memory (that would need
// shared memory and with it special server headers), so the player keeps its own copy of the ring: all of
// it when it starts, then at each publish the frames up to half a ring ahead of where it plays, which the
// stream has finished writing. It counts the frames it has played on its own clock.
struct PlatformAudio {
    int32_t frameRate;
};

EM_JS(int, quarnWebOpenSound, (int frameRate), { return QuarnWeb.openSound(frameRate) ? 1 : 0; });
EM_JS(void, quarnWebPlayLoop, (const int16_t* frames, int frameCount),
      { QuarnWeb.playLoop(frames, frameCount); });
EM_JS(double, quarnWebFramesPlayed, (), { return QuarnWeb.framesPlayed(); });
EM_JS(void, quarnWebSyncSound, (), { QuarnWeb.syncSound(); });
EM_JS(void, quarnWebStopSound, (), { QuarnWeb.stopSound(); });
EM_JS(void, quarnWebPauseSound, (int paused), { QuarnWeb.pauseSound(paused ? true : false); });

PlatformAudio* platformOpenAudio(int32_t frameRate) {
    if (frameRate <= 0 || !quarnWebOpenSound(frameRate)) return nullptr;
    return new (std::nothrow) PlatformAudio{frameRate};
}

void platformAudioPlayLoop(PlatformAudio* audio, const int16_t* frames, int32_t frameCount) {
    if (audio && frames && frameCount > 0) quarnWebPlayLoop(frames, frameCount);
}

int64_t platformAudioBytesPlayed(PlatformAudio* audio) {
    return audio ? static_cast<int64_t>(quarnWebFramesPlayed()) * AudioLoopBytesPerFrame : 0;
}

void platformAudioPublish(PlatformAudio* audio) {
    if (audio) quarnWebSyncSound();
}

void platformAudioSetPaused(PlatformAudio* audio, bool paused) {
    if (audio) quarnWebPauseSound(paused ? 1 : 0);
}

void platformAudioReset(PlatformAudio* audio) {
    if (audio) quarnWebStopSound();
}

void platformCloseAudio(PlatformAudio* audio) {
    if (!audio) return;
    quarnWebStopSound();
    delete audio;
}
