// What player.html calls: a module from bytes the page placed in the heap, what it holds, play, pause, seek
// and stop, the output's polling pass and what is being heard (position, song time, channel levels). The
// same player and back end as the intro.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "player/loading/module_loader.h"
#include "player/loading/module_texts.h"
#include "player/output/block_render.h"
#include "player/output/channel_levels.h"
#include "player/output/output_stream.h"
#include "player/output/playback_controls.h"
#include "player/replay/effect_helpers.h"
#include "player/replay/mix_rate.h"
#include "player/replay/song_duration.h"
#include "wiring/wave_output.h"

namespace {

constexpr int32_t BytesPerMiB = 1 << 20;
constexpr int32_t MaxModuleBytes = 64 * BytesPerMiB; // far above any real XM; keeps a stray huge file out
constexpr int64_t NeverReached = -1;

enum HeardField {
    HeardPlaying,
    HeardPaused,
    HeardOrder,
    HeardRow,
    HeardMs,
    HeardLevels, // MaxChannels levels from here on, 0 to FullLevel
    HeardFieldCount = HeardLevels + MaxChannels
};

struct PlayerPage {
    std::vector<uint8_t> bytes; // the file while it loads
    Module* song;
    ModuleTexts texts;
    int64_t durationFrames;                  // -1 when the song cannot play
    int64_t orderFirstFrame[OrderTableSize]; // where a play from the start first reaches each order
    std::string refusal;
    bool paused;
    int64_t startFrame; // the song frame the device started at
    int32_t heard[HeardFieldCount];
    std::string probeTitle;
    OutputStream stream; // the page plays one song at a time aloud
};

PlayerPage page{};

double framesToMs(int64_t frames) {
    return static_cast<double>(frames) * MillisecondsPerSecond / DefaultMixRate;
}

// Where a play from the start first reaches each order, stepping the song's own tick once through it.
struct OrderScan {
    const Module* song; // whose channel table holds the pattern loops
    TickHandler advance;
    int64_t frame;
    int64_t* firstFrame;
};

// The pattern loops of the scan's song, which runs the whole replay on its own channel table.
void scanLoopOf(const void* context, int32_t channel, int32_t& loopRow, int32_t& loopCount) {
    playingChannelLoopOf(static_cast<const OrderScan*>(context)->song, channel, loopRow, loopCount);
}

void scanTick(Module& song, void* context) {
    auto& scan = *static_cast<OrderScan*>(context);
    scan.advance(song);
    if (scan.firstFrame[song.currentOrder] == NeverReached) scan.firstFrame[song.currentOrder] = scan.frame;
    scan.frame += std::max(song.samplesPerTick, 1);
}

// Runs the song's replay (nothing is mixed) on the voices and channels of play start: call while it is not
// playing.
void scanOrderStarts(Module& song) {
    std::fill(std::begin(page.orderFirstFrame), std::end(page.orderFirstFrame), NeverReached);
    resetForPlayStart(page.stream.player, song);
    OrderScan scan{&song, song.tickHandler, 0, page.orderFirstFrame};
    measureSongDuration(song, scanTick, scanLoopOf, &scan);
    page.stream.player.song = nullptr; // bound again when it plays
}

void closeSong() {
    freeModule(page.song); // stops the output first
    page.song = nullptr;
    page.texts = {};
    page.durationFrames = -1;
    page.bytes.clear();
    page.paused = false;
    page.startFrame = 0;
}

bool refuse(const std::string& reason) {
    closeSong();
    page.refusal = reason;
    return false;
}

// Why bytes cannot be a module before anything reads them; empty when they may be one.
std::string sizeRefusal(const uint8_t* bytes, int32_t size) {
    if (!bytes || size <= 0) return "The file is empty.";
    if (size > MaxModuleBytes)
        return "The file is too large for an XM module (over " +
               std::to_string(MaxModuleBytes / BytesPerMiB) + " MiB).";
    return {};
}

std::string loadRefusal(const LoadReport& report) {
    return std::string("The player refuses this file: ") + report.reason + ".";
}

constexpr const char* NoTempoRefusal = "The module cannot play: it sets no tempo.";

bool openSong(const uint8_t* bytes, int32_t size) {
    closeSong();
    page.refusal.clear();
    const std::string tooLarge = sizeRefusal(bytes, size);
    if (!tooLarge.empty()) return refuse(tooLarge);
    page.bytes.assign(bytes, bytes + size);
    LoadReport report{};
    page.song = loadModuleFromMemory(page.bytes.data(), size, report); // the bytes then serve the texts
    if (!page.song) return refuse(loadRefusal(report));
    if (!songCanPlay(*page.song)) return refuse(NoTempoRefusal);
    page.texts = readModuleTexts(page.bytes.data(), page.bytes.size());
    page.bytes = {};
    page.durationFrames = songDurationFrames(*page.song);
    scanOrderStarts(*page.song);
    return true;
}

// Loads bytes only to learn the title and the length, leaving the song that plays alone; the length in
// milliseconds, or -1 with the reason in the refusal.
double probeSong(const uint8_t* bytes, int32_t size) {
    page.probeTitle.clear();
    page.refusal = sizeRefusal(bytes, size);
    if (!page.refusal.empty()) return -1;
    LoadReport report{};
    Module* song = loadModuleFromMemory(bytes, size, report); // its own: the song that plays goes on
    const bool accepted = song != nullptr;
    double ms = -1;
    if (!accepted)
        page.refusal = loadRefusal(report);
    else if (!songCanPlay(*song))
        page.refusal = NoTempoRefusal;
    else
        ms = framesToMs(songDurationFrames(*song));
    freeModule(song);
    if (accepted) page.probeTitle = readModuleTexts(bytes, static_cast<size_t>(size)).title;
    return ms;
}

int64_t msToFrames(double ms) {
    return static_cast<int64_t>(ms * DefaultMixRate / MillisecondsPerSecond);
}

// Plays the song from the block frame falls in (the song's start rendered and dropped up to there), paused
// or not as the page is; the milliseconds it starts at, or -1 when the output did not take it.
double startPlaying(int64_t frame) {
    if (!page.song) return -1;
    installPlatformWaveOutput();
    const int64_t last = std::max<int64_t>(page.durationFrames - 1, 0);
    page.startFrame = streamStartFrame(std::clamp<int64_t>(frame, 0, last));
    if (!playModuleFrom(page.stream, page.song, page.startFrame)) return -1;
    pauseModule(page.stream, page.paused);
    return framesToMs(page.startFrame);
}

const char* instrumentName(int32_t index) {
    const auto& names = page.texts.instrumentNames;
    return index >= 0 && static_cast<size_t>(index) < names.size() ? names[index].c_str() : "";
}

const Pattern* patternOfOrder(int32_t order) {
    if (!page.song || rowCountOfOrder(*page.song, order) == 0) return nullptr;
    return &page.song->patterns[page.song->orderTable[order]];
}

} // namespace

extern "C" {

// Takes size bytes at bytes as the module to play (the page may free them afterwards); 1 when accepted,
// 0 when refused, with the reason in quarnPlayerRefusal. Stops and drops the module before.
EMSCRIPTEN_KEEPALIVE int quarnPlayerOpen(const uint8_t* bytes, int32_t size) {
    return openSong(bytes, size) ? 1 : 0;
}

// The length in milliseconds of the module in size bytes at bytes, with its title in quarnPlayerProbeTitle;
// -1 when refused, with the reason in quarnPlayerRefusal. The module that plays goes on.
EMSCRIPTEN_KEEPALIVE double quarnPlayerProbe(const uint8_t* bytes, int32_t size) {
    return probeSong(bytes, size);
}

EMSCRIPTEN_KEEPALIVE const char* quarnPlayerProbeTitle() {
    return page.probeTitle.c_str();
}

// Why the last module was refused, one line; empty after an accepted one.
EMSCRIPTEN_KEEPALIVE const char* quarnPlayerRefusal() {
    return page.refusal.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* quarnPlayerTitle() {
    return page.texts.title.c_str();
}

EMSCRIPTEN_KEEPALIVE int32_t quarnPlayerChannels() {
    return page.song ? page.song->channelCount : 0;
}

// The instruments the file holds names for (the loader's count, at most what the bytes reach).
EMSCRIPTEN_KEEPALIVE int32_t quarnPlayerInstrumentCount() {
    if (!page.song) return 0;
    const auto named = static_cast<int32_t>(page.texts.instrumentNames.size());
    return page.song->instrumentCount < named ? page.song->instrumentCount : named;
}

EMSCRIPTEN_KEEPALIVE const char* quarnPlayerInstrumentName(int32_t index) {
    return instrumentName(index);
}

// Milliseconds the song plays before it repeats itself; -1 without a song.
EMSCRIPTEN_KEEPALIVE double quarnPlayerDurationMs() {
    return page.song ? framesToMs(page.durationFrames) : -1;
}

EMSCRIPTEN_KEEPALIVE int32_t quarnPlayerSongLength() {
    return page.song ? page.song->songLength : 0;
}

// Where a play from the start first reaches order, in milliseconds; -1 for an order it never reaches.
EMSCRIPTEN_KEEPALIVE double quarnPlayerOrderMs(int32_t order) {
    if (!page.song || order < 0 || order >= OrderTableSize) return -1;
    const int64_t frame = page.orderFirstFrame[order];
    return frame == NeverReached ? -1 : framesToMs(frame);
}

// Rows of the pattern order plays (0 for none), and its cells: rows x channels records of five bytes
// (note, instrument, volume column, effect, parameter).
EMSCRIPTEN_KEEPALIVE int32_t quarnPlayerPatternRows(int32_t order) {
    const Pattern* pattern = patternOfOrder(order);
    return pattern ? pattern->rowCount : 0;
}

EMSCRIPTEN_KEEPALIVE const PatternCell* quarnPlayerPatternCells(int32_t order) {
    static_assert(sizeof(PatternCell) == 5, "the page reads cells as five bytes");
    const Pattern* pattern = patternOfOrder(order);
    return pattern ? pattern->cells : nullptr;
}

// Plays the song from ms into it, not paused (0: from its beginning); the milliseconds it starts at (the
// start of the 20 ms block at or before ms), or -1 when the output did not take it.
EMSCRIPTEN_KEEPALIVE double quarnPlayerPlay(double ms) {
    page.paused = false;
    return startPlaying(msToFrames(ms));
}

// Holds the sound where it is (1) or goes on from there (0).
EMSCRIPTEN_KEEPALIVE void quarnPlayerPause(int paused) {
    page.paused = paused != 0;
    pauseModule(page.stream, page.paused);
}

// Goes to ms into the song as quarnPlayerPlay does, paused or not as before.
EMSCRIPTEN_KEEPALIVE double quarnPlayerSeek(double ms) {
    return startPlaying(msToFrames(ms));
}

EMSCRIPTEN_KEEPALIVE void quarnPlayerStop() {
    if (page.song) stopModule(page.stream);
    page.paused = false;
}

// The output's polling pass: the page runs it on its timer, as the intro's frame loop does.
EMSCRIPTEN_KEEPALIVE void quarnPlayerPoll() {
    pollOutputStream(page.stream);
}

// What is heard now, as HeardFieldCount int32 at the address returned: playing (0 or 1), paused, order,
// row (both at the start of the 20 ms block heard), milliseconds into the song, and the level of each channel
// over the last HeardLevelMs heard (0 to FullLevel).
EMSCRIPTEN_KEEPALIVE const int32_t* quarnPlayerHeard() {
    std::fill(std::begin(page.heard), std::end(page.heard), 0);
    PlaybackPosition position{};
    uint8_t levels[MaxChannels] = {};
    if (!heardPosition(page.stream, position) || !heardChannelLevels(page.stream, levels, MaxChannels))
        return page.heard;
    page.heard[HeardPlaying] = 1;
    page.heard[HeardPaused] = page.paused ? 1 : 0;
    page.heard[HeardOrder] = position.order;
    page.heard[HeardRow] = position.row;
    page.heard[HeardMs] = static_cast<int32_t>(framesToMs(page.startFrame + position.framesPlayed));
    std::copy(std::begin(levels), std::end(levels), page.heard + HeardLevels);
    return page.heard;
}

// The largest file the page hands over, checked before it reads one.
EMSCRIPTEN_KEEPALIVE int32_t quarnPlayerMaxBytes() {
    return MaxModuleBytes;
}

// The samples instrument holds names for, and their names.
EMSCRIPTEN_KEEPALIVE int32_t quarnPlayerSampleCount(int32_t instrument) {
    const auto& samples = page.texts.samples;
    if (instrument < 0 || static_cast<size_t>(instrument) >= samples.size()) return 0;
    return static_cast<int32_t>(samples[instrument].size());
}

EMSCRIPTEN_KEEPALIVE const char* quarnPlayerSampleName(int32_t instrument, int32_t sample) {
    if (sample < 0 || sample >= quarnPlayerSampleCount(instrument)) return "";
    return page.texts.samples[instrument][sample].name.c_str();
}

// Silences the channels whose bits are set (bit c: channel c), from the next block mixed on.
EMSCRIPTEN_KEEPALIVE void quarnPlayerSetMuted(uint32_t channels) {
    page.stream.player.controls.mutedChannels = channels;
}

} // extern "C"
