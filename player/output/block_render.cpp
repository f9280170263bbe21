/*
 * Renders a song in blocks of any length by cutting each one at the tick boundaries: the tick
 * handler updates the song, then the voices are mixed up to the next tick or the block's end. The
 * samples left until the next tick are kept in the song, so a tick may span blocks.
 * resetForPlayStart has to come first, because mixing reads the song it binds to the player.
 */
#include "player/output/block_render.h"

#include <algorithm>
#include <cstring>

#include "player/output/mix_voice.h"
#include "player/output/playback_controls.h"
#include "player/replay/order_jump.h"
#include "player/replay/sequencer.h"

bool songCanPlay(const Module& song) {
    return song.defaultBpm > 0 && song.channelCount >= 1 && song.channelCount <= MaxChannels &&
           (song.mixRate == 0 || mixRateSupported(song.mixRate));
}

void resetForPlayStart(SongPlayer& player, Module& song) {
    player.song = &song;
    bindReplay(song, player.tables);
    // Settled before the ramp settings, which are derived from it.
    song.mixRate = playedMixRate(song);
    player.ramps = rampSettingsFor(song.mixRate);
    resetVoices(player.tables.voices);
    resetPlaybackState(song);
    resetPlaybackFigures(player.controls);
}

SongPosition mixBlock(SongPlayer& player, float* mix, int32_t frames) {
    Module& song = *player.song;
    std::memset(mix, 0, 2 * sizeof(float) * static_cast<size_t>(frames));
    int32_t requested = 0;
    if (takeOrderJump(player.controls, requested)) jumpToOrder(song, requested);
    SongPosition first{};
    int32_t done = 0;
    // Read after the jump, so a change the jump makes to it counts. Zero or less means a tick is
    // due at the first frame.
    int32_t left = std::max(song.samplesToNextTick, 0);
    while (done < frames) {
        if (left == 0) {
            song.tickHandler(song);
            silenceMutedChannels(player.controls, player.tables.voices, song.channelCount);
            left = song.samplesPerTick; // read after the call: a tempo change applies to its own tick
            // A handler that leaves no tick length would stall the block: the smallest tick stands in.
            if (left <= 0) left = 1;
        }
        // Taken after the handler, so a tick due at frame 0 is already reflected in the reported
        // position.
        if (done == 0) {
            first = {static_cast<int16_t>(song.currentOrder), static_cast<int16_t>(song.currentRow),
                     static_cast<int16_t>(song.speed), static_cast<int16_t>(song.bpm)};
        }
        // For 884 frames with 300 left and ticks of 882: 300 are mixed, the handler runs, 584
        // follow and 298 are carried over.
        const int32_t n = std::min(left, frames - done);
        mixVoices(player.tables.voices, player.ramps, mix + 2 * static_cast<size_t>(done), n);
        done += n;
        left -= n;
    }
    song.samplesToNextTick = left;
    return first;
}

SongPosition renderBlock(SongPlayer& player, float* mix, int16_t* pcm, int32_t frames) {
    const SongPosition first = mixBlock(player, mix, frames);
    applyOutputGain(player.controls, mix, frames);
    convertToPcm16(pcm, mix, frames);
    return first;
}
