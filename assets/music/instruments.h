// The tune's eighteen instruments, every sample synthesised in code.
#pragma once
#include "assets/music/xm_writer.h"

#include <vector>

// Instrument numbers as the patterns name them (counted from 1).
enum TuneInstrument : uint8_t {
    Kick = 1,
    Snare,
    Clap,
    ClosedHat,
    OpenHat,
    Crash,
    Tom,
    Bass,
    SubBass,
    Pluck,
    Pad,
    Lead,
    Flute,
    Bell,
    Choir,
    Stab,
    Riser,
    Shaker,
};
inline constexpr int TuneInstrumentCount = 18;

// All instruments, in number order.
std::vector<XmInstrument> tuneInstruments();
