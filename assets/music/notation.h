// The text notation the tune is written in. One string per channel, one token per row:
//   .            empty row            C-4 / F#3     a note        off     key off
//   @name        (alone) the instrument later notes of this channel play; not a row
//   @name*       the same, but only the next note carries the number; the notes after it keep the
//                channel's instrument without re-triggering it (no envelope restart, fewer bytes)
//   |            bar line for the reader; not a row
// A note or `.` may carry, joined without spaces:  @name (this note's instrument),
//   :vHH  volume 00..40 (hex)   :uH / :dH  volume slide up / down every tick
//   :fuH / :fdH  fine volume up / down    :sH / :bH  vibrato speed / depth    :gH  tone portamento
//   :pH  panning H x 16 (0 left .. F right)    :lH / :rH  panning slide left / right every tick
//   :EXY  an effect, letter or digit then two hex digits (A0F, 047, E93, ED3, R35, 3FF ...).
// Example: "@lead A-4:v30 . . . C-5:4A2 . off . | ..."
#pragma once
#include "assets/music/xm_writer.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// An instrument name the notation accepts and the number it stands for.
struct InstrumentName {
    std::string name;
    uint8_t number;
};

struct NotationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The cells of one channel; throws NotationError naming the token it cannot read.
std::vector<XmCell> parseTrack(const std::string& text, const std::vector<InstrumentName>& names);
// A pattern of `rowCount` rows from one track per channel; throws NotationError when a track's row count
// differs.
XmPattern buildPattern(const std::vector<std::string>& tracks, int rowCount,
                       const std::vector<InstrumentName>& names);
