// Seeking by time: the song brought to a frame exactly as rendering from its start would bring it (order,
// row, tick, effect state, the voices' positions and ramps), without producing the frames before it.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"
#include "player/output/offline_render.h"

// Runs the song on over blocks whole blocks of blockFrames frames, each mixed into scratch (blockFrames
// float stereo frames) and dropped: the blocks the output would have filled, with ticks and ramps falling
// on the same frames.
void skipSongBlocks(Module& song, float* scratch, int32_t blockFrames, int64_t blocks);

// Runs the song on over frames frames from where it stands, in whole blocks and one shorter run at the
// end; the voices come out as a render cut anywhere else would leave them (the mixer's frames do not
// depend on where its runs are cut). For an output that starts on the frame after them.
void skipSongFrames(Module& song, float* scratch, int32_t blockFrames, int64_t frames);

// Moves render so that its next frame is frame frame (from 0) of the render that began with
// beginOfflineRender: a seek render then equals the tail of the whole render bit for bit. A frame behind
// the render's position starts the song again from its play start (order 0; ask for a start order again
// with requestOrderJump first). The output figures (frames converted, clips, peak) count again from the
// seek point, so a fade is placed in frames from there. False, nothing changed, for a render that was not
// begun or a negative frame.
bool seekOfflineRender(OfflineRender& render, int64_t frame);
