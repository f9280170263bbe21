// The song's duration measured by playing it through the whole replay (every channel, every effect), tick
// by tick: what the flow-only duration scan must agree with.
#pragma once
#include "player/loading/voice_records.h"
#include "player/replay/music_channel.h"
#include "player/replay/sequencer.h"
#include "player/replay/song_duration.h"

namespace replay_test {

// Plays the song from play start (resetting the voices and channels) until it comes back to an order and
// row it has played, within the scan's bounds.
inline SongDurationScan replayedDuration(Module& song) {
    resetVoices();
    resetPlaybackState(song);
    return measureSongDuration(
        song, [](Module& played, void*) { advanceTick(played); }, playingChannelLoopOf, nullptr);
}

} // namespace replay_test
