// What player.html calls: a module from bytes the page placed in the heap, what it holds, play and stop,
// the output's polling pass and the position being heard. The same player and back end as the intro.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/loading/memory_stream.h"
#include "player/loading/module_file.h"
#include "player/loading/module_loader.h"
#include "player/loading/module_texts.h"
#include "player/output/block_render.h"
#include "player/output/output_stream.h"
#include "player/replay/song_duration.h"
#include "wiring/wave_output.h"

namespace {

constexpr int32_t BytesPerMiB = 1 << 20;
constexpr int32_t MaxModuleBytes = 64 * BytesPerMiB; // far above any real XM; keeps a stray huge file out

enum HeardField { HeardPlaying, HeardOrder, HeardRow, HeardMs, HeardFieldCount };

struct PlayerPage {
    std::vector<uint8_t> bytes; // the file while it loads
    Module* song;
    ModuleTexts texts;
    int64_t durationFrames; // -1 when the song cannot play
    std::string refusal;
    int32_t heard[HeardFieldCount];
};

PlayerPage page{{}, nullptr, {}, -1, {}, {}};

void closeSong() {
    freeModule(page.song); // stops the output first
    page.song = nullptr;
    page.texts = {};
    page.durationFrames = -1;
    page.bytes.clear();
}

bool refuse(const std::string& reason) {
    closeSong();
    page.refusal = reason;
    return false;
}

bool openSong(const uint8_t* bytes, int32_t size) {
    closeSong();
    page.refusal.clear();
    if (!bytes || size <= 0) return refuse("The file is empty.");
    if (size > MaxModuleBytes)
        return refuse("The file is too large for an XM module (over " +
                      std::to_string(MaxModuleBytes / BytesPerMiB) + " MiB).");
    page.bytes.assign(bytes, bytes + size);
    setMemoryStreamSource(page.bytes.data(), size);
    setModuleFileCallbacks(memoryStreamOpen, memoryStreamClose, memoryStreamRead, memoryStreamSeek,
                           memoryStreamTell);
    LoadReport report{};
    page.song = loadModuleReporting("", nullptr, report);
    setMemoryStreamSource(nullptr, 0); // the song holds all it needs; the bytes serve the texts only
    if (!page.song) return refuse(std::string("The player refuses this file: ") + report.reason + ".");
    if (!songCanPlay(*page.song)) return refuse("The module cannot play: it sets no tempo.");
    page.texts = readModuleTexts(page.bytes.data(), page.bytes.size());
    page.bytes = {};
    page.durationFrames = songDurationFrames(*page.song);
    return true;
}

const char* instrumentName(int32_t index) {
    const auto& names = page.texts.instrumentNames;
    return index >= 0 && static_cast<size_t>(index) < names.size() ? names[index].c_str() : "";
}

} // namespace

extern "C" {

// Takes size bytes at bytes as the module to play (the page may free them afterwards); 1 when accepted,
// 0 when refused, with the reason in quarnPlayerRefusal. Stops and drops the module before.
EMSCRIPTEN_KEEPALIVE int quarnPlayerOpen(const uint8_t* bytes, int32_t size) {
    return openSong(bytes, size) ? 1 : 0;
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
    return page.song ? static_cast<double>(page.durationFrames) * MillisecondsPerSecond / mixRate : -1;
}

// Starts the song from its beginning; 1 when the output took it.
EMSCRIPTEN_KEEPALIVE int quarnPlayerPlay() {
    if (!page.song) return 0;
    installPlatformWaveOutput();
    return playModule(page.song) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void quarnPlayerStop() {
    if (page.song) stopModule(page.song);
}

// The output's polling pass: the page runs it on its timer, as the intro's frame loop does.
EMSCRIPTEN_KEEPALIVE void quarnPlayerPoll() {
    pollOutputStream();
}

// Playing (0 or 1), order, row and milliseconds heard so far, as four int32 at the address returned.
EMSCRIPTEN_KEEPALIVE const int32_t* quarnPlayerHeard() {
    PlaybackPosition position{};
    const bool playing = heardPosition(position);
    page.heard[HeardPlaying] = playing ? 1 : 0;
    page.heard[HeardOrder] = playing ? position.order : 0;
    page.heard[HeardRow] = playing ? position.row : 0;
    page.heard[HeardMs] =
        playing ? static_cast<int32_t>(position.framesPlayed * MillisecondsPerSecond / mixRate) : 0;
    return page.heard;
}

} // extern "C"
