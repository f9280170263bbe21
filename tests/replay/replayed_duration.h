// The song's duration measured by playing it through the whole replay (every channel, every effect), tick
// by tick: what the flow-only duration scan must agree with.
#pragma once
#include <memory>

#include "player/replay/music_channel.h"
#include "player/replay/replay_tables.h"
#include "player/replay/sequencer.h"
#include "player/replay/song_duration.h"
#include "player/replay/voice_records.h"

namespace replay_test {

// Plays the song from play start (on fresh voices and channels of its own, the song's bindings put back
// after) until it comes back to an order and row it has played, within the scan's bounds.
inline SongDurationScan replayedDuration(Module& song) {
    const auto tables = std::make_unique<ReplayTables>();
    MusicChannel* const boundChannels = song.channels;
    MixVoice* const boundVoices = song.voices;
    song.channels = tables->channels;
    song.voices = tables->voices;
    resetVoices(song.voices);
    resetPlaybackState(song);
    const SongDurationScan scan = measureSongDuration(
        song, [](Module& played, void*) { advanceTick(played); }, playingChannelLoopOf, &song);
    song.channels = boundChannels;
    song.voices = boundVoices;
    return scan;
}

} // namespace replay_test
