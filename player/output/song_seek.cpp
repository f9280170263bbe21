#include "player/output/song_seek.h"

#include "player/output/block_render.h"
#include "player/output/mix_voice.h"
#include "player/output/playback_controls.h"

void skipSongBlocks(SongPlayer& player, float* scratch, int32_t blockFrames, int64_t blocks) {
    for (int64_t b = 0; b < blocks; ++b) mixBlock(player, scratch, blockFrames);
}

bool seekOfflineRender(OfflineRender& render, int64_t frame) {
    if (!render.player.song || frame < 0) return false;
    SongPlayer& player = render.player;
    PlaybackControls& controls = player.controls;
    if (frame < render.framesRendered) {
        resetForPlayStart(player, *player.song);
        render.framesRendered = 0;
        render.blockRead = render.blockFrames;
    }
    // The rest of a block already rendered is either where the frame lies or is dropped whole.
    const int64_t leftInBlock = render.blockFrames - render.blockRead;
    if (frame - render.framesRendered < leftInBlock) {
        render.blockRead += static_cast<int32_t>(frame - render.framesRendered);
        render.framesRendered = frame;
        resetPlaybackFigures(controls);
        controls.framesConverted = render.blockFrames - render.blockRead;
        return true;
    }
    render.framesRendered += leftInBlock;
    render.blockRead = render.blockFrames;
    const int64_t blocks = (frame - render.framesRendered) / render.blockFrames;
    skipSongBlocks(player, static_cast<float*>(render.mixAllocation), render.blockFrames, blocks);
    render.framesRendered += blocks * render.blockFrames;
    const auto offset = static_cast<int32_t>(frame - render.framesRendered);
    resetPlaybackFigures(controls);
    if (offset > 0) {
        // The block holding the frame is rendered whole, as the whole render has it; its frames before the
        // seek point number below 0 and are left out of the figures.
        auto* mix = static_cast<float*>(render.mixAllocation);
        controls.framesConverted = -offset;
        mixBlock(player, mix, render.blockFrames);
        applyOutputGain(controls, mix, offset);
        resetPlaybackFigures(controls);
        applyOutputGain(controls, mix + 2 * static_cast<size_t>(offset), render.blockFrames - offset);
        convertToPcm16(render.block, mix, render.blockFrames);
        render.blockRead = offset;
        render.framesRendered = frame;
    }
    return true;
}
