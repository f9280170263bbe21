#include "player/replay/tick_processing.h"

#include "player/replay/effect_helpers.h"
#include "player/replay/effects.h"
#include "player/replay/envelope.h"
#include "player/replay/oscillators.h"
#include "player/replay/row_processing.h"
#include "player/replay/voice_update.h"
#include "player/replay/volume_column.h"

void processTick(Module& song) {
    const PatternCell* cells = currentRowCells(song);
    if (cells == nullptr) return;
    const int32_t count = playedChannelCount(song);
    for (int32_t c = 0; c < count; ++c) {
        MusicChannel& channel = song.channels[c];
        const PatternCell& cell = cells[c];
        ChannelSound sound = lookUpSound(song, channel);
        channel.volumeDelta = 0;
        channel.periodDelta = 0;
        channel.updateFlags = 0;
        stepChannelEnvelopes(channel, *sound.instrument);
        if (cellActsOnTick(song, cell, song.currentTick)) applyVolumeColumnTick(channel, cell.volumeColumn);
        applyTickEffect(song, channel, cell, *sound.instrument);
        if (delaysNote(cell)) sound = lookUpSound(song, channel); // the delayed note may have taken its own
        applyAutoVibrato(channel, *sound.instrument);
        holdTremorSilence(channel);
        updateVoice(channel, *sound.sample, song);
    }
}
