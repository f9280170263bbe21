#include "player/replay/song_duration.h"

#include <algorithm>
#include <vector>

#include "player/replay/effect_helpers.h"
#include "player/replay/sequencer.h"

namespace {

int64_t playOnceThrough(Module& song) {
    resetVoices();
    resetPlaybackState(song);
    std::vector<std::vector<bool>> played(OrderTableSize); // rows played, per order
    int64_t frames = 0;
    while (frames < MaxSongDurationFrames) {
        const bool rowTick = song.currentTick == 0;
        // Only a change of order can bring the song back for good: a row jump within the order is a loop.
        const bool orderChange = song.nextOrder >= 0;
        advanceTick(song);
        if (rowTick) {
            std::vector<bool>& rows = played[song.currentOrder];
            if (rows.empty()) rows.resize(std::max(rowCountOfOrder(song, song.currentOrder), 1));
            if (orderChange && rows[song.currentRow]) break;
            rows[song.currentRow] = true;
        }
        frames += song.samplesPerTick;
    }
    return std::min(frames, MaxSongDurationFrames);
}

} // namespace

int64_t songDurationFrames(Module& song) {
    if (voicesStreaming) return -1;
    // Hxy fills a memory that play start keeps.
    const uint8_t globalVolumeSlideMemory = song.globalVolumeSlideMemory;
    const int64_t frames = playOnceThrough(song);
    song.globalVolumeSlideMemory = globalVolumeSlideMemory;
    return frames;
}
