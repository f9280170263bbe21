/*
 * Defines the global array of music channels, MaxChannels entries long.
 */
#include "player/replay/music_channel.h"

MusicChannel channels[MaxChannels];
