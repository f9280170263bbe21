/*
 * Redirects playback by rewriting the song's position and timing fields, leaving channels
 * untouched.
 */
#include "player/replay/order_jump.h"

void jumpToOrder(Module& song, int32_t order) {
    song.nextOrder = order;
    song.nextRow = 0;
    song.currentTick = 0;
    song.patternDelay = 0;
    song.samplesToNextTick = 0;
}
