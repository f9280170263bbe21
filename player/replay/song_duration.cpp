#include "player/replay/song_duration.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "player/replay/effect_helpers.h"
#include "player/replay/sequencer.h"

namespace {

// What the sequencer changes in the song itself rather than in its playback state: E5y retunes shared
// samples and Hxy fills a memory that play start keeps.
struct LastingSongState {
    std::vector<std::pair<Sample*, int8_t>> finetunes;
    uint8_t globalVolumeSlideMemory;
};

LastingSongState saveLastingState(const Module& song) {
    LastingSongState saved{{}, song.globalVolumeSlideMemory};
    for (int32_t i = 0; song.instruments != nullptr && i < song.instrumentCount; ++i) {
        for (Sample* sample : song.instruments[i].samples) {
            if (sample != nullptr && sample != &emptySample)
                saved.finetunes.emplace_back(sample, sample->finetune);
        }
    }
    return saved;
}

void restoreLastingState(Module& song, const LastingSongState& saved) {
    song.globalVolumeSlideMemory = saved.globalVolumeSlideMemory;
    for (const auto& [sample, finetune] : saved.finetunes) sample->finetune = finetune;
}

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
    const LastingSongState saved = saveLastingState(song);
    const int64_t frames = playOnceThrough(song);
    restoreLastingState(song, saved);
    return frames;
}
