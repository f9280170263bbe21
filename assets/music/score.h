// The intro's tune: "Quarn", A minor, 130 BPM, eight channels.
#pragma once
#include "assets/music/xm_writer.h"

// The whole song, instruments and patterns, ready to write.
XmSong quarnTune();
