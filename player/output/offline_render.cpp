/*
 * Renders a song into the caller's memory in pieces of any length, while the player itself
 * advances in whole blocks. A begun render keeps one block in both float and 16-bit form, with a
 * read mark that the two output functions share. Each call first hands out what is left of that
 * block and renders another when it is used up. The bound song doubles as the sign that a render
 * is begun: without it the output functions return at once.
 */
#include "player/output/offline_render.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "player/output/block_render.h"

namespace {
constexpr float FloatFullScale = 32768.0f; // the float of a 16-bit value's full scale is 1.0
} // namespace

bool beginOfflineRender(OfflineRender& render, Module* song) {
    // Comes before the checks, so a refused song also ends the render that was under way.
    endOfflineRender(render);
    if (!song || !songCanPlay(*song)) return false;
    render.blockFrames = blockFramesAt(playedMixRate(*song));
    render.mixAllocation = std::calloc(static_cast<size_t>(render.blockFrames), 2 * sizeof(float));
    render.block =
        static_cast<int16_t*>(std::calloc(static_cast<size_t>(render.blockFrames), 2 * sizeof(int16_t)));
    // One of the two may have been allocated; ending the render frees it, and free accepts the
    // null one.
    if (!render.mixAllocation || !render.block) {
        endOfflineRender(render);
        return false;
    }
    resetForPlayStart(render.player, *song);
    // Marks the block as used up, so the first request renders one.
    render.blockRead = render.blockFrames;
    return true;
}

void renderOffline(OfflineRender& render, int16_t* pcm, int32_t frames) {
    if (!render.player.song || !pcm) return;
    auto* mix = static_cast<float*>(render.mixAllocation);
    while (frames > 0) {
        // Only at a block edge. With blocks of 100 frames, a request for 250 renders two straight
        // into pcm and copies 50 from a third; the next call starts with the 50 left over.
        if (render.blockRead == render.blockFrames && frames >= render.blockFrames) {
            // A whole block wanted: straight into the caller's buffer, without the copy.
            renderBlock(render.player, mix, pcm, render.blockFrames);
            pcm += 2 * static_cast<size_t>(render.blockFrames);
            frames -= render.blockFrames;
            render.framesRendered += render.blockFrames;
            continue;
        }
        if (render.blockRead == render.blockFrames) {
            // Whole blocks, as the stream fills them, so that ramps and ticks fall on the same frames.
            renderBlock(render.player, mix, render.block, render.blockFrames);
            render.blockRead = 0;
        }
        const int32_t n = std::min(frames, render.blockFrames - render.blockRead);
        std::memcpy(pcm, render.block + 2 * static_cast<size_t>(render.blockRead),
                    static_cast<size_t>(n) * 2 * sizeof(int16_t));
        pcm += 2 * static_cast<size_t>(n);
        frames -= n;
        render.blockRead += n;
        render.framesRendered += n;
    }
}

void renderOfflineFloat(OfflineRender& render, float* out, int32_t frames) {
    if (!render.player.song || !out) return;
    // The mix buffer holds the block being handed out, gain and fade applied, until the next is rendered.
    const auto* mix = static_cast<const float*>(render.mixAllocation);
    while (frames > 0) {
        if (render.blockRead == render.blockFrames) {
            // The 16-bit block is filled as well, so a caller may change between the two output
            // functions in the middle of a block and lose no frame.
            renderBlock(render.player, static_cast<float*>(render.mixAllocation), render.block,
                        render.blockFrames);
            render.blockRead = 0;
        }
        const int32_t n = std::min(frames, render.blockFrames - render.blockRead);
        const float* from = mix + 2 * static_cast<size_t>(render.blockRead);
        // Two samples per frame: 16384 becomes 0.5, and a mix above 32768 stays above 1.0.
        for (int32_t i = 0; i < 2 * n; ++i) out[i] = from[i] / FloatFullScale;
        out += 2 * static_cast<size_t>(n);
        frames -= n;
        render.blockRead += n;
        render.framesRendered += n;
    }
}

void endOfflineRender(OfflineRender& render) {
    std::free(render.mixAllocation);
    std::free(render.block);
    // Must be null once blockFrames is 0: the render loops would otherwise take zero frames per
    // pass and not end.
    render.player.song = nullptr;
    render.mixAllocation = nullptr;
    render.block = nullptr;
    render.blockFrames = 0;
    render.blockRead = 0;
    render.framesRendered = 0;
}
