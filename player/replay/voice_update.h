// The hand-over of a channel's state to its mixer voice.
#pragma once
#include "player/loading/module_records.h"
#include "player/replay/music_channel.h"

// Acts on the channel's updateFlags: note start on a fresh twin slot, volume, panning, step (at the
// song's rate), rewind.
void updateVoice(MusicChannel& channel, const Sample& sample, const Module& song);
