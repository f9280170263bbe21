// The C interface over the loader, the replay and the offline render. The player's tables are static, so
// one song is held at a time: a claim on that one place is taken before a load and given back at free.
#include "quarn/xm.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "player/loading/loader_hooks.h"
#include "player/loading/memory_stream.h"
#include "player/loading/module_loader.h"
#include "player/loading/module_texts.h"
#include "player/output/block_render.h"
#include "player/output/offline_render.h"
#include "player/output/playback_controls.h"
#include "player/replay/sequencer.h"
#include "player/replay/song_duration.h"

struct quarn_xm {
    Module* song;
    OfflineRender render;
    ModuleTexts texts;
    int32_t startOrder;
};

namespace {

constexpr double DecibelsPerTenfold = 20.0;

std::atomic<bool> songHeld{false};

// Writes the reason into the caller's buffer (cut to it) without allocating: a failure never throws.
[[gnu::format(printf, 4, 5)]] quarn_xm_status fail(quarn_xm_status status, char* reason, size_t reasonSize,
                                                   const char* format, ...) {
    if (reason && reasonSize > 0) {
        std::va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(reason, reasonSize, format, arguments);
        va_end(arguments);
    }
    return status;
}

quarn_xm_status failWithText(quarn_xm_status status, char* reason, size_t reasonSize) {
    return fail(status, reason, reasonSize, "%s", quarn_xm_status_text(status));
}

uint32_t presentChannels(const Module& song) {
    return song.channelCount >= 32 ? ~uint32_t{0} : (uint32_t{1} << song.channelCount) - 1;
}

// Rendering from the start order again, with fresh voices and the song's own playback state.
bool restart(quarn_xm& handle) {
    endOfflineRender(handle.render);
    if (!beginOfflineRender(handle.render, handle.song)) return false;
    int32_t stale = 0;
    takeOrderJump(stale); // a request left from an earlier start order
    if (handle.startOrder > 0) requestOrderJump(handle.startOrder);
    return true;
}

void release(quarn_xm* handle) {
    endOfflineRender(handle->render);
    freeModule(handle->song);
    delete handle;
    songHeld.store(false);
}

// The load itself, once the one place for a song is claimed: nothing thrown leaves it.
quarn_xm_status loadClaimed(const uint8_t* bytes, size_t size, quarn_xm** song, char* reason,
                            size_t reasonSize) {
    if (size > static_cast<size_t>(INT32_MAX))
        return fail(QUARN_XM_NOT_A_MODULE, reason, reasonSize, "the module is larger than 2 GiB");
    quarn_xm* handle = new (std::nothrow) quarn_xm{};
    if (!handle) return failWithText(QUARN_XM_OUT_OF_MEMORY, reason, reasonSize);
    try {
        handle->texts = readModuleTexts(bytes, size);
    } catch (const std::bad_alloc&) {
        delete handle;
        return failWithText(QUARN_XM_OUT_OF_MEMORY, reason, reasonSize);
    }
    setLoadedTickHandler(advanceTick);
    setMemoryStreamSource(bytes, static_cast<int32_t>(size));
    setModuleFileCallbacks(memoryStreamOpen, memoryStreamClose, memoryStreamRead, memoryStreamSeek,
                           memoryStreamTell);
    LoadReport report{};
    handle->song = loadModuleReporting("", nullptr, report);
    setMemoryStreamSource(nullptr, 0); // the caller's bytes are not kept
    if (!handle->song) {
        delete handle;
        return fail(QUARN_XM_NOT_A_MODULE, reason, reasonSize, "%s", report.reason);
    }
    if (!songCanPlay(*handle->song)) {
        freeModule(handle->song);
        delete handle;
        return fail(QUARN_XM_CANNOT_PLAY, reason, reasonSize,
                    "the module cannot be played (no tempo, or no channels up to 32)");
    }
    resetPlaybackControls();
    if (!restart(*handle)) {
        freeModule(handle->song);
        delete handle;
        return failWithText(QUARN_XM_OUT_OF_MEMORY, reason, reasonSize);
    }
    *song = handle;
    if (reason && reasonSize > 0) reason[0] = '\0';
    return QUARN_XM_OK;
}

} // namespace

const char* quarn_xm_status_text(quarn_xm_status status) {
    switch (status) {
    case QUARN_XM_OK: return "no error";
    case QUARN_XM_INVALID_ARGUMENT: return "a null pointer or a number outside its range";
    case QUARN_XM_CANNOT_READ: return "the file cannot be opened or read";
    case QUARN_XM_NOT_A_MODULE: return "not an XM module this player accepts";
    case QUARN_XM_CANNOT_PLAY: return "the module cannot be played";
    case QUARN_XM_SONG_HELD: return "a song is loaded already: this version holds one at a time";
    case QUARN_XM_OUT_OF_MEMORY: return "out of memory";
    }
    return "unknown status";
}

quarn_xm_status quarn_xm_load_memory(const void* data, size_t size, quarn_xm** song, char* reason,
                                     size_t reasonSize) {
    if (song) *song = nullptr;
    if (!song || (!data && size > 0)) return failWithText(QUARN_XM_INVALID_ARGUMENT, reason, reasonSize);
    bool expected = false;
    if (!songHeld.compare_exchange_strong(expected, true))
        return fail(QUARN_XM_SONG_HELD, reason, reasonSize,
                    "a song is loaded already; free it before loading another (one song at a time)");
    const quarn_xm_status status =
        loadClaimed(static_cast<const uint8_t*>(data), size, song, reason, reasonSize);
    if (status != QUARN_XM_OK) songHeld.store(false);
    return status;
}

quarn_xm_status quarn_xm_load_file(const char* path, quarn_xm** song, char* reason, size_t reasonSize) {
    if (song) *song = nullptr;
    if (!path || !song) return failWithText(QUARN_XM_INVALID_ARGUMENT, reason, reasonSize);
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return fail(QUARN_XM_CANNOT_READ, reason, reasonSize, "cannot open %s: %s", path,
                    std::strerror(errno));
    std::vector<uint8_t> bytes;
    bool readFailed = false;
    try {
        uint8_t chunk[1 << 16];
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        readFailed = std::ferror(file) != 0; // a directory opens but does not read
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        return failWithText(QUARN_XM_OUT_OF_MEMORY, reason, reasonSize);
    }
    const int readError = errno;
    std::fclose(file);
    if (readFailed)
        return fail(QUARN_XM_CANNOT_READ, reason, reasonSize, "cannot read %s: %s", path,
                    std::strerror(readError));
    return quarn_xm_load_memory(bytes.data(), bytes.size(), song, reason, reasonSize);
}

void quarn_xm_free(quarn_xm* song) {
    if (song) release(song);
}

const char* quarn_xm_title(const quarn_xm* song) {
    return song ? song->texts.title.c_str() : "";
}

int quarn_xm_channels(const quarn_xm* song) {
    return song ? song->song->channelCount : 0;
}

int quarn_xm_orders(const quarn_xm* song) {
    return song ? song->song->songLength : 0;
}

int quarn_xm_instruments(const quarn_xm* song) {
    return song ? static_cast<int>(song->texts.instrumentNames.size()) : 0;
}

const char* quarn_xm_instrument_name(const quarn_xm* song, int index) {
    if (index < 0 || index >= quarn_xm_instruments(song)) return nullptr;
    return song->texts.instrumentNames[static_cast<size_t>(index)].c_str();
}

int quarn_xm_samples(const quarn_xm* song, int instrument) {
    if (!song || instrument < 0 || static_cast<size_t>(instrument) >= song->texts.samples.size()) return 0;
    return static_cast<int>(song->texts.samples[static_cast<size_t>(instrument)].size());
}

const char* quarn_xm_sample_name(const quarn_xm* song, int instrument, int index) {
    if (index < 0 || index >= quarn_xm_samples(song, instrument)) return nullptr;
    return song->texts.samples[static_cast<size_t>(instrument)][static_cast<size_t>(index)].name.c_str();
}

int64_t quarn_xm_duration_frames(const quarn_xm* song) {
    return song ? songDurationFrames(*song->song, song->startOrder) : 0;
}

quarn_xm_status quarn_xm_set_start_order(quarn_xm* song, int order) {
    if (!song || order < 0 || order >= song->song->songLength) return QUARN_XM_INVALID_ARGUMENT;
    song->startOrder = order;
    return restart(*song) ? QUARN_XM_OK : QUARN_XM_OUT_OF_MEMORY;
}

quarn_xm_status quarn_xm_set_muted(quarn_xm* song, uint32_t channels) {
    if (!song || (channels & ~presentChannels(*song->song)) != 0) return QUARN_XM_INVALID_ARGUMENT;
    playbackControls.mutedChannels = channels;
    return QUARN_XM_OK;
}

quarn_xm_status quarn_xm_set_solo(quarn_xm* song, uint32_t channels) {
    if (!song || (channels & ~presentChannels(*song->song)) != 0) return QUARN_XM_INVALID_ARGUMENT;
    playbackControls.mutedChannels = ~channels;
    return QUARN_XM_OK;
}

uint32_t quarn_xm_muted(const quarn_xm* song) {
    return song ? playbackControls.mutedChannels.load() & presentChannels(*song->song) : 0;
}

quarn_xm_status quarn_xm_set_gain_db(quarn_xm* song, double decibels) {
    // Written so that NaN is refused too.
    if (!song || !(decibels >= -QUARN_XM_MAX_GAIN_DB && decibels <= QUARN_XM_MAX_GAIN_DB))
        return QUARN_XM_INVALID_ARGUMENT;
    playbackControls.gain = static_cast<float>(std::pow(10.0, decibels / DecibelsPerTenfold));
    return QUARN_XM_OK;
}

quarn_xm_status quarn_xm_render(quarn_xm* song, int16_t* pcm, size_t frames) {
    if (!song || (!pcm && frames > 0)) return QUARN_XM_INVALID_ARGUMENT;
    while (frames > 0) {
        const size_t n = frames < static_cast<size_t>(INT32_MAX) ? frames : static_cast<size_t>(INT32_MAX);
        renderOffline(song->render, pcm, static_cast<int32_t>(n));
        pcm += 2 * n;
        frames -= n;
    }
    return QUARN_XM_OK;
}

int64_t quarn_xm_frames_rendered(const quarn_xm* song) {
    return song ? song->render.framesRendered : 0;
}

quarn_xm_status quarn_xm_position(const quarn_xm* song, int* order, int* row) {
    if (!song) return QUARN_XM_INVALID_ARGUMENT;
    const bool started = song->render.framesRendered > 0;
    if (order) *order = started ? song->song->currentOrder : song->startOrder;
    if (row) *row = started ? song->song->currentRow : 0;
    return QUARN_XM_OK;
}
