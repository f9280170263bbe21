// Renders a song into memory through the same block, tick and mix path as the device stream, so a file
// holds exactly the samples the device would play.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"
#include "player/output/song_player.h"

// One render: the song's player and one block of buffers. Its player's controls are the render's own
// (mute, gain, fade, order request) and stay across restarts.
struct OfflineRender {
    SongPlayer player;             // player.song: null while no render is begun
    void* mixAllocation = nullptr; // one block of float frames
    int16_t* block = nullptr;      // one block of 16-bit frames
    int32_t blockFrames = 0;       // 20 ms at the song's rate
    int32_t blockRead = 0;         // frames of block already handed out; blockFrames when it is used up
    int64_t framesRendered = 0;
};

// Play start without a device, at the song's rate (DefaultMixRate when it has none): voices and playback
// state reset; false (nothing kept) when the song cannot play or the buffers cannot be had.
bool beginOfflineRender(OfflineRender& render, Module* song);
// Writes the next frames stereo frames (left, right) into pcm; any count, block edges are invisible.
void renderOffline(OfflineRender& render, int16_t* pcm, int32_t frames);
// The same frames as renderOffline gives, as floats before their conversion (1.0: 16-bit full scale),
// not clipped.
void renderOfflineFloat(OfflineRender& render, float* out, int32_t frames);
// Releases the buffers and unbinds the song, which stays as it is; the controls stay.
void endOfflineRender(OfflineRender& render);
