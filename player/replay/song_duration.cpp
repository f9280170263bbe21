#include "player/replay/song_duration.h"

#include <algorithm>
#include <vector>

#include "player/replay/effect_helpers.h"
#include "player/replay/sequencer.h"

namespace {

SongDurationScan playOnceThrough(Module& song) {
    resetVoices();
    resetPlaybackState(song);
    std::vector<std::vector<bool>> played(OrderTableSize); // rows played, per order
    int64_t frames = 0;
    int64_t ticks = 0;
    while (frames < MaxSongDurationFrames && ticks < MaxScannedTicks) {
        const bool rowTick = song.currentTick == 0;
        // Only a change of order can bring the song back for good: a row jump within the order is a loop.
        const bool orderChange = song.nextOrder >= 0;
        advanceTick(song);
        ++ticks;
        if (rowTick) {
            std::vector<bool>& rows = played[song.currentOrder];
            if (rows.empty()) rows.resize(std::max(rowCountOfOrder(song, song.currentOrder), 1));
            if (orderChange && rows[song.currentRow]) break;
            rows[song.currentRow] = true;
        }
        frames += song.samplesPerTick;
    }
    return {std::min(frames, MaxSongDurationFrames), ticks};
}

} // namespace

SongDurationScan scanSongDuration(Module& song) {
    if (voicesStreaming) return {-1, 0};
    // Hxy fills a memory that play start keeps.
    const uint8_t globalVolumeSlideMemory = song.globalVolumeSlideMemory;
    const SongDurationScan scan = playOnceThrough(song);
    song.globalVolumeSlideMemory = globalVolumeSlideMemory;
    return scan;
}

int64_t songDurationFrames(Module& song) {
    return scanSongDuration(song).frames;
}
