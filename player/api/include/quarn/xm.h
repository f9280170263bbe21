/* libquarn-xm: Quarn's FastTracker 2 XM module player for other programs.
 *
 * Load a song, ask about it, render it as 16-bit stereo frames at 44 100 Hz. The frames are those that
 * "quarn-xm render" writes, byte for byte. Nothing is printed and nothing is thrown: every failure is a
 * status, and quarn_xm_status_text() says it in words; a failed load leaves *song null. This version holds
 * one song at a time; call it from one thread at a time. */
#ifndef QUARN_XM_H
#define QUARN_XM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUARN_XM_RATE 44100       /* output frames per second */
#define QUARN_XM_CHANNELS 2       /* values per output frame: left, then right */
#define QUARN_XM_REASON_SIZE 256  /* room for any reason a load gives, with its terminating zero */
#define QUARN_XM_MAX_GAIN_DB 24.0 /* the gain's range is -24 dB to +24 dB */

typedef struct quarn_xm quarn_xm; /* one loaded song and where its rendering stands */

typedef enum quarn_xm_status {
    QUARN_XM_OK = 0,
    QUARN_XM_INVALID_ARGUMENT, /* a null pointer, or a number outside its range */
    QUARN_XM_CANNOT_READ,      /* the file cannot be opened or read */
    QUARN_XM_NOT_A_MODULE,     /* the bytes are not an XM module this player accepts */
    QUARN_XM_CANNOT_PLAY,      /* the module has no tempo or no channels to play */
    QUARN_XM_SONG_HELD,        /* a song is loaded already and this version holds one at a time */
    QUARN_XM_OUT_OF_MEMORY     /* memory for the song could not be had */
} quarn_xm_status;

/* The status in words, one line without a full stop ("unknown status" for a value not listed above). */
const char* quarn_xm_status_text(quarn_xm_status status);

/* Loads an XM module from size bytes at data (not kept) into *song; on failure reason, if given, says why. */
quarn_xm_status quarn_xm_load_memory(const void* data, size_t size, quarn_xm** song, char* reason,
                                     size_t reason_size);
/* As quarn_xm_load_memory, with the module read from the file at path. */
quarn_xm_status quarn_xm_load_file(const char* path, quarn_xm** song, char* reason, size_t reason_size);
/* Releases the song and everything it holds; null is allowed. */
void quarn_xm_free(quarn_xm* song);

/* The song's title, printable ASCII with other bytes as '?' (empty for a null song). */
const char* quarn_xm_title(const quarn_xm* song);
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
/* Frames the song plays once through from the start order until it repeats itself (0 for a null song). */
int64_t quarn_xm_duration_frames(const quarn_xm* song);

/* Restarts rendering at order (0-based, row 0); duration and later restarts count from it too. */
quarn_xm_status quarn_xm_set_start_order(quarn_xm* song, int order);
/* Silences the channels whose bits are set (bit 0: the first channel), from the next tick on. */
quarn_xm_status quarn_xm_set_muted(quarn_xm* song, uint32_t channels);
/* Leaves only the channels whose bits are set to be heard, from the next tick on. */
quarn_xm_status quarn_xm_set_solo(quarn_xm* song, uint32_t channels);
/* The channels silenced now, one bit each as quarn_xm_set_muted takes them (0 for a null song). */
uint32_t quarn_xm_muted(const quarn_xm* song);
/* Sets the output gain in decibels, within QUARN_XM_MAX_GAIN_DB either way (0 is as the song is). */
quarn_xm_status quarn_xm_set_gain_db(quarn_xm* song, double decibels);

/* Renders the next frames frames into pcm, which holds 2 x frames values (left, right, ...). */
quarn_xm_status quarn_xm_render(quarn_xm* song, int16_t* pcm, size_t frames);
/* Frames rendered since loading or the last restart (0 for a null song). */
int64_t quarn_xm_frames_rendered(const quarn_xm* song);
/* The order and row of the last tick rendered (the start order, row 0, before any); either may be null. */
quarn_xm_status quarn_xm_position(const quarn_xm* song, int* order, int* row);

#ifdef __cplusplus
}
#endif

#endif
