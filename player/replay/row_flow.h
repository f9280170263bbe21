// The flow control of a row: the effects that steer the sequencer (Bxx, Dxy, E6y, EEy, Fxx). They read and
// write only the song's playback fields and a channel's loop row and count, so the duration scan can run
// them on a copy of the song without touching the channels or the voices.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"

// The mark carried across one row's channels: a Bxx was seen, so a later Dxy keeps its order.
struct RowFlowState {
    bool positionJumpSeen;
};

// A channel's pattern-loop state (E60 marks the row, E6y counts the repeats).
struct PatternLoopState {
    int32_t& loopRow;
    int32_t& loopCount;
};

// Bxx: row 0 of order xx (order 0 past the song).
void positionJump(Module& song, uint8_t order, RowFlowState& flow);
// Dxy: row 10x + y (0 past 63) of the next order, or of the jump's order.
void patternBreak(Module& song, uint8_t param, const RowFlowState& flow);
// E6y: y = 0 marks the loop row; else the section repeats y times.
void patternLoop(Module& song, PatternLoopState loop, uint8_t count);
// Fxx: speed below 32, tempo from 32; F00 keeps the speed.
void setSpeedOrTempo(Module& song, uint8_t value);
// EEy: the row lasts y more rows' worth of ticks at the speed in force.
void delayPattern(Module& song, uint8_t rows);
// The cell's flow effect, if it has one; the other effects are left to the row tick.
void applyFlowEffect(Module& song, const PatternCell& cell, PatternLoopState loop, RowFlowState& flow);
