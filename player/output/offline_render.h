// Renders a song into memory through the same block, tick and mix path as the device stream, so a file
// holds exactly the samples the device would play.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"

struct OfflineRender {
    Module* song;
    void* mixAllocation; // one block of float frames
    int16_t* block;      // one block of 16-bit frames
    int32_t blockFrames;
    int32_t blockRead; // frames of block already handed out; blockFrames when it is used up
    int64_t framesRendered;
};

// Play start without a device: voices and playback state reset; false (nothing kept) when the song cannot
// play or while the device stream plays (both use the one voice table).
bool beginOfflineRender(OfflineRender& render, Module* song);
// Writes the next frames stereo frames (left, right) into pcm; any count, block edges are invisible.
void renderOffline(OfflineRender& render, int16_t* pcm, int32_t frames);
// Releases the buffers; the song stays as it is.
void endOfflineRender(OfflineRender& render);
