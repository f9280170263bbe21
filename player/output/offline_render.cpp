#include "player/output/offline_render.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "player/output/block_render.h"
#include "player/output/output_stream.h"

bool beginOfflineRender(OfflineRender& render, Module* song) {
    render = {};
    if (!song || !songCanPlay(*song) || streamPlaying()) return false;
    render.blockFrames = streamBlockFrames();
    render.mixAllocation = std::calloc(static_cast<size_t>(render.blockFrames), 2 * sizeof(float));
    render.block =
        static_cast<int16_t*>(std::calloc(static_cast<size_t>(render.blockFrames), 2 * sizeof(int16_t)));
    if (!render.mixAllocation || !render.block) {
        endOfflineRender(render);
        return false;
    }
    resetForPlayStart(*song);
    render.song = song;
    render.blockRead = render.blockFrames;
    return true;
}

void renderOffline(OfflineRender& render, int16_t* pcm, int32_t frames) {
    if (!render.song || !pcm) return;
    while (frames > 0) {
        if (render.blockRead == render.blockFrames && frames >= render.blockFrames) {
            // A whole block wanted: straight into the caller's buffer, without the copy.
            renderBlock(*render.song, static_cast<float*>(render.mixAllocation), pcm, render.blockFrames);
            pcm += 2 * static_cast<size_t>(render.blockFrames);
            frames -= render.blockFrames;
            render.framesRendered += render.blockFrames;
            continue;
        }
        if (render.blockRead == render.blockFrames) {
            // Whole blocks, as the stream fills them, so that ramps and ticks fall on the same frames.
            renderBlock(*render.song, static_cast<float*>(render.mixAllocation), render.block,
                        render.blockFrames);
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

void endOfflineRender(OfflineRender& render) {
    std::free(render.mixAllocation);
    std::free(render.block);
    render = {};
}
