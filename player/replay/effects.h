// The effect column: one table for the row tick, one for the later ticks.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"
#include "player/replay/music_channel.h"

// Effect numbers as the format counts them: 0-9, then A = 10 ... Z = 35.
inline constexpr uint8_t EffectTonePorta = 0x3;
inline constexpr uint8_t EffectTonePortaVolumeSlide = 0x5;
inline constexpr uint8_t EffectTremolo = 0x7;
inline constexpr uint8_t EffectExtended = 0xE;
inline constexpr uint8_t EffectKeyOff = 20;  // Kxx

// What the row tick knows of one channel when its effect is applied.
struct ChannelRowState {
    const Instrument* instrument;
    Sample* sample;
    int32_t savedVolume;  // volume, period and panning before this row (for EDy)
    int32_t savedPeriod;
    int32_t savedPanning;
};

// The mark carried across one row's channels: a Bxx was seen, so a later Dxy keeps its order.
struct RowFlowState {
    bool positionJumpSeen;
};

// The cell's effect at the row tick, flow control included.
void applyRowEffect(Module& song, MusicChannel& channel, const PatternCell& cell, const ChannelRowState& state,
                    RowFlowState& flow);
// The cell's effect on a later tick.
void applyTickEffect(Module& song, MusicChannel& channel, const PatternCell& cell, const Instrument& instrument,
                     Sample& sample);
