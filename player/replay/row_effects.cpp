// The effect column at the row tick: memories, one-shot changes and the flow control of the sequencer.
#include <cstdint>

#include "player/output/mix_voice.h"
#include "player/replay/effect_helpers.h"
#include "player/replay/effects.h"
#include "player/replay/envelope.h"
#include "player/replay/oscillators.h"
#include "player/replay/sequencer.h"

namespace {

constexpr int32_t LastBreakRow = 63;
constexpr int32_t FirstBpmValue = 32; // Fxx below this sets the speed
constexpr int32_t SampleOffsetUnit = 256;
constexpr int32_t PanningNibbleUnit = 16;

void positionJump(Module& song, uint8_t order, RowFlowState& flow) {
    song.nextRow = 0;
    song.nextOrder = order >= song.songLength ? 0 : order;
    flow.positionJumpSeen = true;
}

void patternBreak(Module& song, uint8_t param, const RowFlowState& flow) {
    const int32_t row = 10 * highNibble(param) + lowNibble(param);
    if (!flow.positionJumpSeen) song.nextOrder = song.currentOrder + 1;
    if (song.nextOrder >= song.songLength) song.nextOrder = 0;
    song.nextRow = row > LastBreakRow ? 0 : row;
}

void patternLoop(Module& song, MusicChannel& channel, uint8_t count) {
    if (count == 0) {
        channel.loopRow = song.currentRow;
        return;
    }
    if (channel.loopCount == 0) {
        channel.loopCount = count;
    } else {
        --channel.loopCount;
    }
    if (channel.loopCount != 0) song.nextRow = channel.loopRow;
}

void setSpeedOrTempo(Module& song, uint8_t value) {
    if (value < FirstBpmValue) {
        song.speed = value;
    } else {
        setBpm(song, value);
    }
}

// 9xx: start the next note at the offset, or rewind the playing voice when the offset lies past the end.
void sampleOffset(MusicChannel& channel, const Sample& sample, uint8_t param) {
    if (param != 0) channel.sampleOffsetMemory = param;
    const uint64_t offset = static_cast<uint64_t>(channel.sampleOffsetMemory) * SampleOffsetUnit;
    const uint64_t playableEnd = static_cast<uint64_t>(sample.loopStart) + sample.loopLength;
    if (offset < playableEnd) {
        channel.voice->startOffset = static_cast<int32_t>(offset);
    } else {
        channel.updateFlags = (channel.updateFlags & ~StartVoice) | RewindVoice;
    }
}

// 3xx and 5xy: the note only aims the slide; the period stays and nothing restarts.
void aimTonePorta(MusicChannel& channel) {
    channel.portaTarget = channel.notePeriod;
    channel.updateFlags &= ~(UpdateFrequency | StartVoice);
}

void rememberIfSet(uint8_t& memory, uint8_t value) {
    if (value != 0) memory = value;
}

void applyExtendedRowEffect(Module& song, MusicChannel& channel, uint8_t param,
                            const ChannelRowState& state) {
    const uint8_t y = lowNibble(param);
    switch (highNibble(param)) {
    case 0x1: // E1y fine porta up
        rememberIfSet(channel.finePortaUpMemory, y);
        channel.period -= PortaStep * channel.finePortaUpMemory;
        break;
    case 0x2: // E2y fine porta down
        rememberIfSet(channel.finePortaDownMemory, y);
        channel.period += PortaStep * channel.finePortaDownMemory;
        break;
    case 0x4: // E4y vibrato waveform
        channel.waveControl = (channel.waveControl & 0xF0) | y;
        break;
    case 0x5: // E5y set finetune
        // The shared stand-in must stay all zero for every channel that falls back on it.
        if (state.sample != &emptySample) state.sample->finetune = static_cast<int8_t>(y);
        break;
    case 0x6: // E6y pattern loop
        patternLoop(song, channel, y);
        break;
    case 0x7: // E7y tremolo waveform
        channel.waveControl = static_cast<uint8_t>((y << 4) | (channel.waveControl & 0x0F));
        break;
    case 0x8: // E8y set panning
        channel.panning = y * PanningNibbleUnit;
        channel.updateFlags |= UpdatePanning;
        break;
    case 0xA: // EAy fine volume up
        rememberIfSet(channel.fineVolumeSlideMemory, y);
        channel.volume = raisedTo(channel.volume, channel.fineVolumeSlideMemory, MaxVolume);
        channel.updateFlags |= UpdateVolume;
        break;
    case 0xB: // EBy fine volume down
        rememberIfSet(channel.fineVolumeSlideMemory, y);
        channel.volume = loweredToZero(channel.volume, channel.fineVolumeSlideMemory);
        channel.updateFlags |= UpdateVolume;
        break;
    case 0xD: // EDy note delay: the row's changes wait for tick y
        channel.volume = state.savedVolume;
        channel.period = state.savedPeriod;
        channel.panning = state.savedPanning;
        channel.updateFlags &= ~HeldBackUpdates;
        break;
    case 0xE: // EEy pattern delay
        song.patternDelay = song.speed * y;
        break;
    default: // E0y, E3y, E9y, ECy, EFy: nothing at the row tick
        break;
    }
}

void applyExtraFinePorta(MusicChannel& channel, uint8_t param) {
    const uint8_t y = lowNibble(param);
    switch (highNibble(param)) {
    case 0x1: // X1y extra fine porta up
        rememberIfSet(channel.extraFinePortaUpMemory, y);
        channel.period -= channel.extraFinePortaUpMemory;
        break;
    case 0x2: // X2y extra fine porta down
        rememberIfSet(channel.extraFinePortaDownMemory, y);
        channel.period += channel.extraFinePortaDownMemory;
        break;
    default: // other Xxy: nothing
        break;
    }
}

} // namespace

void applyRowEffect(Module& song, MusicChannel& channel, const PatternCell& cell,
                    const ChannelRowState& state, RowFlowState& flow) {
    const uint8_t param = cell.effectParam;
    const uint8_t x = highNibble(param);
    const uint8_t y = lowNibble(param);
    switch (cell.effect) {
    case 0x1: // 1xx porta up: memory only, the slide starts on tick 1
        rememberIfSet(channel.portaUpMemory, param);
        break;
    case 0x2: // 2xx porta down
        rememberIfSet(channel.portaDownMemory, param);
        break;
    case EffectTonePorta: // 3xx tone portamento
        rememberIfSet(channel.portaSpeed, param);
        aimTonePorta(channel);
        break;
    case 0x4: // 4xy vibrato
        rememberIfSet(channel.vibSpeed, x);
        rememberIfSet(channel.vibDepth, y);
        applyVibrato(channel);
        break;
    case EffectTonePortaVolumeSlide: // 5xy tone portamento + volume slide
        rememberIfSet(channel.volumeSlideMemory, param);
        aimTonePorta(channel);
        break;
    case 0x6: // 6xy vibrato + volume slide
        rememberIfSet(channel.volumeSlideMemory, param);
        applyVibrato(channel);
        break;
    case EffectTremolo: // 7xy tremolo
        rememberIfSet(channel.tremSpeed, x);
        rememberIfSet(channel.tremDepth, y);
        break;
    case 0x8: // 8xx set panning
        channel.panning = param;
        channel.updateFlags |= UpdatePanning;
        break;
    case 0x9: // 9xx sample offset
        sampleOffset(channel, *state.sample, param);
        break;
    case 0xA: // Axy volume slide: memory only
        rememberIfSet(channel.volumeSlideMemory, param);
        break;
    case 0xB: // Bxx position jump
        positionJump(song, param, flow);
        break;
    case 0xC: // Cxx set volume, deliberately not capped
        channel.volume = param;
        channel.updateFlags |= UpdateVolume;
        break;
    case 0xD: // Dxy pattern break
        patternBreak(song, param, flow);
        break;
    case EffectExtended: // Exy extended effects
        applyExtendedRowEffect(song, channel, param, state);
        break;
    case 0xF: // Fxx speed / tempo
        setSpeedOrTempo(song, param);
        break;
    case 16: // Gxx global volume
        song.globalVolume = std::min<int32_t>(param, MaxVolume);
        channel.updateFlags |= UpdateVolume;
        break;
    case 17: // Hxy global volume slide: song-wide memory only
        rememberIfSet(song.globalVolumeSlideMemory, param);
        break;
    case EffectKeyOff: // Kxx key off: set with the key-off note, before the envelopes step
        break;
    case 21: // Lxx volume envelope position
        if (state.instrument->volumeEnvelopeFlags & EnvelopeOn)
            setVolumeEnvelopePosition(channel, *state.instrument, param);
        break;
    case 25: // Pxy panning slide: memory only
        if (param != 0) {
            channel.panningSlideMemory = param;
            channel.updateFlags |= UpdatePanning;
        }
        break;
    case 27: // Rxy multi retrig: mode and interval are remembered together
        if (param != 0) {
            channel.retrigVolumeMode = x;
            channel.retrigInterval = y;
        }
        break;
    case 29: // Txy tremor
        if (param != 0) {
            channel.tremorOnTicks = x + 1;
            channel.tremorOffTicks = y + 1;
        }
        applyTremor(channel);
        break;
    case 33: // Xxy extra fine portamento
        applyExtraFinePorta(channel, param);
        break;
    default: // 0xy arpeggio and the numbers without a row-tick meaning
        break;
    }
}
