#include "player/replay/song_duration.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "player/replay/effect_helpers.h"
#include "player/replay/order_jump.h"
#include "player/replay/row_flow.h"
#include "player/replay/row_processing.h"
#include "player/replay/sequencer.h"

namespace {

// The pattern-loop state of every channel, the only channel state the flow effects use.
struct ChannelLoops {
    int32_t row[MaxChannels];
    int32_t count[MaxChannels];
};

// A row tick as the sequencer plays it, with only the flow effects applied.
void followRow(Module& song, ChannelLoops& loops) {
    moveToNextRow(song);
    song.nextRow = -1;
    song.nextOrder = -1;
    const PatternCell* cells = currentRowCells(song);
    if (cells != nullptr) {
        RowFlowState flow{false};
        const int32_t count = playedChannelCount(song);
        for (int32_t c = 0; c < count; ++c)
            applyFlowEffect(song, cells[c], {loops.row[c], loops.count[c]}, flow);
    }
    decideNextPosition(song);
}

// The loaded fields alone: the playback fields may be changing on the output thread.
Module loadedFieldsOf(const Module& loaded) {
    Module song{};
    song.patterns = loaded.patterns;
    song.instruments = loaded.instruments;
    song.songLength = loaded.songLength;
    song.restartPosition = loaded.restartPosition;
    song.channelCount = loaded.channelCount;
    song.orderedPatternCount = loaded.orderedPatternCount;
    song.patternSlotCount = loaded.patternSlotCount;
    song.instrumentCount = loaded.instrumentCount;
    song.flags = loaded.flags;
    song.defaultSpeed = loaded.defaultSpeed;
    song.defaultBpm = loaded.defaultBpm;
    std::copy(std::begin(loaded.orderTable), std::end(loaded.orderTable), std::begin(song.orderTable));
    song.initialGlobalVolume = loaded.initialGlobalVolume;
    return song;
}

void followTick(Module& song, void* context) {
    if (song.currentTick == 0) followRow(song, *static_cast<ChannelLoops*>(context));
    countTick(song);
}

} // namespace

SongDurationScan measureSongDuration(Module& song, DurationTickStep step, void* context) {
    std::vector<std::vector<bool>> played(OrderTableSize); // rows played, per order
    int64_t frames = 0;
    int64_t ticks = 0;
    while (frames < MaxSongDurationFrames && ticks < MaxScannedTicks) {
        const bool rowTick = song.currentTick == 0;
        // Only a change of order can bring the song back for good: a row jump within the order is a loop.
        const bool orderChange = song.nextOrder >= 0;
        step(song, context);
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

SongDurationScan scanSongDuration(const Module& loaded, int32_t startOrder) {
    Module song = loadedFieldsOf(loaded); // the patterns are only read
    resetSongPosition(song);
    if (startOrder > 0) jumpToOrder(song, startOrder);
    ChannelLoops loops{};
    return measureSongDuration(song, followTick, &loops);
}

int64_t songDurationFrames(const Module& song, int32_t startOrder) {
    return scanSongDuration(song, startOrder).frames;
}
