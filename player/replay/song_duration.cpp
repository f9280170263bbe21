#include "player/replay/song_duration.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <vector>

#include "player/replay/effect_helpers.h"
#include "player/replay/global_volume.h"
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

// A row tick as the sequencer plays it, with only the flow and global volume effects applied.
void followRow(Module& song, ChannelLoops& loops) {
    moveToNextRow(song);
    song.nextRow = -1;
    song.nextOrder = -1;
    const PatternCell* cells = currentRowCells(song);
    if (cells != nullptr) {
        RowFlowState flow{false};
        const int32_t count = playedChannelCount(song);
        for (int32_t c = 0; c < count; ++c) {
            applyFlowEffect(song, cells[c], {loops.row[c], loops.count[c]}, flow);
            applyGlobalVolumeRowEffect(song, cells[c]);
        }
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

// A later tick changes nothing of the course but the global volume.
void followLaterTick(Module& song) {
    const PatternCell* cells = currentRowCells(song);
    if (cells == nullptr) return;
    const int32_t count = playedChannelCount(song);
    for (int32_t c = 0; c < count; ++c) applyGlobalVolumeTickEffect(song, cells[c]);
}

void followTick(Module& song, void* context) {
    if (song.currentTick == 0) {
        followRow(song, *static_cast<ChannelLoops*>(context));
    } else {
        followLaterTick(song);
    }
    countTick(song);
}

// Everything the song's further course depends on, once a row tick has been played: where it stands and
// goes next, the tempo, the global volume and every channel's pattern loop.
struct PlayState {
    int32_t order;
    int32_t row;
    int32_t nextOrder;
    int32_t nextRow;
    int32_t nextPatternRow;
    int32_t patternDelay;
    int32_t speed;
    int32_t bpm;
    int32_t globalVolume;
    int32_t globalVolumeSlideMemory;
    int32_t loopRow[MaxChannels];
    int32_t loopCount[MaxChannels];
    bool operator==(const PlayState&) const = default;
};

struct PlayStateHash {
    size_t operator()(const PlayState& state) const {
        constexpr uint64_t FnvOffset = 1469598103934665603ull;
        constexpr uint64_t FnvPrime = 1099511628211ull;
        uint64_t hash = FnvOffset;
        const auto* bytes = reinterpret_cast<const unsigned char*>(&state);
        for (size_t i = 0; i < sizeof state; ++i) hash = (hash ^ bytes[i]) * FnvPrime;
        return static_cast<size_t>(hash);
    }
};

PlayState playStateOf(const Module& song, PatternLoopOf loopOf, const void* context) {
    PlayState state{song.currentOrder,
                    song.currentRow,
                    song.nextOrder,
                    song.nextRow,
                    song.nextPatternRow,
                    song.patternDelay,
                    song.speed,
                    song.bpm,
                    song.globalVolume,
                    song.globalVolumeSlideMemory,
                    {},
                    {}};
    const int32_t count = playedChannelCount(song);
    for (int32_t c = 0; c < count; ++c) loopOf(context, c, state.loopRow[c], state.loopCount[c]);
    return state;
}

int32_t lastOrderOf(const Module& song) {
    return std::clamp<int32_t>(song.songLength, 1, OrderTableSize) - 1;
}

void scannedLoopOf(const void* context, int32_t channel, int32_t& loopRow, int32_t& loopCount) {
    const auto* loops = static_cast<const ChannelLoops*>(context);
    loopRow = loops->row[channel];
    loopCount = loops->count[channel];
}

} // namespace

SongDurationScan measureSongDuration(Module& song, DurationTickStep step, PatternLoopOf loopOf,
                                     void* context) {
    std::vector<std::vector<bool>> played(OrderTableSize); // rows played, per order
    // The states of play since the last change of order: only a change of order leads to rows not yet
    // played, so a state seen again within one order means the song goes round in it for ever.
    std::unordered_set<PlayState, PlayStateHash> withinOrder;
    bool pastLastOrder = false;
    int64_t frames = 0;
    int64_t ticks = 0;
    SongEnd end = SongEnd::NoRepeatSeen;
    while (frames < MaxSongDurationFrames && ticks < MaxScannedTicks) {
        const bool rowTick = song.currentTick == 0;
        // Only a change of order can bring the song back for good: a row jump within the order is a loop.
        const bool orderChange = song.nextOrder >= 0;
        if (rowTick && orderChange && song.currentOrder == lastOrderOf(song)) pastLastOrder = true;
        step(song, context);
        ++ticks;
        if (rowTick) {
            std::vector<bool>& rows = played[song.currentOrder];
            if (rows.empty()) rows.resize(std::max(rowCountOfOrder(song, song.currentOrder), 1));
            if (orderChange && rows[song.currentRow]) {
                end = pastLastOrder ? SongEnd::Restarts : SongEnd::LoopsForever;
                break;
            }
            rows[song.currentRow] = true;
            if (orderChange) withinOrder.clear();
            if (!withinOrder.insert(playStateOf(song, loopOf, context)).second) {
                end = pastLastOrder ? SongEnd::Restarts : SongEnd::LoopsForever;
                break;
            }
        }
        frames += song.samplesPerTick;
    }
    return {std::min(frames, MaxSongDurationFrames), ticks, end};
}

SongDurationScan scanSongDuration(const Module& loaded, int32_t startOrder) {
    Module song = loadedFieldsOf(loaded); // the patterns are only read
    resetSongPosition(song);
    if (startOrder > 0) jumpToOrder(song, startOrder);
    ChannelLoops loops{};
    return measureSongDuration(song, followTick, scannedLoopOf, &loops);
}

int64_t songDurationFrames(const Module& song, int32_t startOrder) {
    return scanSongDuration(song, startOrder).frames;
}
