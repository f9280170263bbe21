// Note periods on the two frequency tables, and the tone-portamento step.
#pragma once
#include <cstdint>

#include "player/replay/music_channel.h"

inline constexpr int32_t PeriodsPerSemitone = 64;

// 7680 - 64 x realNote - trunc(finetune / 2).
int32_t linearPeriod(int32_t realNote, int8_t finetune);
// The Amiga-table period of note with finetune.
int32_t amigaPeriod(int32_t note, int8_t finetune);
// Moves period toward portaTarget by 4 x portaSpeed without passing it; sets UpdateFrequency.
void stepTonePorta(MusicChannel& channel);
