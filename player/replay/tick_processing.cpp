/*
 * Plays one later tick for the played channels, each in a fixed order: envelopes, volume column,
 * effect column, glissando, auto-vibrato, tremor, then the hand-over to the voice. The steps meet
 * in the channel's deltas and updateFlags, which start each tick at zero and are read by
 * updateVoice at the end, so a change is heard only if its flag still stands by then.
 */
#include "player/replay/tick_processing.h"

#include "player/replay/effect_helpers.h"
#include "player/replay/effects.h"
#include "player/replay/envelope.h"
#include "player/replay/oscillators.h"
#include "player/replay/pitch.h"
#include "player/replay/row_processing.h"
#include "player/replay/voice_update.h"
#include "player/replay/volume_column.h"

namespace {

// Either column can run the portamento; the volume column's counts only on ticks where that column
// acts.
bool slidesTonePorta(const PatternCell& cell, int32_t tick) {
    return cell.effect == EffectTonePorta || cell.effect == EffectTonePortaVolumeSlide ||
           (isVolumeColumnTonePorta(cell.volumeColumn) && volumeColumnRunsOnTick(cell, tick));
}

} // namespace

void processTick(Module& song) {
    const PatternCell* cells = currentRowCells(song);
    // Without cells for the row nothing moves on, envelopes and voices included.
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
        // A delay holds the row's changes back from the voice, but not what the volume column does now.
        uint8_t columnUpdates = 0;
        if (volumeColumnRunsOnTick(cell, song.currentTick)) {
            const uint8_t before = channel.updateFlags;
            // Emptied so that columnUpdates catches the column's flags alone: noteDelay may clear
            // flags the envelopes raised, while the column's are put back after it.
            channel.updateFlags = 0;
            applyVolumeColumnTick(channel, cell.volumeColumn);
            columnUpdates = channel.updateFlags;
            channel.updateFlags |= before;
        }
        applyTickEffect(song, channel, cell, *sound.instrument);
        channel.updateFlags |= columnUpdates;
        // The slide itself stays smooth; what sounds is its nearest semitone.
        if (channel.glissando != 0 && slidesTonePorta(cell, song.currentTick))
            channel.periodDelta +=
                deltaToSound(song, channel.period, semitonePeriod(song, channel.period, channel.finetune, 0));
        if (delaysNote(cell)) sound = lookUpSound(song, channel); // the delayed note may have taken its own
        applyAutoVibrato(channel, *sound.instrument);
        holdTremorSilence(channel);
        updateVoice(channel, *sound.sample, song);
    }
}
