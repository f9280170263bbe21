// The effect column on the later ticks of a row: slides, oscillators, arpeggio, retriggers and delays.
#include <algorithm>
#include <cstdint>

#include "player/replay/effect_helpers.h"
#include "player/replay/effects.h"
#include "player/replay/envelope.h"
#include "player/replay/global_volume.h"
#include "player/replay/multi_retrig.h"
#include "player/replay/oscillators.h"
#include "player/replay/pitch.h"
#include "player/replay/row_processing.h"
#include "player/replay/volume_column.h"

namespace {

// Which note each tick of an arpeggio plays, by (speed - tick): 0 the base note, 1 +x, else +y.
constexpr int32_t ArpeggioTableSize = 32;
constexpr uint8_t ArpeggioTable[ArpeggioTableSize] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0,
                                                      1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1};

void slideVolume(MusicChannel& channel) {
    setChannelVolume(channel, nibbleSlide(channel.volume, channel.volumeSlideMemory, MaxVolume));
}

void vibrato(MusicChannel& channel) {
    applyVibrato(channel);
    advanceVibrato(channel);
}

void tonePorta(MusicChannel& channel) {
    channel.periodDelta = 0;
    stepTonePorta(channel);
}

void slidePeriod(MusicChannel& channel, int32_t change) {
    channel.period = periodAfterSlide(channel.period, change);
    channel.periodDelta = 0;
    channel.updateFlags |= UpdateFrequency;
}

// 1xx: not above the highest pitch the slide allows.
void slidePeriodUp(MusicChannel& channel) {
    slidePeriod(channel, -PortaStep * channel.portaUpMemory);
    channel.period = std::max(channel.period, MinSlidePeriod);
}

void tonePortaVolumeSlide(MusicChannel& channel) {
    tonePorta(channel);
    slideVolume(channel);
}

void vibratoVolumeSlide(MusicChannel& channel) {
    vibrato(channel);
    slideVolume(channel);
}

// The base note sounds the period as it stands; the others sound the semitone nearest it, raised.
void arpeggio(const Module& song, MusicChannel& channel, uint8_t param, int32_t tick) {
    if (param == 0) return;
    const uint8_t entry =
        ArpeggioTable[((song.speed - tick) % ArpeggioTableSize + ArpeggioTableSize) % ArpeggioTableSize];
    channel.updateFlags |= UpdateFrequency;
    if (entry == 0) return;
    const int32_t semitones = entry == 1 ? highNibble(param) : lowNibble(param);
    channel.periodDelta =
        deltaToSound(song, channel.period, semitonePeriod(song, channel.period, channel.finetune, semitones));
}

// EDy: the held-back cell starts on tick y as it would have started undelayed; every other later tick keeps
// the row's changes from the voice. A delay of speed or more never plays, pattern delay or not. A delayed
// key-off releases, or beside an instrument number restarts the envelopes and holds the note; a cell with
// neither note nor instrument restarts the playing note as it stands.
void noteDelay(const Module& song, MusicChannel& channel, const PatternCell& cell,
               const Instrument& instrument, int32_t tick) {
    const uint8_t delay = lowNibble(cell.effectParam);
    if (delay == 0) return; // ED0 played on the row tick
    if (tick != delay || delay >= song.speed) {
        channel.updateFlags &= ~HeldBackUpdates;
        return;
    }
    if (cell.note == KeyOffNote) {
        if (cell.instrument != 0) {
            restartInstrument(channel);
        } else {
            releaseNote(channel, instrument);
        }
        applyDelayedVolumeColumn(channel, cell.volumeColumn);
        return;
    }
    if (cell.note == 0 && cell.instrument == 0) {
        applyDelayedVolumeColumn(channel, cell.volumeColumn);
        channel.updateFlags |= HeldBackUpdates;
        return;
    }
    startDelayedNote(song, channel, cell);
}

void retrigger(MusicChannel& channel, uint8_t interval, int32_t tick) {
    if (interval != 0 && tick % interval == 0) retriggerNote(channel);
}

void noteCut(MusicChannel& channel, uint8_t cutTick, int32_t tick) {
    if (tick == cutTick) setChannelVolume(channel, 0);
}

// Kxx: the key-off on tick xx of the row; none when the row is shorter.
void keyOffOnTick(const Module& song, MusicChannel& channel, const Instrument& instrument, uint8_t keyOffTick,
                  int32_t tick) {
    if (keyOffTick == tick && keyOffTick < song.speed) releaseNote(channel, instrument);
}

void applyExtendedTickEffect(const Module& song, MusicChannel& channel, const PatternCell& cell,
                             const Instrument& instrument, int32_t tick) {
    const uint8_t y = lowNibble(cell.effectParam);
    switch (highNibble(cell.effectParam)) {
    case ExtendedRetrigger: retrigger(channel, y, tick); break; // envelopes keep running
    case ExtendedNoteCut: noteCut(channel, y, tick); break;
    case ExtendedNoteDelay: noteDelay(song, channel, cell, instrument, tick); break;
    default: break; // the other E-effects act at the row tick only
    }
}

void slidePanning(MusicChannel& channel) {
    channel.panning = nibbleSlide(channel.panning, channel.panningSlideMemory, MaxPanning);
    channel.updateFlags |= UpdatePanning;
}

} // namespace

void applyTickEffect(Module& song, MusicChannel& channel, const PatternCell& cell,
                     const Instrument& instrument) {
    const int32_t tick = song.currentTick;
    switch (cell.effect) {
    case EffectArpeggio: arpeggio(song, channel, cell.effectParam, tick); break;
    case EffectPortaUp: slidePeriodUp(channel); break;
    case EffectPortaDown: slidePeriod(channel, PortaStep * channel.portaDownMemory); break; // no pitch floor
    case EffectTonePorta: tonePorta(channel); break;
    case EffectVibrato: vibrato(channel); break;
    case EffectTonePortaVolumeSlide: tonePortaVolumeSlide(channel); break;
    case EffectVibratoVolumeSlide: vibratoVolumeSlide(channel); break;
    case EffectTremolo: applyTremolo(channel); break; // moves its own phase
    case EffectVolumeSlide: slideVolume(channel); break;
    case EffectExtended: applyExtendedTickEffect(song, channel, cell, instrument, tick); break;
    case EffectGlobalVolumeSlide: slideGlobalVolume(song); break; // voices follow at their next volume update
    case EffectPanningSlide: slidePanning(channel); break;
    case EffectMultiRetrig: stepMultiRetrig(channel); break;
    case EffectTremor: applyTremor(channel); break;
    case EffectKeyOff: keyOffOnTick(song, channel, instrument, cell.effectParam, tick); break;
    default: break; // 8, 9, B, C, D, F, G, L, X and the numbers without a meaning: row tick only
    }
}
