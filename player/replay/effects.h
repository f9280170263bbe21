// The effect column: one table for the row tick, one for the later ticks.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"
#include "player/replay/effect_helpers.h"
#include "player/replay/music_channel.h"
#include "player/replay/row_flow.h"

// Effect numbers as the format counts them: 0-9, then A = 10 ... Z = 35.
inline constexpr uint8_t EffectArpeggio = 0x0;
inline constexpr uint8_t EffectPortaUp = 0x1;
inline constexpr uint8_t EffectPortaDown = 0x2;
inline constexpr uint8_t EffectTonePorta = 0x3;
inline constexpr uint8_t EffectVibrato = 0x4;
inline constexpr uint8_t EffectTonePortaVolumeSlide = 0x5;
inline constexpr uint8_t EffectVibratoVolumeSlide = 0x6;
inline constexpr uint8_t EffectTremolo = 0x7;
inline constexpr uint8_t EffectSetPanning = 0x8;
inline constexpr uint8_t EffectSampleOffset = 0x9;
inline constexpr uint8_t EffectVolumeSlide = 0xA;
inline constexpr uint8_t EffectPositionJump = 0xB;
inline constexpr uint8_t EffectSetVolume = 0xC;
inline constexpr uint8_t EffectPatternBreak = 0xD;
inline constexpr uint8_t EffectExtended = 0xE;
inline constexpr uint8_t EffectSpeedTempo = 0xF;
inline constexpr uint8_t EffectGlobalVolume = 16;      // Gxx
inline constexpr uint8_t EffectGlobalVolumeSlide = 17; // Hxy
inline constexpr uint8_t EffectKeyOff = 20;            // Kxx
inline constexpr uint8_t EffectEnvelopePosition = 21;  // Lxx
inline constexpr uint8_t EffectPanningSlide = 25;      // Pxy
inline constexpr uint8_t EffectMultiRetrig = 27;       // Rxy
inline constexpr uint8_t EffectTremor = 29;            // Txy
inline constexpr uint8_t EffectExtraFinePorta = 33;    // Xxy

// The high nibble of an Exy parameter.
inline constexpr uint8_t ExtendedFinePortaUp = 0x1;
inline constexpr uint8_t ExtendedFinePortaDown = 0x2;
inline constexpr uint8_t ExtendedGlissando = 0x3;
inline constexpr uint8_t ExtendedVibratoWaveform = 0x4;
inline constexpr uint8_t ExtendedFinetune = 0x5;
inline constexpr uint8_t ExtendedPatternLoop = 0x6;
inline constexpr uint8_t ExtendedTremoloWaveform = 0x7;
inline constexpr uint8_t ExtendedSetPanning = 0x8;
inline constexpr uint8_t ExtendedRetrigger = 0x9;
inline constexpr uint8_t ExtendedFineVolumeUp = 0xA;
inline constexpr uint8_t ExtendedFineVolumeDown = 0xB;
inline constexpr uint8_t ExtendedNoteCut = 0xC;
inline constexpr uint8_t ExtendedNoteDelay = 0xD;
inline constexpr uint8_t ExtendedPatternDelay = 0xE;

// The high nibble of an Xxy parameter.
inline constexpr uint8_t ExtraFinePortaUp = 0x1;
inline constexpr uint8_t ExtraFinePortaDown = 0x2;

// What the row tick knows of one channel when its effect is applied.
struct ChannelRowState {
    const Instrument* instrument;
    const Sample* sample;
    int32_t savedVolume; // volume, period and panning before this row (for EDy)
    int32_t savedPeriod;
    int32_t savedPanning;
    bool noteStarts;  // a note in the cell, not held by a tone portamento
    bool portaGuard;  // 3xx, 5xy or the volume column's Fy: the note only aims the slide
    bool cellHasNote; // a note or key-off in the cell, whatever becomes of it
};

// The cell's effect at the row tick, flow control included.
void applyRowEffect(Module& song, MusicChannel& channel, const PatternCell& cell,
                    const ChannelRowState& state, RowFlowState& flow);
// EDy with y != 0: the cell waits for tick y (ED0 plays at once).
inline bool delaysNote(const PatternCell& cell) {
    return cell.effect == EffectExtended && highNibble(cell.effectParam) == ExtendedNoteDelay &&
           lowNibble(cell.effectParam) != 0;
}

// Whether the volume column's later-tick meaning runs on this tick: always, but on the tick a delayed cell
// with an instrument number starts.
inline bool volumeColumnRunsOnTick(const PatternCell& cell, int32_t tick) {
    return !delaysNote(cell) || cell.instrument == 0 || tick != lowNibble(cell.effectParam);
}

// E5y: the finetune it gives the channel's note, (y - 8) x 16 in 1/128 semitones.
inline bool setsFinetune(const PatternCell& cell) {
    return cell.effect == EffectExtended && highNibble(cell.effectParam) == ExtendedFinetune;
}
inline int8_t finetuneOfParam(uint8_t param) {
    constexpr int32_t FinetuneCentre = 8;
    constexpr int32_t FinetuneNibbleUnit = 16;
    return static_cast<int8_t>((lowNibble(param) - FinetuneCentre) * FinetuneNibbleUnit);
}

// The cell's effect on a later tick.
void applyTickEffect(Module& song, MusicChannel& channel, const PatternCell& cell,
                     const Instrument& instrument);
