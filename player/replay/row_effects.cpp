// The effect column at the row tick: memories, one-shot changes and the flow control of the sequencer.
#include <algorithm>
#include <cstdint>

#include "player/replay/effect_helpers.h"
#include "player/replay/effects.h"
#include "player/replay/envelope.h"
#include "player/replay/global_volume.h"
#include "player/replay/multi_retrig.h"
#include "player/replay/oscillators.h"
#include "player/replay/sequencer.h"
#include "player/replay/voice_records.h"
#include "player/replay/volume_column.h"

namespace {

constexpr int32_t SampleOffsetUnit = 256;
constexpr int32_t PanningNibbleUnit = 16;
constexpr uint8_t VibratoWaveBits = 0x0F; // waveControl: low nibble vibrato, high nibble tremolo
constexpr uint8_t TremoloWaveBits = 0xF0;
constexpr int32_t TremoloWaveShift = 4;

// 9xx: the cell's starting note begins at the offset, or is silent when the offset lies past the sample's
// end. Without a note it only remembers; under a tone portamento it does nothing.
void sampleOffset(MusicChannel& channel, const ChannelRowState& state, uint8_t param) {
    if (state.portaGuard) return;
    if (param != 0) channel.sampleOffsetMemory = param;
    if (!state.noteStarts) return;
    const uint64_t offset = static_cast<uint64_t>(channel.sampleOffsetMemory) * SampleOffsetUnit;
    const uint64_t playableEnd = static_cast<uint64_t>(state.sample->loopStart) + state.sample->loopLength;
    if (offset < playableEnd) {
        channel.voice->startOffset = static_cast<int32_t>(offset);
    } else {
        channel.updateFlags = (channel.updateFlags & ~StartVoice) | StopVoice;
    }
}

// 3xx and 5xy: the note only aims the slide (row processing); the period stays and nothing restarts.
void holdForTonePorta(MusicChannel& channel) {
    channel.updateFlags &= ~(UpdateFrequency | StartVoice);
}

void rememberIfSet(uint8_t& memory, uint8_t value) {
    if (value != 0) memory = value;
}

void setPanning(MusicChannel& channel, int32_t panning) {
    channel.panning = panning;
    channel.updateFlags |= UpdatePanning;
}

// Gxx: this channel hands the new song volume on at once, the others at their next volume update.
void globalVolume(Module& song, MusicChannel& channel, uint8_t param) {
    setGlobalVolume(song, param);
    channel.updateFlags |= UpdateVolume;
}

void rememberPanningSlide(MusicChannel& channel, uint8_t param) {
    if (param == 0) return;
    channel.panningSlideMemory = param;
    channel.updateFlags |= UpdatePanning;
}

// Mode and interval are remembered together. The counter also runs on the row tick of a cell without a
// note (a note has just restarted it).
void multiRetrig(MusicChannel& channel, const ChannelRowState& state, uint8_t param) {
    if (param != 0) {
        channel.retrigVolumeMode = highNibble(param);
        channel.retrigInterval = lowNibble(param);
    }
    if (!state.cellHasNote) stepMultiRetrig(channel);
}

// T00 keeps the last on- and off-times; the tremor counts on the later ticks only.
void tremor(MusicChannel& channel, uint8_t param) {
    if (param == 0) return;
    channel.tremorOnTicks = highNibble(param) + 1;
    channel.tremorOffTicks = lowNibble(param) + 1;
}

// Beside the volume column's Fy, the volume column's speed holds for the cell (both slide on later ticks).
void tonePorta(MusicChannel& channel, const PatternCell& cell) {
    if (!isVolumeColumnTonePorta(cell.volumeColumn)) rememberIfSet(channel.portaSpeed, cell.effectParam);
    holdForTonePorta(channel);
}

void tonePortaVolumeSlide(MusicChannel& channel, uint8_t param) {
    rememberIfSet(channel.volumeSlideMemory, param);
    holdForTonePorta(channel);
}

void vibratoVolumeSlide(MusicChannel& channel, uint8_t param) {
    rememberIfSet(channel.volumeSlideMemory, param);
    applyVibrato(channel);
}

// Lxx moves a volume envelope that plays, and the panning envelope where the volume envelope has its
// sustain flag (the rule songs were written to).
void envelopePosition(MusicChannel& channel, const Instrument& instrument, uint8_t param) {
    if ((instrument.volumeEnvelopeFlags & EnvelopeOn) != 0)
        setEnvelopePosition(volumeEnvelope(instrument), volumeEnvelopeState(channel), param);
    if ((instrument.volumeEnvelopeFlags & EnvelopeSustain) != 0) {
        setEnvelopePosition(panningEnvelope(instrument), panningEnvelopeState(channel), param);
        channel.panEnvHeld = 0;
    }
}

void setVibrato(MusicChannel& channel, uint8_t param) {
    rememberIfSet(channel.vibSpeed, highNibble(param));
    rememberIfSet(channel.vibDepth, lowNibble(param));
    applyVibrato(channel);
}

void setTremolo(MusicChannel& channel, uint8_t param) {
    rememberIfSet(channel.tremSpeed, highNibble(param));
    rememberIfSet(channel.tremDepth, lowNibble(param));
}

void finePorta(MusicChannel& channel, uint8_t& memory, uint8_t y, int32_t direction) {
    rememberIfSet(memory, y);
    channel.period = periodAfterSlide(channel.period, int64_t{direction} * PortaStep * memory);
}

void extraFinePorta(MusicChannel& channel, uint8_t& memory, uint8_t y, int32_t direction) {
    rememberIfSet(memory, y);
    channel.period = periodAfterSlide(channel.period, int64_t{direction} * memory);
}

void fineVolumeUp(MusicChannel& channel, uint8_t y) {
    rememberIfSet(channel.fineVolumeUpMemory, y);
    setChannelVolume(channel, raisedTo(channel.volume, channel.fineVolumeUpMemory, MaxVolume));
}

void fineVolumeDown(MusicChannel& channel, uint8_t y) {
    rememberIfSet(channel.fineVolumeDownMemory, y);
    setChannelVolume(channel, loweredToZero(channel.volume, channel.fineVolumeDownMemory));
}

// EDy: the row's changes wait for tick y; ED0 plays them at once.
void holdBackForNoteDelay(MusicChannel& channel, const ChannelRowState& state, uint8_t y) {
    if (y == 0) return;
    channel.volume = state.savedVolume;
    channel.period = state.savedPeriod;
    channel.panning = state.savedPanning;
    channel.updateFlags &= ~HeldBackUpdates;
}

void applyExtendedRowEffect(Module& song, MusicChannel& channel, uint8_t param,
                            const ChannelRowState& state) {
    const uint8_t y = lowNibble(param);
    switch (highNibble(param)) {
    case ExtendedFinePortaUp: finePorta(channel, channel.finePortaUpMemory, y, -1); break;
    case ExtendedFinePortaDown: finePorta(channel, channel.finePortaDownMemory, y, +1); break;
    case ExtendedGlissando: channel.glissando = y != 0; break;
    case ExtendedVibratoWaveform: channel.waveControl = (channel.waveControl & TremoloWaveBits) | y; break;
    case ExtendedFinetune: break; // tunes the channel's note before its period (row processing)
    case ExtendedPatternLoop: patternLoop(song, {channel.loopRow, channel.loopCount}, y); break;
    case ExtendedTremoloWaveform:
        channel.waveControl =
            static_cast<uint8_t>((y << TremoloWaveShift) | (channel.waveControl & VibratoWaveBits));
        break;
    case ExtendedSetPanning: setPanning(channel, y * PanningNibbleUnit); break;
    case ExtendedFineVolumeUp: fineVolumeUp(channel, y); break;
    case ExtendedFineVolumeDown: fineVolumeDown(channel, y); break;
    case ExtendedRetrigger:
        if (y == 0 && !state.cellHasNote) retriggerNote(channel); // E90 restarts the playing note here
        break;
    case ExtendedNoteCut:
        if (y == 0) setChannelVolume(channel, 0); // EC0 cuts on the row tick, ECy on tick y
        break;
    case ExtendedNoteDelay: holdBackForNoteDelay(channel, state, y); break;
    case ExtendedPatternDelay: delayPattern(song, y); break;
    default: break; // E0y, EFy: nothing at the row tick; E9y with y != 0 acts on later ticks
    }
}

void applyExtraFinePorta(MusicChannel& channel, uint8_t param) {
    const uint8_t y = lowNibble(param);
    switch (highNibble(param)) {
    case ExtraFinePortaUp: extraFinePorta(channel, channel.extraFinePortaUpMemory, y, -1); break;
    case ExtraFinePortaDown: extraFinePorta(channel, channel.extraFinePortaDownMemory, y, +1); break;
    default: break; // other Xxy: nothing
    }
}

} // namespace

void applyRowEffect(Module& song, MusicChannel& channel, const PatternCell& cell,
                    const ChannelRowState& state, RowFlowState& flow) {
    const uint8_t param = cell.effectParam;
    // The slides and porta up/down only take their memory here; they move from tick 1 on.
    switch (cell.effect) {
    case EffectPortaUp: rememberIfSet(channel.portaUpMemory, param); break;
    case EffectPortaDown: rememberIfSet(channel.portaDownMemory, param); break;
    case EffectTonePorta: tonePorta(channel, cell); break;
    case EffectVibrato: setVibrato(channel, param); break;
    case EffectTonePortaVolumeSlide: tonePortaVolumeSlide(channel, param); break;
    case EffectVibratoVolumeSlide: vibratoVolumeSlide(channel, param); break;
    case EffectTremolo: setTremolo(channel, param); break;
    case EffectSetPanning: setPanning(channel, param); break;
    case EffectSampleOffset: sampleOffset(channel, state, param); break;
    case EffectVolumeSlide: rememberIfSet(channel.volumeSlideMemory, param); break;
    case EffectPositionJump: positionJump(song, param, flow); break;
    case EffectSetVolume: setChannelVolume(channel, param); break; // deliberately not capped
    case EffectPatternBreak: patternBreak(song, param, flow); break;
    case EffectExtended: applyExtendedRowEffect(song, channel, param, state); break;
    case EffectSpeedTempo: setSpeedOrTempo(song, param); break;
    case EffectGlobalVolume: globalVolume(song, channel, param); break;
    case EffectGlobalVolumeSlide: applyGlobalVolumeRowEffect(song, cell); break; // song-wide memory
    case EffectKeyOff: break; // K00 is taken with the key-off note, before the envelopes step
    case EffectEnvelopePosition: envelopePosition(channel, *state.instrument, param); break;
    case EffectPanningSlide: rememberPanningSlide(channel, param); break;
    case EffectMultiRetrig: multiRetrig(channel, state, param); break;
    case EffectTremor: tremor(channel, param); break;
    case EffectExtraFinePorta: applyExtraFinePorta(channel, param); break;
    default: break; // 0xy arpeggio and the numbers without a row-tick meaning
    }
}
