#include "player/replay/song_duration.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_set>
#include <vector>

#include "player/replay/effect_helpers.h"
#include "player/replay/effects.h"
#include "player/replay/global_volume.h"
#include "player/replay/music_channel.h"
#include "player/replay/order_jump.h"
#include "player/replay/row_flow.h"
#include "player/replay/row_processing.h"
#include "player/replay/sequencer.h"

namespace {

// The pattern-loop state of every channel, the only channel state the flow effects use, and whether the
// row being played slides the global volume on its later ticks.
struct ChannelLoops {
    int32_t row[MaxChannels];
    int32_t count[MaxChannels];
    bool rowSlidesGlobalVolume;
};

// A row tick as the sequencer plays it, with only the flow and global volume effects applied.
void followRow(Module& song, ChannelLoops& loops) {
    moveToNextRow(song);
    song.nextRow = -1;
    song.nextOrder = -1;
    const PatternCell* cells = currentRowCells(song);
    loops.rowSlidesGlobalVolume = false;
    if (cells != nullptr) {
        RowFlowState flow{false};
        const int32_t count = playedChannelCount(song);
        for (int32_t c = 0; c < count; ++c) {
            applyFlowEffect(song, cells[c], {loops.row[c], loops.count[c]}, flow);
            applyGlobalVolumeRowEffect(song, cells[c]);
            loops.rowSlidesGlobalVolume |= cells[c].effect == EffectGlobalVolumeSlide;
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
    song.mixRate = playedMixRate(loaded);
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
    auto& loops = *static_cast<ChannelLoops*>(context);
    if (song.currentTick == 0) {
        followRow(song, loops);
    } else if (loops.rowSlidesGlobalVolume) {
        followLaterTick(song);
    }
    countTick(song);
}

// Everything the song's further course depends on, once a row tick has been played: where it stands and
// goes next, the tempo, the global volume and every channel's pattern loop (a loop row is a row, below 256).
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
    uint16_t loopRow[MaxChannels];
    uint16_t loopCount[MaxChannels];
    bool operator==(const PlayState&) const = default;
};
static_assert(sizeof(PlayState) % sizeof(uint64_t) == 0, "hashed word by word, without padding");

struct PlayStateHash {
    size_t operator()(const PlayState& state) const {
        constexpr uint64_t Multiplier = 0x9E3779B97F4A7C15ull;
        constexpr int32_t FoldShift = 29;
        uint64_t hash = 0;
        for (size_t at = 0; at < sizeof state; at += sizeof(uint64_t)) {
            uint64_t word = 0;
            std::memcpy(&word, reinterpret_cast<const unsigned char*>(&state) + at, sizeof word);
            hash = (hash ^ word) * Multiplier;
            hash ^= hash >> FoldShift;
        }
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
    for (int32_t c = 0; c < count; ++c) {
        int32_t loopRow = 0;
        int32_t loopCount = 0;
        loopOf(context, c, loopRow, loopCount);
        state.loopRow[c] = static_cast<uint16_t>(loopRow);
        state.loopCount[c] = static_cast<uint16_t>(loopCount);
    }
    return state;
}

// The states of play since the last change of order. Only a change of order leads to rows not yet played,
// so a state seen again within one order means the song goes round in it for ever. A state can only come
// again on a row played twice in the order, so the states are kept in a plain list until that happens.
struct StatesInOrder {
    std::vector<PlayState> list;
    std::unordered_set<PlayState, PlayStateHash> set;
    std::vector<int64_t> rowVisit; // per row: the number of the stay that last played it
    int64_t stay = 0;
};

void leaveOrder(StatesInOrder& states) {
    states.list.clear();
    if (!states.set.empty()) states.set = {}; // a cleared table would keep its buckets to wipe every time
    ++states.stay;
}

// Adds the state of the row tick just played; true if it was there already.
bool seenBefore(StatesInOrder& states, const Module& song, PatternLoopOf loopOf, const void* context) {
    const PlayState state = playStateOf(song, loopOf, context);
    const auto row = static_cast<size_t>(song.currentRow);
    if (row >= states.rowVisit.size()) states.rowVisit.resize(row + 1, -1);
    const bool rowAgain = states.rowVisit[row] == states.stay;
    states.rowVisit[row] = states.stay;
    if (!rowAgain && states.set.empty()) {
        states.list.push_back(state);
        return false;
    }
    if (states.set.empty()) states.set.insert(states.list.begin(), states.list.end());
    return !states.set.insert(state).second;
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
    StatesInOrder withinOrder;
    bool pastLastOrder = false;
    int64_t frames = 0;
    int64_t ticks = 0;
    SongEnd end = SongEnd::NoRepeatSeen;
    const int64_t longest = maxSongDurationFrames(playedMixRate(song));
    while (frames < longest && ticks < MaxScannedTicks) {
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
            if (orderChange) leaveOrder(withinOrder);
            if (seenBefore(withinOrder, song, loopOf, context)) {
                end = pastLastOrder ? SongEnd::Restarts : SongEnd::LoopsForever;
                break;
            }
        }
        frames += song.samplesPerTick;
    }
    return {std::min(frames, longest), ticks, end};
}

void playingChannelLoopOf(const void* context, int32_t channel, int32_t& loopRow, int32_t& loopCount) {
    const MusicChannel& played = static_cast<const Module*>(context)->channels[channel];
    loopRow = played.loopRow;
    loopCount = played.loopCount;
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
