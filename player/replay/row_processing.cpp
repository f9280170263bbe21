#include "player/replay/row_processing.h"

#include <algorithm>

#include "player/replay/effect_helpers.h"
#include "player/replay/effects.h"
#include "player/replay/envelope.h"
#include "player/replay/oscillators.h"
#include "player/replay/pitch.h"
#include "player/replay/voice_update.h"
#include "player/replay/volume_column.h"

namespace {

bool isNote(uint8_t note) {
    return note >= 1 && note <= HighestNote;
}

// 3xx, 5xy and the volume column's Fy keep the playing note: the cell's note only aims the slide.
bool guardsPorta(const PatternCell& cell) {
    return cell.effect == EffectTonePorta || cell.effect == EffectTonePortaVolumeSlide ||
           isVolumeColumnTonePorta(cell.volumeColumn);
}

// An instrument number without a note keeps the playing sample; the next note without a number takes it.
void takeInstrumentAndNote(MusicChannel& channel, const PatternCell& cell, bool noteStarts) {
    if (cell.instrument != 0 && !noteStarts) channel.pendingInstrument = cell.instrument;
    if (!noteStarts) return;
    const uint8_t instrument = cell.instrument != 0 ? cell.instrument : channel.pendingInstrument;
    if (instrument != 0) channel.instrumentIndex = instrument - 1;
    channel.pendingInstrument = 0;
    channel.noteIndex = cell.note - 1;
}

constexpr int32_t HighestStartedRealNote = 118; // a higher real note is not started

// The note a cell sounds with its sample's relative note; notes below the first play as the first.
int32_t realNoteOf(uint8_t note, const Sample& sample) {
    return std::max(note + sample.relativeNote - 1, 0);
}

void setNotePeriod(const Module& song, MusicChannel& channel, uint8_t note, const Sample& sample) {
    channel.realNote = static_cast<uint8_t>(realNoteOf(note, sample));
    channel.notePeriod = notePeriodFor(song, channel.realNote, channel.finetune);
}

bool isKeyOffNow(const PatternCell& cell) {
    return cell.effect == EffectKeyOff && cell.effectParam == 0;
}

// Whether the cell's note, played by the instrument it would take, lies above the notes that start.
bool noteTooHigh(const Module& song, const MusicChannel& channel, const PatternCell& cell) {
    if (!isNote(cell.note)) return false;
    MusicChannel taking = channel;
    takeInstrumentAndNote(taking, cell, true);
    return realNoteOf(cell.note, *lookUpSound(song, taking).sample) > HighestStartedRealNote;
}

// K00 is a key-off and nothing else: the cell's note and instrument number go. Beside the volume column's
// tone portamento it is not even that. A note too high is dropped; its instrument number still acts.
PatternCell asPlayed(const Module& song, const MusicChannel& channel, const PatternCell& cell) {
    PatternCell played = cell;
    if (isKeyOffNow(cell)) {
        if (isVolumeColumnTonePorta(cell.volumeColumn)) {
            played.effect = EffectArpeggio;
        } else {
            played.note = 0;
            played.instrument = 0;
        }
    }
    if (noteTooHigh(song, channel, played)) played.note = 0;
    return played;
}

// A key-off beside an instrument number keeps the channel's volume: the note fades out even without a
// volume envelope.
void keyOff(MusicChannel& channel, const PatternCell& cell, const Instrument& instrument) {
    if (cell.instrument != 0) {
        channel.keyOff = 1;
    } else {
        releaseNote(channel, instrument);
    }
}

void processChannelRow(Module& song, MusicChannel& channel, const PatternCell& written, RowFlowState& flow) {
    const PatternCell cell = asPlayed(song, channel, written);
    // Nothing of a delayed cell acts before its tick: note, instrument and volume column wait.
    const bool delayed = delaysNote(cell);
    const bool guard = !delayed && guardsPorta(cell);
    const bool noteStarts = !delayed && isNote(cell.note) && !guard;
    if (!guard && !delayed) takeInstrumentAndNote(channel, cell, noteStarts);
    const ChannelSound sound = lookUpSound(song, channel);
    const ChannelRowState state{sound.instrument, sound.sample, channel.volume, channel.period,
                                channel.panning,  noteStarts,   guard,          cell.note != 0};

    // A tremolo that stops leaves its last offset in the volume.
    if (channel.lastEffect == EffectTremolo && cell.effect != EffectTremolo) {
        channel.volume = state.savedVolume + channel.volumeDelta;
    }
    channel.lastEffect = cell.effect;
    channel.volumeDelta = 0;
    channel.updateFlags = 0;
    // E5y tunes the note in its own cell; the next note start without it takes its sample's finetune.
    if (setsFinetune(cell)) {
        channel.finetune = finetuneOfParam(cell.effectParam);
    } else if (noteStarts) {
        channel.finetune = sound.sample->finetune;
    }
    if (isNote(cell.note) && !delayed) {
        setNotePeriod(song, channel, cell.note, *sound.sample);
        if (!guard) channel.period = channel.notePeriod;
        if (guard) aimTonePorta(channel, channel.notePeriod);
        channel.updateFlags = StartVoice;
    }
    if (noteStarts) channel.retrigCounter = 0;
    channel.periodDelta = 0;
    channel.updateFlags |= UpdateFrequency | UpdateVolume;
    if (!delayed) {
        const bool keysOff = cell.note == KeyOffNote || isKeyOffNow(cell);
        if (cell.instrument != 0 && !keysOff) triggerInstrument(channel, *sound.sample);
        // The key-off comes first: a volume in the volume column then holds while the note fades out.
        if (keysOff) keyOff(channel, cell, *sound.instrument);
        if (cell.volumeColumn != 0) applyVolumeColumn(channel, cell.volumeColumn);
    }
    stepChannelEnvelopes(channel, *sound.instrument);
    applyRowEffect(song, channel, cell, state, flow);
    applyAutoVibrato(channel, *sound.instrument);
    holdTremorSilence(channel);
    updateVoice(channel, *sound.sample, song);
}

// The playing sample keeps sounding at its pitch; the named instrument gives only its volume and panning.
void takeInstrumentDefaults(const Module& song, MusicChannel& channel, uint8_t instrument) {
    MusicChannel named = channel;
    named.instrumentIndex = instrument - 1;
    const Sample& sample = *lookUpSound(song, named).sample;
    setChannelVolume(channel, sample.volume);
    channel.panning = sample.panning;
    channel.updateFlags |= UpdatePanning;
}

} // namespace

ChannelSound lookUpSound(const Module& song, const MusicChannel& channel) {
    if (channel.instrumentIndex >= song.instrumentCount || song.instruments == nullptr)
        return {&emptyInstrument, &emptySample};
    const Instrument& instrument = song.instruments[channel.instrumentIndex];
    const uint8_t slot = channel.noteIndex < KeymapSize ? instrument.keymap[channel.noteIndex] : 0;
    const Sample* sample = slot < MaxSamplesPerInstrument ? instrument.samples[slot] : nullptr;
    return {&instrument, sample ? sample : &emptySample};
}

const PatternCell* currentRowCells(const Module& song) {
    if (playedChannelCount(song) == 0) return nullptr;
    if (song.currentOrder < 0 || song.currentOrder >= OrderTableSize || song.patterns == nullptr)
        return nullptr;
    const int32_t pattern = song.orderTable[song.currentOrder];
    if (pattern >= song.patternSlotCount) return nullptr;
    const Pattern& rows = song.patterns[pattern];
    if (rows.cells == nullptr || song.currentRow < 0 || song.currentRow >= rows.rowCount) return nullptr;
    return rows.cells + static_cast<int64_t>(song.currentRow) * song.channelCount;
}

int32_t playedChannelCount(const Module& song) {
    return std::clamp<int32_t>(song.channelCount, 0, MaxChannels);
}

int32_t notePeriodFor(const Module& song, int32_t realNote, int8_t finetune) {
    if ((song.flags & LinearFrequencyFlag) != 0) return linearPeriod(realNote, finetune);
    return amigaPeriod(realNote, finetune);
}

void startDelayedNote(const Module& song, MusicChannel& channel, const PatternCell& written) {
    const PatternCell cell = asPlayed(song, channel, written);
    const bool noteStarts = isNote(cell.note);
    const uint8_t playing = channel.instrumentIndex;
    takeInstrumentAndNote(channel, cell, noteStarts);
    if (!noteStarts && cell.instrument != 0 && cell.instrument - 1 != playing) {
        takeInstrumentDefaults(song, channel, cell.instrument);
        return;
    }
    const ChannelSound sound = lookUpSound(song, channel);
    if (noteStarts) {
        channel.finetune = sound.sample->finetune;
        setNotePeriod(song, channel, cell.note, *sound.sample);
        channel.retrigCounter = 0;
    }
    // Without an instrument number the note keeps the channel's volume and panning.
    if (cell.instrument != 0) {
        triggerInstrument(channel, *sound.sample);
    } else {
        restartInstrument(channel);
    }
    channel.period = channel.notePeriod;
    channel.updateFlags |= UpdateFrequency;
    applyDelayedVolumeColumn(channel, cell.volumeColumn);
    channel.updateFlags |= StartVoice; // a new note, also under a volume-column portamento
}

void processRow(Module& song) {
    song.nextRow = -1;
    song.nextOrder = -1;
    const PatternCell* cells = currentRowCells(song);
    if (cells == nullptr) return;
    RowFlowState flow{false};
    const int32_t count = playedChannelCount(song);
    for (int32_t c = 0; c < count; ++c) processChannelRow(song, song.channels[c], cells[c], flow);
}
