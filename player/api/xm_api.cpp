// The C interface over the loader, the replay and the offline render. Every handle holds its own song, its
// own player records and its own render, so handles never meet.
#include "quarn/xm.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "player/loading/cp437_text.h"
#include "player/loading/module_loader.h"
#include "player/loading/module_texts.h"
#include "player/loading/xm_signature.h"
#include "player/output/block_render.h"
#include "player/output/channel_levels.h"
#include "player/output/offline_render.h"
#include "player/output/playback_controls.h"
#include "player/output/song_seek.h"
#include "player/replay/order_jump.h"
#include "player/replay/song_duration.h"

// One loaded song with all that plays it. The handle owns song: release frees it, after ending the
// render that was begun on it.
struct quarn_xm {
    Module* song;
    OfflineRender render;
    ModuleTexts texts;
    int32_t startOrder;
    int32_t repeatCount;
    int64_t durationFrames; // once through from the start order
};

namespace {

constexpr double DecibelsPerTenfold = 20.0;
constexpr int64_t MaxModuleBytes = INT32_MAX; // the loader reads through 32-bit stream positions
constexpr size_t ReadChunkBytes = size_t{1} << 16;
// Stands for an end that is never reached; endFrame also falls back to it where the real product
// would not fit.
constexpr int64_t Endless = INT64_MAX;

// Writes the reason into the caller's buffer (cut to it) without allocating: a failure never throws.
[[gnu::format(printf, 4, 5)]] quarn_xm_status fail(quarn_xm_status status, char* reason, size_t reasonSize,
                                                   const char* format, ...) {
    // Without a buffer the status alone is given back. vsnprintf cuts a long reason to the buffer
    // and still ends it with a zero.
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

// One bit for each channel the song has: 4 channels give (1 << 4) - 1 = 0xF. 32 channels are
// handled apart because shifting a 32-bit value by 32 is undefined.
uint32_t presentChannels(const Module& song) {
    return song.channelCount >= 32 ? ~uint32_t{0} : (uint32_t{1} << song.channelCount) - 1;
}

PlaybackControls& controlsOf(quarn_xm& handle) {
    return handle.render.player.controls;
}

// The frame the song ends at from its start: its once-through length for each time it plays.
int64_t endFrame(const quarn_xm& handle) {
    if (handle.repeatCount < 0) return Endless;
    // The repeats come on top of the first time through: a count of 2 over 1000 frames ends at 3 x
    // 1000 = 3000. The sum is made in 64 bits because INT32_MAX is an allowed count.
    const int64_t times = int64_t{handle.repeatCount} + 1;
    // Divides before it multiplies, so the overflow is found without happening.
    return handle.durationFrames > Endless / times ? Endless : handle.durationFrames * times;
}

// Rendering from the start order again, with fresh voices and the song's own playback state.
bool restart(quarn_xm& handle) {
    // Callers report a false from here as out of memory.
    if (!beginOfflineRender(handle.render, handle.song)) return false;
    int32_t stale = 0;
    takeOrderJump(controlsOf(handle), stale); // a request left from an earlier start order
    // The start order is only requested here and taken once rendering runs; until then
    // quarn_xm_get_place answers from startOrder. Order 0 needs no request.
    if (handle.startOrder > 0) requestOrderJump(controlsOf(handle), handle.startOrder);
    return true;
}

// Needs a handle whose song is loaded; the load's earlier failures delete the bare handle instead.
// The render ends before its module is freed.
void release(quarn_xm* handle) {
    endOfflineRender(handle->render);
    freeModule(handle->song);
    delete handle;
}

// Compares only as many bytes as are held, so a stream that begins with a short read is not
// refused too early. A shorter or empty input passes here and is left to the loader to judge.
bool startsAsModule(const std::vector<uint8_t>& bytes) {
    const size_t checked = std::min(bytes.size(), static_cast<size_t>(XmSignatureLength));
    return std::memcmp(bytes.data(), XmSignature, checked) == 0;
}

// Reads the whole stream into bytes, giving up as soon as its first bytes are not those of a module or it
// runs past what a module can hold, so an endless source (/dev/zero, a pipe) is refused at once.
quarn_xm_status readStream(const quarn_xm_stream& stream, void* user, std::vector<uint8_t>& bytes,
                           char* reason, size_t reasonSize) {
    try {
        size_t held = 0;
        for (;;) {
            // Grows by a full chunk for the read, then is trimmed below to what arrived: reads of
            // 65536 and 1000 bytes leave held at 66536.
            bytes.resize(held + ReadChunkBytes);
            const size_t got = stream.read(user, bytes.data() + held, ReadChunkBytes);
            // A caller's read that claims more than it was asked for is counted as one full chunk,
            // so held never passes the bytes the vector really has.
            held += std::min(got, ReadChunkBytes);
            bytes.resize(held);
            if (!startsAsModule(bytes))
                return fail(QUARN_XM_NOT_A_MODULE, reason, reasonSize,
                            "not an XM module (no \"%s\" signature)", XmSignature);
            // Tested after each chunk, so at most one chunk beyond the limit is ever held.
            if (static_cast<int64_t>(held) > MaxModuleBytes)
                return fail(QUARN_XM_NOT_A_MODULE, reason, reasonSize, "the module is larger than 2 GiB");
            // Only a read of 0 ends the stream; a short read just goes round again.
            if (got == 0) return QUARN_XM_OK;
        }
    } catch (const std::bad_alloc&) {
        // Growing the vector is what can throw here; the exception becomes a status because it
        // must not reach a C caller.
        return failWithText(QUARN_XM_OUT_OF_MEMORY, reason, reasonSize);
    }
}

// The load itself: nothing thrown leaves it.
quarn_xm_status loadBytes(const uint8_t* bytes, size_t size, int rate, quarn_xm** song, char* reason,
                          size_t reasonSize) {
    // Blocks given from memory do not pass through readStream, so the limit is tested here as
    // well.
    if (size > static_cast<size_t>(MaxModuleBytes))
        return fail(QUARN_XM_NOT_A_MODULE, reason, reasonSize, "the module is larger than 2 GiB");
    // The braces zero the plain fields: the song starts at order 0 and plays once until the caller
    // says otherwise.
    quarn_xm* handle = new (std::nothrow) quarn_xm{};
    if (!handle) return failWithText(QUARN_XM_OUT_OF_MEMORY, reason, reasonSize);
    try {
        // Runs before the loader has accepted the bytes. No module exists yet, so deleting the
        // handle is enough if memory runs out.
        handle->texts = readModuleTexts(bytes, size, cp437Text);
    } catch (const std::bad_alloc&) {
        delete handle;
        return failWithText(QUARN_XM_OUT_OF_MEMORY, reason, reasonSize);
    }
    LoadReport report{};
    static const uint8_t nothing = 0; // an empty block is still opened, to be refused as empty
    handle->song = loadModuleFromMemory(size > 0 ? bytes : &nothing, static_cast<int64_t>(size), report);
    if (!handle->song) {
        delete handle;
        return fail(QUARN_XM_NOT_A_MODULE, reason, reasonSize, "%s", report.reason);
    }
    // Must be set before the duration is counted, which is in output frames: 60 seconds are
    // 2,646,000 frames at 44100 but 480,000 at 8000.
    handle->song->mixRate = rate;
    if (!songCanPlay(*handle->song)) {
        // The module exists from here on, so failures go through release, which here ends a render
        // that was never begun.
        release(handle);
        return fail(QUARN_XM_CANNOT_PLAY, reason, reasonSize,
                    "the module cannot be played (no tempo, or no channels up to 32)");
    }
    handle->durationFrames = songDurationFrames(*handle->song);
    if (!restart(*handle)) {
        release(handle);
        return failWithText(QUARN_XM_OUT_OF_MEMORY, reason, reasonSize);
    }
    *song = handle;
    // Empties the reason on success, so a buffer used for several loads does not keep an older
    // failure's text.
    if (reason && reasonSize > 0) reason[0] = '\0';
    return QUARN_XM_OK;
}

// Gives 0 both at the end of the file and on an error; quarn_xm_load_file_rate tells them apart
// with ferror.
size_t fileRead(void* user, void* buffer, size_t bytes) {
    return std::fread(buffer, 1, bytes, static_cast<std::FILE*>(user));
}

// The frames read may give: up to the end, never past it.
size_t framesLeft(const quarn_xm& handle, size_t frames) {
    // With the end at 3000 and 2900 frames rendered, a request for 200 gets 100. The difference
    // can be negative, since quarn_xm_render goes on past the end.
    const int64_t left = endFrame(handle) - handle.render.framesRendered;
    if (left <= 0) return 0;
    // Compared in 64 bits because size_t may be narrower; the cast back is made only when left is
    // the smaller of the two.
    return static_cast<uint64_t>(left) < frames ? static_cast<size_t>(left) : frames;
}

// Renders frames frames through render (pcm or float), in pieces the renderer's int32 count takes.
template <typename Value, typename Render>
void renderInPieces(quarn_xm& handle, Value* out, size_t frames, Render render) {
    // With no frames to render, out is never touched, which is why quarn_xm_render may accept a
    // null buffer for zero frames.
    while (frames > 0) {
        const size_t n = std::min(frames, static_cast<size_t>(INT32_MAX));
        render(handle.render, out, static_cast<int32_t>(n));
        // A frame is two values, left and right, so out moves twice as far as the frame count.
        out += 2 * n;
        frames -= n;
    }
}

} // namespace

unsigned quarn_xm_version(void) {
    return QUARN_XM_VERSION;
}

const char* quarn_xm_status_text(quarn_xm_status status) {
    switch (status) {
    case QUARN_XM_OK: return "no error";
    case QUARN_XM_INVALID_ARGUMENT: return "a null pointer or a number outside its range";
    case QUARN_XM_CANNOT_READ: return "the file cannot be opened or read";
    case QUARN_XM_NOT_A_MODULE: return "not an XM module this player accepts";
    case QUARN_XM_CANNOT_PLAY: return "the module cannot be played";
    case QUARN_XM_SONG_HELD: return "a song is loaded already";
    case QUARN_XM_OUT_OF_MEMORY: return "out of memory";
    }
    return "unknown status";
}

quarn_xm_status quarn_xm_load_memory_rate(const void* data, size_t size, int rate, quarn_xm** song,
                                          char* reason, size_t reasonSize) {
    // Cleared before the arguments are checked, so a refused call leaves null as well.
    if (song) *song = nullptr;
    // Null data with size 0 is let through and refused later by the loader as an empty module.
    if (!song || (!data && size > 0) || !mixRateSupported(rate))
        return failWithText(QUARN_XM_INVALID_ARGUMENT, reason, reasonSize);
    return loadBytes(static_cast<const uint8_t*>(data), size, rate, song, reason, reasonSize);
}

quarn_xm_status quarn_xm_load_memory(const void* data, size_t size, quarn_xm** song, char* reason,
                                     size_t reasonSize) {
    return quarn_xm_load_memory_rate(data, size, QUARN_XM_RATE, song, reason, reasonSize);
}

quarn_xm_status quarn_xm_load_stream(const quarn_xm_stream* stream, void* user, int rate, quarn_xm** song,
                                     char* reason, size_t reasonSize) {
    if (song) *song = nullptr;
    if (!stream || !stream->read || !song || !mixRateSupported(rate))
        return failWithText(QUARN_XM_INVALID_ARGUMENT, reason, reasonSize);
    std::vector<uint8_t> bytes;
    const quarn_xm_status status = readStream(*stream, user, bytes, reason, reasonSize);
    if (status != QUARN_XM_OK) return status;
    return loadBytes(bytes.data(), bytes.size(), rate, song, reason, reasonSize);
}

quarn_xm_status quarn_xm_load_file_rate(const char* path, int rate, quarn_xm** song, char* reason,
                                        size_t reasonSize) {
    if (song) *song = nullptr;
    if (!path || !song || !mixRateSupported(rate))
        return failWithText(QUARN_XM_INVALID_ARGUMENT, reason, reasonSize);
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return fail(QUARN_XM_CANNOT_READ, reason, reasonSize, "cannot open %s: %s", path,
                    std::strerror(errno));
    const quarn_xm_stream stream{fileRead, nullptr, nullptr};
    std::vector<uint8_t> bytes;
    quarn_xm_status status = readStream(stream, file, bytes, reason, reasonSize);
    // A failed read looks like the end of the stream to readStream, so its status alone cannot
    // show the failure.
    const bool readFailed = std::ferror(file) != 0; // a directory opens but does not read
    // Saved now because fclose may change errno.
    const int readError = errno;
    std::fclose(file);
    // Comes before the status test: a file that fails at its first read gives no bytes, and
    // readStream calls that a success.
    if (readFailed)
        return fail(QUARN_XM_CANNOT_READ, reason, reasonSize, "cannot read %s: %s", path,
                    std::strerror(readError));
    if (status != QUARN_XM_OK) return status;
    status = loadBytes(bytes.data(), bytes.size(), rate, song, reason, reasonSize);
    return status;
}

quarn_xm_status quarn_xm_load_file(const char* path, quarn_xm** song, char* reason, size_t reasonSize) {
    return quarn_xm_load_file_rate(path, QUARN_XM_RATE, song, reason, reasonSize);
}

void quarn_xm_free(quarn_xm* song) {
    if (song) release(song);
}

const char* quarn_xm_title(const quarn_xm* song) {
    // The text belongs to the handle, so the pointer is good until quarn_xm_free.
    return song ? song->texts.title.c_str() : "";
}

const char* quarn_xm_tracker(const quarn_xm* song) {
    return song ? song->texts.tracker.c_str() : "";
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
    // A null song counts as having no instruments, so every index is refused before song is
    // followed.
    if (index < 0 || index >= quarn_xm_instruments(song)) return nullptr;
    return song->texts.instrumentNames[static_cast<size_t>(index)].c_str();
}

int quarn_xm_samples(const quarn_xm* song, int instrument) {
    // Checked against the sample lists themselves, not against the instrument names, which are a
    // separate vector.
    if (!song || instrument < 0 || static_cast<size_t>(instrument) >= song->texts.samples.size()) return 0;
    return static_cast<int>(song->texts.samples[static_cast<size_t>(instrument)].size());
}

const char* quarn_xm_sample_name(const quarn_xm* song, int instrument, int index) {
    if (index < 0 || index >= quarn_xm_samples(song, instrument)) return nullptr;
    return song->texts.samples[static_cast<size_t>(instrument)][static_cast<size_t>(index)].name.c_str();
}

int quarn_xm_rate(const quarn_xm* song) {
    return song ? song->song->mixRate : 0;
}

int64_t quarn_xm_duration_frames(const quarn_xm* song) {
    return song ? song->durationFrames : 0;
}

double quarn_xm_duration_seconds(const quarn_xm* song) {
    // The cast makes this a floating division: 66150 frames at 44100 give 1.5 seconds.
    return song ? static_cast<double>(song->durationFrames) / song->song->mixRate : 0.0;
}

quarn_xm_status quarn_xm_set_start_order(quarn_xm* song, int order) {
    if (!song || order < 0 || order >= song->song->songLength) return QUARN_XM_INVALID_ARGUMENT;
    song->startOrder = order;
    // Measured again from the new order, because endFrame multiplies this length for each time the
    // song plays.
    song->durationFrames = songDurationFrames(*song->song, order);
    return restart(*song) ? QUARN_XM_OK : QUARN_XM_OUT_OF_MEMORY;
}

quarn_xm_status quarn_xm_set_repeat_count(quarn_xm* song, int count) {
    if (!song || count < QUARN_XM_REPEAT_FOREVER) return QUARN_XM_INVALID_ARGUMENT;
    // endFrame works from the count at each read, so raising it after the song has ended lets
    // quarn_xm_read give frames again.
    song->repeatCount = count;
    return QUARN_XM_OK;
}

quarn_xm_status quarn_xm_set_muted(quarn_xm* song, uint32_t channels) {
    // A bit for a channel the song lacks is refused: with 4 channels, 0x10 is an invalid argument.
    if (!song || (channels & ~presentChannels(*song->song)) != 0) return QUARN_XM_INVALID_ARGUMENT;
    controlsOf(*song).mutedChannels = channels;
    return QUARN_XM_OK;
}

quarn_xm_status quarn_xm_set_solo(quarn_xm* song, uint32_t channels) {
    if (!song || (channels & ~presentChannels(*song->song)) != 0) return QUARN_XM_INVALID_ARGUMENT;
    // Replaces any earlier muting. The complement also sets bits of absent channels, which
    // quarn_xm_muted masks off: solo 0x1 of 4 channels stores 0xFFFFFFFE and reads back as 0xE.
    // Solo of no channel silences them all.
    controlsOf(*song).mutedChannels = ~channels;
    return QUARN_XM_OK;
}

uint32_t quarn_xm_muted(const quarn_xm* song) {
    return song ? song->render.player.controls.mutedChannels.load() & presentChannels(*song->song) : 0;
}

quarn_xm_status quarn_xm_set_gain_db(quarn_xm* song, double decibels) {
    // Written so that NaN is refused too.
    if (!song || !(decibels >= -QUARN_XM_MAX_GAIN_DB && decibels <= QUARN_XM_MAX_GAIN_DB))
        return QUARN_XM_INVALID_ARGUMENT;
    // Decibels to an amplitude factor, 10^(dB/20): 0 dB gives 1, -20 dB gives 0.1 and +24 dB about
    // 15.8.
    controlsOf(*song).gain = static_cast<float>(std::pow(10.0, decibels / DecibelsPerTenfold));
    return QUARN_XM_OK;
}

size_t quarn_xm_read(quarn_xm* song, int16_t* pcm, size_t frames) {
    if (!song || !pcm) return 0;
    // Settled once for the whole request, so the count returned is exactly what renderInPieces
    // writes.
    const size_t n = framesLeft(*song, frames);
    renderInPieces(*song, pcm, n, renderOffline);
    return n;
}

size_t quarn_xm_read_float(quarn_xm* song, float* out, size_t frames) {
    if (!song || !out) return 0;
    const size_t n = framesLeft(*song, frames);
    renderInPieces(*song, out, n, renderOfflineFloat);
    return n;
}

quarn_xm_status quarn_xm_render(quarn_xm* song, int16_t* pcm, size_t frames) {
    if (!song || (!pcm && frames > 0)) return QUARN_XM_INVALID_ARGUMENT;
    // Does not ask framesLeft, unlike the reads. Frames given past the end still count as
    // rendered, so a read after them returns 0.
    renderInPieces(*song, pcm, frames, renderOffline);
    return QUARN_XM_OK;
}

quarn_xm_status quarn_xm_seek_seconds(quarn_xm* song, double seconds) {
    // Written so that NaN is refused too; the end keeps the frame count within int64.
    if (!song || !(seconds >= 0.0 && seconds <= static_cast<double>(INT32_MAX)))
        return QUARN_XM_INVALID_ARGUMENT;
    // Rounded to the nearest frame: 1.5 seconds at 44100 is frame 66150. The largest product,
    // INT32_MAX seconds at 192000, is about 4.1e14.
    const int64_t frame = std::llround(seconds * song->song->mixRate);
    // The way back leads through the start, rendering forward again from there; a target at or
    // past the present frame needs no restart.
    if (frame < song->render.framesRendered) {
        // Back to the start order, as a render from the start begins.
        if (!restart(*song)) return QUARN_XM_OUT_OF_MEMORY;
    }
    return seekOfflineRender(song->render, frame) ? QUARN_XM_OK : QUARN_XM_INVALID_ARGUMENT;
}

quarn_xm_status quarn_xm_seek_order(quarn_xm* song, int order, int row) {
    // The row has no upper bound here, since it depends on the pattern. framesRendered stays as it
    // is, so the jump does not move the end that quarn_xm_read stops at.
    if (!song || order < 0 || order >= song->song->songLength || row < 0) return QUARN_XM_INVALID_ARGUMENT;
    int32_t stale = 0;
    takeOrderJump(controlsOf(*song), stale); // the start order's request, if it was never taken
    jumpToOrder(*song->song, order);
    // Set after jumpToOrder, so that the caller's row is the one that stands.
    song->song->nextRow = row; // a row past the pattern's end plays as row 0
    // What is left of the block rendered ahead belongs to the old place.
    song->render.blockRead = song->render.blockFrames;
    return QUARN_XM_OK;
}

int64_t quarn_xm_frames_rendered(const quarn_xm* song) {
    return song ? song->render.framesRendered : 0;
}

quarn_xm_status quarn_xm_position(const quarn_xm* song, int* order, int* row) {
    // Zeroed first, so a null song yields order 0 and row 0 along with the failure status.
    quarn_xm_place position{};
    const quarn_xm_status status = quarn_xm_get_place(song, &position);
    if (order) *order = position.order;
    if (row) *row = position.row;
    return status;
}

quarn_xm_status quarn_xm_get_place(const quarn_xm* song, quarn_xm_place* position) {
    if (!song || !position) return QUARN_XM_INVALID_ARGUMENT;
    const Module& played = *song->song;
    const bool started = song->render.framesRendered > 0;
    // Before the first frame the start order may still be a pending request, so the module's own
    // place cannot be used yet.
    position->order = started ? played.currentOrder : song->startOrder;
    position->row = started ? played.currentRow : 0;
    // Clamped so that the lookup stays inside the order table whatever order the replay holds.
    position->pattern = played.orderTable[std::clamp(position->order, 0, OrderTableSize - 1)];
    position->seconds = static_cast<double>(song->render.framesRendered) / played.mixRate;
    position->speed = played.speed;
    position->bpm = played.bpm;
    return QUARN_XM_OK;
}

quarn_xm_status quarn_xm_get_channel(const quarn_xm* song, int channel, quarn_xm_channel_info* state) {
    if (!song || !state || channel < 0 || channel >= song->song->channelCount)
        return QUARN_XM_INVALID_ARGUMENT;
    const SongPlayer& player = song->render.player;
    const MusicChannel& played = player.tables.channels[channel];
    // A channel may have no voice, or a voice without a sample; neither counts as sounding.
    const bool sounding = played.voice && played.voice->sample;
    uint8_t levels[MaxChannels] = {};
    // Measures all the song's channels though one is asked for, hence an array of MaxChannels.
    measureChannelLevels(player, song->song->channelCount, song->render.blockFrames, levels);
    // The index counts from 0 and the reported note from 1, which keeps 0 free for silence: index
    // 48 is note 49.
    state->note = sounding ? played.noteIndex + 1 : 0;
    // Before any frame is rendered index 0 would read as instrument 1, so 0 is given; an index of
    // HighestInstrument or more also gives 0.
    state->instrument = song->render.framesRendered > 0 && played.instrumentIndex < HighestInstrument
                            ? played.instrumentIndex + 1
                            : 0;
    state->volume = played.volume;
    state->panning = played.panning;
    state->level = levels[channel];
    return QUARN_XM_OK;
}
