// The row tick: notes, instruments, volume column and row-tick effects of every channel.
#pragma once
#include "player/loading/module_records.h"
#include "player/replay/music_channel.h"

// Reads the current row and applies it to every channel, ending each with updateVoice.
void processRow(Module& song);
// The instrument and sample a channel plays now; never null.
struct ChannelSound {
    const Instrument* instrument;
    const Sample* sample;
};
// The channel's sound from instrumentIndex and noteIndex; emptyInstrument / emptySample for what is missing.
ChannelSound lookUpSound(const Module& song, const MusicChannel& channel);
// The cells of the row being played, or null when the pattern has none or the song no channels.
const PatternCell* currentRowCells(const Module& song);
// The channels the replay keeps for the song: channelCount, at most the 32 of the table.
int32_t playedChannelCount(const Module& song);
// A delayed cell on its tick: its instrument and note are taken and the note starts as a new note (its
// volume column's row-tick meaning included); the caller looks the sound up again.
void startDelayedNote(const Module& song, MusicChannel& channel, const PatternCell& cell);
// The period of realNote with finetune on the song's frequency table.
int32_t notePeriodFor(const Module& song, int32_t realNote, int8_t finetune);
