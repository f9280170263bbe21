// Note periods on the two frequency tables, and the tone-portamento step.
#pragma once
#include <cstdint>

#include "player/replay/music_channel.h"

inline constexpr int32_t PeriodsPerSemitone = 64;

// 7680 - 64 x realNote - trunc(finetune / 2).
int32_t linearPeriod(int32_t realNote, int8_t finetune);
// The Amiga-table period of note with finetune.
int32_t amigaPeriod(int32_t note, int8_t finetune);
// The period of the note table's semitone nearest to period, shifted by semitones (capped at the table's
// top), on the song's frequency table.
int32_t semitonePeriod(const Module& song, int32_t period, int8_t finetune, int32_t semitones);
// The periodDelta that makes period sound as the period sounding (the linear table counts it the other way).
int32_t deltaToSound(const Module& song, int32_t period, int32_t sounding);
// A note aims the tone portamento: its target, and the direction from the period to it.
void aimTonePorta(MusicChannel& channel, int32_t target);
// Moves period by 4 x portaSpeed the way the portamento was aimed, up to the target; sets UpdateFrequency.
void stepTonePorta(MusicChannel& channel);
