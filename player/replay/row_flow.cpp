#include "player/replay/row_flow.h"

#include "player/replay/effect_helpers.h"
#include "player/replay/effects.h"
#include "player/replay/sequencer.h"

namespace {
constexpr int32_t LastBreakRow = 63;
constexpr int32_t FirstBpmValue = 32; // Fxx below this sets the speed
constexpr int32_t DecimalBase = 10;   // Dxy names its row in decimal digits
} // namespace

void positionJump(Module& song, uint8_t order, RowFlowState& flow) {
    song.nextRow = 0;
    song.nextOrder = order >= song.songLength ? 0 : order;
    flow.positionJumpSeen = true;
}

void patternBreak(Module& song, uint8_t param, const RowFlowState& flow) {
    const int32_t row = DecimalBase * highNibble(param) + lowNibble(param);
    if (!flow.positionJumpSeen) song.nextOrder = song.currentOrder + 1;
    if (song.nextOrder >= song.songLength) song.nextOrder = 0;
    song.nextRow = row > LastBreakRow ? 0 : row;
}

void patternLoop(Module& song, PatternLoopState loop, uint8_t count) {
    if (count == 0) {
        loop.loopRow = song.currentRow;
        return;
    }
    if (loop.loopCount == 0) {
        loop.loopCount = count;
    } else {
        --loop.loopCount;
    }
    if (loop.loopCount == 0) return;
    song.nextRow = loop.loopRow;
    // The loop's row stays the row a following pattern starts at, once this one ends by itself.
    song.nextPatternRow = loop.loopRow;
}

// F00 keeps the speed (a speed of 0 would run the rows at one a tick).
void setSpeedOrTempo(Module& song, uint8_t value) {
    if (value == 0) return;
    if (value < FirstBpmValue) {
        song.speed = value;
    } else {
        setBpm(song, value);
    }
}

void delayPattern(Module& song, uint8_t rows) {
    song.patternDelay = song.speed * rows;
}

void applyFlowEffect(Module& song, const PatternCell& cell, PatternLoopState loop, RowFlowState& flow) {
    const uint8_t param = cell.effectParam;
    switch (cell.effect) {
    case EffectPositionJump: positionJump(song, param, flow); break;
    case EffectPatternBreak: patternBreak(song, param, flow); break;
    case EffectSpeedTempo: setSpeedOrTempo(song, param); break;
    case EffectExtended:
        if (highNibble(param) == ExtendedPatternLoop) patternLoop(song, loop, lowNibble(param));
        if (highNibble(param) == ExtendedPatternDelay) delayPattern(song, lowNibble(param));
        break;
    default: break; // every other effect leaves the flow alone
    }
}
