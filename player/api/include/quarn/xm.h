/* libquarn-xm: Quarn's FastTracker 2 XM module player for other programs.
 *
 * Load a song, ask about it, render it as 16-bit or float stereo frames at the rate chosen at load
 * (44 100 Hz by default). The frames are those that "quarn-xm render" writes, byte for byte. Nothing is
 * printed and nothing is thrown: every failure is a status, and quarn_xm_status_text() says it in words; a
 * failed load leaves *song null. Any number of songs may be held at once; each may be used from one thread
 * at a time, and different songs from different threads freely. */
#ifndef QUARN_XM_H
#define QUARN_XM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUARN_XM_VERSION_MAJOR 1
#define QUARN_XM_VERSION_MINOR 1
#define QUARN_XM_VERSION_PATCH 0
/* The version as one number: major x 10000 + minor x 100 + patch (10100 for 1.1.0). */
#define QUARN_XM_VERSION                                                                                     \
    (QUARN_XM_VERSION_MAJOR * 10000 + QUARN_XM_VERSION_MINOR * 100 + QUARN_XM_VERSION_PATCH)

#define QUARN_XM_RATE 44100    /* output frames per second unless a load chooses another */
#define QUARN_XM_MIN_RATE 8000 /* the rates a load may choose */
#define QUARN_XM_MAX_RATE 192000
#define QUARN_XM_CHANNELS 2       /* values per output frame: left, then right */
#define QUARN_XM_REASON_SIZE 256  /* room for any reason a load gives, with its terminating zero */
#define QUARN_XM_MAX_GAIN_DB 24.0 /* the gain's range is -24 dB to +24 dB */
#define QUARN_XM_REPEAT_FOREVER (-1)

typedef struct quarn_xm quarn_xm; /* one loaded song and where its rendering stands */

typedef enum quarn_xm_status {
    QUARN_XM_OK = 0,
    QUARN_XM_INVALID_ARGUMENT, /* a null pointer, or a number outside its range */
    QUARN_XM_CANNOT_READ,      /* the file cannot be opened or read */
    QUARN_XM_NOT_A_MODULE,     /* the bytes are not an XM module this player accepts */
    QUARN_XM_CANNOT_PLAY,      /* the module has no tempo or no channels to play */
    QUARN_XM_SONG_HELD,        /* no longer returned: any number of songs may be held */
    QUARN_XM_OUT_OF_MEMORY     /* memory for the song could not be had */
} quarn_xm_status;

/* A caller's stream to load from: read is called until it returns 0 (the end, or an error). seek and tell
 * may be null; the stream is read once, from where it stands. */
typedef struct quarn_xm_stream {
    size_t (*read)(void* user, void* buffer, size_t bytes);
    int (*seek)(void* user, int64_t offset, int whence);
    int64_t (*tell)(void* user);
} quarn_xm_stream;

/* Where rendering stands: the last tick rendered (the start, before any). */
typedef struct quarn_xm_place {
    int order;   /* 0-based */
    int pattern; /* the pattern that order plays */
    int row;
    double seconds; /* of output rendered, seek included */
    int speed;      /* ticks per row */
    int bpm;
} quarn_xm_place;

/* What one channel does after the last tick rendered, for meters and pattern views. */
typedef struct quarn_xm_channel_info {
    int note;       /* 1 to 96 while a note sounds on it, else 0 */
    int instrument; /* 1 to 128, 0 before any */
    int volume;     /* 0 to 64 */
    int panning;    /* 0 (left) to 255 (right) */
    int level;      /* 0 to 255: how loud it sounded over the last 20 ms rendered */
} quarn_xm_channel_info;

/* The library's version as QUARN_XM_VERSION counts it (of the library running, not the header). */
unsigned quarn_xm_version(void);
/* The status in words, one line without a full stop ("unknown status" for a value not listed above). */
const char* quarn_xm_status_text(quarn_xm_status status);

/* Loads an XM module from size bytes at data (not kept) into *song; on failure reason, if given, says why. */
quarn_xm_status quarn_xm_load_memory(const void* data, size_t size, quarn_xm** song, char* reason,
                                     size_t reason_size);
/* As quarn_xm_load_memory, with the module read from the file at path. */
quarn_xm_status quarn_xm_load_file(const char* path, quarn_xm** song, char* reason, size_t reason_size);
/* As quarn_xm_load_memory, rendering at rate frames per second (QUARN_XM_MIN_RATE to QUARN_XM_MAX_RATE). */
quarn_xm_status quarn_xm_load_memory_rate(const void* data, size_t size, int rate, quarn_xm** song,
                                          char* reason, size_t reason_size);
/* As quarn_xm_load_file, rendering at rate frames per second. */
quarn_xm_status quarn_xm_load_file_rate(const char* path, int rate, quarn_xm** song, char* reason,
                                        size_t reason_size);
/* Loads from the caller's stream (user is handed to its calls), rendering at rate frames per second. */
quarn_xm_status quarn_xm_load_stream(const quarn_xm_stream* stream, void* user, int rate, quarn_xm** song,
                                     char* reason, size_t reason_size);
/* Releases the song and everything it holds; null is allowed. */
void quarn_xm_free(quarn_xm* song);

/* The song's title in UTF-8, decoded from code page 437 (empty for a null song). */
const char* quarn_xm_title(const quarn_xm* song);
/* The tracker the file names as its writer, in UTF-8 as the title (empty for a null song). */
const char* quarn_xm_tracker(const quarn_xm* song);
/* The number of channels, 1 to 32 (0 for a null song). */
int quarn_xm_channels(const quarn_xm* song);
/* The number of orders in the song's order table, 1 to 256 (0 for a null song). */
int quarn_xm_orders(const quarn_xm* song);
/* The number of instruments the file names (0 for a null song). */
int quarn_xm_instruments(const quarn_xm* song);
/* The name of instrument index (0-based), as the title; null when there is no such instrument. */
const char* quarn_xm_instrument_name(const quarn_xm* song, int index);
/* The number of samples instrument index holds (0 when there is no such instrument). */
int quarn_xm_samples(const quarn_xm* song, int instrument);
/* The name of sample index of an instrument, as the title; null when there is no such sample. */
const char* quarn_xm_sample_name(const quarn_xm* song, int instrument, int index);
/* The frames per second the song renders at (0 for a null song). */
int quarn_xm_rate(const quarn_xm* song);
/* Frames the song plays once through from the start order until it repeats itself (0 for a null song). */
int64_t quarn_xm_duration_frames(const quarn_xm* song);
/* The same in seconds. */
double quarn_xm_duration_seconds(const quarn_xm* song);

/* Restarts rendering at order (0-based, row 0); duration and later restarts count from it too. */
quarn_xm_status quarn_xm_set_start_order(quarn_xm* song, int order);
/* How often the song plays again after its first time through (0, the default: once; -1: forever). */
quarn_xm_status quarn_xm_set_repeat_count(quarn_xm* song, int count);
/* Silences the channels whose bits are set (bit 0: the first channel), from the next tick on. */
quarn_xm_status quarn_xm_set_muted(quarn_xm* song, uint32_t channels);
/* Leaves only the channels whose bits are set to be heard, from the next tick on. */
quarn_xm_status quarn_xm_set_solo(quarn_xm* song, uint32_t channels);
/* The channels silenced now, one bit each as quarn_xm_set_muted takes them (0 for a null song). */
uint32_t quarn_xm_muted(const quarn_xm* song);
/* Sets the output gain in decibels, within QUARN_XM_MAX_GAIN_DB either way (0 is as the song is). */
quarn_xm_status quarn_xm_set_gain_db(quarn_xm* song, double decibels);

/* Writes up to frames frames into pcm (2 x frames values); returns those written, fewer at the end, 0 after.
 */
size_t quarn_xm_read(quarn_xm* song, int16_t* pcm, size_t frames);
/* As quarn_xm_read, as floats where 1.0 is 16-bit full scale, not clipped. */
size_t quarn_xm_read_float(quarn_xm* song, float* out, size_t frames);
/* Renders the next frames frames into pcm (2 x frames values), on past the end as the song goes on. */
quarn_xm_status quarn_xm_render(quarn_xm* song, int16_t* pcm, size_t frames);
/* Goes to seconds from the start (start order included), frame for frame as "quarn-xm render --seek". */
quarn_xm_status quarn_xm_seek_seconds(quarn_xm* song, double seconds);
/* Goes on at row of order from the next frame; the sounding notes go on. */
quarn_xm_status quarn_xm_seek_order(quarn_xm* song, int order, int row);
/* Frames rendered since loading or the last restart, a seek's frames included (0 for a null song). */
int64_t quarn_xm_frames_rendered(const quarn_xm* song);
/* The order and row of the last tick rendered (the start order, row 0, before any); either may be null. */
quarn_xm_status quarn_xm_position(const quarn_xm* song, int* order, int* row);
/* Where rendering stands: order, pattern, row, seconds, speed and BPM. */
quarn_xm_status quarn_xm_get_place(const quarn_xm* song, quarn_xm_place* position);
/* The state of channel (0-based) after the last tick rendered. */
quarn_xm_status quarn_xm_get_channel(const quarn_xm* song, int channel, quarn_xm_channel_info* state);

#ifdef __cplusplus
}
#endif

#endif
