#include "player/replay/sequencer.h"

#include <algorithm>

#include "player/replay/effect_helpers.h"
#include "player/replay/mix_rate.h"
#include "player/replay/music_channel.h"
#include "player/replay/row_processing.h"
#include "player/replay/tick_processing.h"
#include "player/replay/voice_records.h"

namespace {

constexpr int64_t TickLengthFactor = 5; // a tick lasts 2.5 / bpm seconds: 5 x rate / (2 x bpm) frames
constexpr int32_t MinBpm = 1;

// Orders the song plays: songLength, confined to the order table.
int32_t playedOrderCount(const Module& song) {
    return std::clamp<int32_t>(song.songLength, 0, OrderTableSize);
}

// Where play goes on after the last order; a restart position outside the song starts it over.
int32_t restartOrder(const Module& song) {
    return song.restartPosition >= 0 && song.restartPosition < playedOrderCount(song) ? song.restartPosition
                                                                                      : 0;
}

// A jump may name a row past its pattern's end (a break, or a loop row kept from another pattern): such a
// position is played as row 0, and an order outside the song as order 0.
void confinePosition(Module& song) {
    if (song.currentOrder < 0 || song.currentOrder >= playedOrderCount(song)) song.currentOrder = 0;
    if (song.currentRow < 0 || song.currentRow >= rowCountOfOrder(song, song.currentOrder))
        song.currentRow = 0;
}

} // namespace

void decideNextPosition(Module& song) {
    if (song.nextRow != -1) return;
    song.nextRow = song.currentRow + 1;
    if (song.nextRow >= rowCountOfOrder(song, song.currentOrder)) {
        const int32_t following = song.currentOrder + 1;
        song.nextOrder = following >= playedOrderCount(song) ? restartOrder(song) : following;
        song.nextRow = song.nextPatternRow;
    }
}

void moveToNextRow(Module& song) {
    if (song.nextOrder >= 0) {
        song.currentOrder = song.nextOrder;
        song.nextPatternRow = 0; // a pattern loop's row is used by one pattern change only
    }
    if (song.nextRow >= 0) song.currentRow = song.nextRow;
    confinePosition(song);
}

void countTick(Module& song) {
    ++song.currentTick;
    if (song.currentTick >= song.speed + song.patternDelay) {
        song.patternDelay = 0;
        song.currentTick = 0;
    }
}

void advanceTick(Module& song) {
    if (song.currentTick == 0) {
        moveToNextRow(song);
        processRow(song);
        decideNextPosition(song);
    } else {
        processTick(song);
    }
    countTick(song);
}

void setBpm(Module& song, int32_t bpm) {
    // No tick length follows from a tempo of 0 or less; the slowest tempo stands in. A tick is never
    // shorter than one frame, so the output always moves on.
    song.bpm = std::max(bpm, MinBpm);
    song.samplesPerTick = static_cast<int32_t>(
        std::max<int64_t>(TickLengthFactor * playedMixRate(song) / (2 * static_cast<int64_t>(song.bpm)), 1));
}

void resetSongPosition(Module& song) {
    song.globalVolume = song.initialGlobalVolume;
    song.nextOrder = -1;
    song.nextRow = -1;
    song.nextPatternRow = 0;
    song.speed = song.defaultSpeed;
    song.currentRow = 0;
    song.currentOrder = 0;
    song.samplesToNextTick = 0;
    song.currentTick = 0;
    song.patternDelay = 0;
    setBpm(song, song.defaultBpm);
}

void resetPlaybackState(Module& song) {
    resetSongPosition(song);
    const int32_t count = playedChannelCount(song);
    for (int32_t c = 0; c < count; ++c) {
        song.channels[c] = MusicChannel{};
        song.channels[c].voice = &song.voices[c];
    }
}
