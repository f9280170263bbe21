/*
 * Holds two function pointers shared by the whole program; setting one replaces the previous
 * pointer, and setting null uninstalls it.
 */
#include "player/loading/loader_hooks.h"

namespace {
TickHandler tickHandler = nullptr;
SongReleaseHook releaseHook = nullptr;
} // namespace

void setLoadedTickHandler(TickHandler handler) {
    tickHandler = handler;
}

TickHandler loadedTickHandler() {
    return tickHandler;
}

void setSongReleaseHook(SongReleaseHook hook) {
    releaseHook = hook;
}

void runSongReleaseHook(Module& song) {
    if (releaseHook) releaseHook(song);
}
