// Seeking by time: the song brought to a frame exactly as rendering from its start would bring it (order,
// row, tick, effect state, the voices' positions and ramps), without producing the frames before it.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"
#include "player/output/offline_render.h"

// Runs the song on over blocks whole blocks of blockFrames frames, each mixed into scratch (blockFrames
// float stereo frames) and dropped: the blocks the output would have filled, with ticks and ramps falling
// on the same frames.
void skipSongBlocks(SongPlayer& player, float* scratch, int32_t blockFrames, int64_t blocks);

// Moves render so that its next frame is frame frame (from 0) of the render that began with
// beginOfflineRender: a seek render then equals the tail of the whole render bit for bit. A frame behind
// the render's position starts the song again from its play start (order 0; ask for a start order again
// with requestOrderJump on its controls first). The output figures (frames converted, clips, peak) count
// again from the seek point, so a fade is placed in frames from there. False, nothing changed, for a render
// that was not begun or a negative frame.
bool seekOfflineRender(OfflineRender& render, int64_t frame);
