// How long a song plays before it repeats itself.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"
#include "player/replay/mix_rate.h"

inline constexpr int64_t MaxSongDurationSeconds = int64_t{30} * 60;
// The longest once-through a scan reports, in frames at rate.
constexpr int64_t maxSongDurationFrames(int32_t rate) {
    return MaxSongDurationSeconds * rate;
}
inline constexpr int64_t MaxSongDurationFrames = maxSongDurationFrames(DefaultMixRate); // at 44 100 Hz
// The work bound: the scan steps no more ticks than this, whatever the tempo (30 minutes at 255 BPM, the
// fastest tempo a loaded song can have, take 183 750 ticks).
inline constexpr int64_t MaxScannedTicks = int64_t{1} << 18;

// How a song's once-through ends.
enum class SongEnd : uint8_t {
    Restarts,     // it played on past its last order and came back to a row it had played
    LoopsForever, // it came back to where it had been without ever playing past its last order
    NoRepeatSeen, // the scan's bounds came first
};

// What a duration scan found: the song's frames once through, the ticks it stepped to find them, and how
// it ends.
struct SongDurationScan {
    int64_t frames;
    int64_t ticks;
    SongEnd end = SongEnd::NoRepeatSeen;
};

// Output frames of the song once through: from play start (at startOrder, row 0) until it first comes back
// to an order and row it has played by a change of order (the wrap to the restart position or a jump back;
// the repeats of a pattern loop do not count), or, within one order, to a state of play it has been in
// (row, pattern loops, speed, tempo and global volume: from there it repeats for ever), at most
// maxSongDurationFrames at the song's rate or the frames of MaxScannedTicks ticks. Follows the sequencer's
// flow and global volume effects on a copy of the song's playback fields: the song, the channels and the
// voices stay as they are, so it may run on any thread, beside a song that plays (the patterns are only
// read).
int64_t songDurationFrames(const Module& song, int32_t startOrder = 0);
// The same scan, with the ticks it stepped and how the song ends.
SongDurationScan scanSongDuration(const Module& song, int32_t startOrder = 0);

// One tick of a song being measured, with the measurer's own state.
using DurationTickStep = void (*)(Module& song, void* context);
// Where the measurer keeps channel c's pattern loop: its loop row and count.
using PatternLoopOf = void (*)(const void* context, int32_t channel, int32_t& loopRow, int32_t& loopCount);
// Steps the song from where it stands with step, tick by tick, until it repeats as the scan tells it,
// within the same bounds as the scan.
SongDurationScan measureSongDuration(Module& song, DurationTickStep step, PatternLoopOf loopOf,
                                     void* context);
// The pattern loops of a measurer that runs the whole replay (context: the Module): they stand in the
// song's channel table itself.
void playingChannelLoopOf(const void* context, int32_t channel, int32_t& loopRow, int32_t& loopCount);
