/* Plays XM files through GStreamer pipelines, all at once in this one process, each into its own raw file:
 *   filesrc ! decodebin ! audioconvert ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! filesink
 * Every pipeline's first buffer waits until each pipeline has one, so all the songs are loaded and playing
 * at the same time. With --seek, each pipeline is prerolled, seeked there by time and asked its position
 * before it plays. Prints a line per song: its title tag, the duration and position the pipeline reports.
 * Usage: gst_pipelines [--seek SECONDS] FILE OUT.raw [FILE OUT.raw]...   Exit status 1 on any error. */
#include <gst/gst.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PIPELINE_TEXT                                                                                        \
    "filesrc name=source ! decodebin ! audioconvert ! "                                                      \
    "capsfilter name=format caps=audio/x-raw,format=S16LE,rate=44100,channels=2 ! filesink name=sink"
#define FIRST_SONG_ARGUMENT 1
#define ARGUMENTS_PER_SONG 2

/* What the pipelines share: how many have their first buffer, and whether one has failed. */
typedef struct Start {
    GMutex lock;
    GCond changed;
    int songs;
    int started;
    gboolean failed;
} Start;

typedef struct Song {
    GstElement* pipeline;
    Start* start;
    gboolean waited;
    gchar* title;
} Song;

static void release_all(Start* start, gboolean failed) {
    g_mutex_lock(&start->lock);
    if (failed) start->failed = TRUE;
    g_cond_broadcast(&start->changed);
    g_mutex_unlock(&start->lock);
}

static GstPadProbeReturn wait_for_every_song(G_GNUC_UNUSED GstPad* pad, G_GNUC_UNUSED GstPadProbeInfo* info,
                                             gpointer data) {
    Song* song = data;
    Start* start = song->start;
    g_mutex_lock(&start->lock);
    start->started++;
    g_cond_broadcast(&start->changed);
    while (start->started < start->songs && !start->failed) g_cond_wait(&start->changed, &start->lock);
    g_mutex_unlock(&start->lock);
    song->waited = TRUE;
    return GST_PAD_PROBE_REMOVE;
}

/* An error anywhere lets the other pipelines go on rather than wait for a first buffer never to come. */
static GstBusSyncReply on_bus_message(G_GNUC_UNUSED GstBus* bus, GstMessage* message, gpointer data) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) release_all(data, TRUE);
    return GST_BUS_PASS;
}

/* Waits for a message of type on the song's bus, keeping the title of the tags that pass meanwhile. */
static gboolean wait_for(Song* song, GstMessageType type) {
    GstBus* bus = gst_element_get_bus(song->pipeline);
    gboolean ok = FALSE;
    for (;;) {
        GstMessage* message =
            gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, type | GST_MESSAGE_ERROR | GST_MESSAGE_TAG);
        const GstMessageType got = GST_MESSAGE_TYPE(message);
        if (got == GST_MESSAGE_TAG) {
            GstTagList* tags = NULL;
            gst_message_parse_tag(message, &tags);
            gchar* title = NULL;
            if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &title)) {
                g_free(song->title);
                song->title = title;
            }
            gst_tag_list_unref(tags);
        } else if (got == GST_MESSAGE_ERROR) {
            GError* error = NULL;
            gst_message_parse_error(message, &error, NULL);
            fprintf(stderr, "gst_pipelines: %s: %s\n", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)),
                    error->message);
            g_error_free(error);
            gst_message_unref(message);
            break;
        } else {
            gst_message_unref(message);
            ok = TRUE;
            break;
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return ok;
}

static gboolean make_song(Song* song, Start* start, const char* path, const char* out) {
    GError* error = NULL;
    song->start = start;
    song->pipeline = gst_parse_launch(PIPELINE_TEXT, &error);
    if (!song->pipeline) {
        fprintf(stderr, "gst_pipelines: %s\n", error->message);
        g_error_free(error);
        return FALSE;
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(song->pipeline), "source");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(song->pipeline), "sink");
    GstElement* format = gst_bin_get_by_name(GST_BIN(song->pipeline), "format");
    g_object_set(source, "location", path, NULL);
    g_object_set(sink, "location", out, NULL);
    GstPad* pad = gst_element_get_static_pad(format, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, wait_for_every_song, song, NULL);
    gst_object_unref(pad);
    gst_object_unref(format);
    gst_object_unref(sink);
    gst_object_unref(source);
    GstBus* bus = gst_element_get_bus(song->pipeline);
    gst_bus_set_sync_handler(bus, on_bus_message, start, NULL);
    gst_object_unref(bus);
    return TRUE;
}

static void set_all(Song* songs, int count, GstState state) {
    for (int i = 0; i < count; i++) gst_element_set_state(songs[i].pipeline, state);
}

static gboolean play(Song* songs, int count, gboolean seek, gint64 seek_to) {
    set_all(songs, count, GST_STATE_PAUSED);
    for (int i = 0; i < count; i++)
        if (!wait_for(&songs[i], GST_MESSAGE_ASYNC_DONE)) return FALSE;
    for (int i = 0; i < count; i++) {
        if (seek) {
            if (!gst_element_seek_simple(songs[i].pipeline, GST_FORMAT_TIME,
                                         GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE, seek_to)) {
                fprintf(stderr, "gst_pipelines: song %d refused the seek\n", i + 1);
                return FALSE;
            }
            if (!wait_for(&songs[i], GST_MESSAGE_ASYNC_DONE)) return FALSE;
        }
        gint64 duration = -1, position = -1;
        if (!gst_element_query_duration(songs[i].pipeline, GST_FORMAT_TIME, &duration) ||
            !gst_element_query_position(songs[i].pipeline, GST_FORMAT_TIME, &position)) {
            fprintf(stderr, "gst_pipelines: song %d answers no duration or position\n", i + 1);
            return FALSE;
        }
        printf("song %d: title %s, duration %" G_GINT64_FORMAT " ns, position %" G_GINT64_FORMAT " ns\n",
               i + 1, songs[i].title ? songs[i].title : "(none)", duration, position);
    }
    set_all(songs, count, GST_STATE_PLAYING);
    for (int i = 0; i < count; i++)
        if (!wait_for(&songs[i], GST_MESSAGE_EOS)) return FALSE;
    for (int i = 0; i < count; i++)
        if (!songs[i].waited) {
            fprintf(stderr, "gst_pipelines: song %d played no buffer\n", i + 1);
            return FALSE;
        }
    return TRUE;
}

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    int first = FIRST_SONG_ARGUMENT;
    gboolean seek = FALSE;
    gint64 seek_to = 0;
    if (argc > first + 1 && strcmp(argv[first], "--seek") == 0) {
        seek = TRUE;
        seek_to = (gint64)(g_ascii_strtod(argv[first + 1], NULL) * GST_SECOND + 0.5);
        first += 2;
    }
    const int count = (argc - first) / ARGUMENTS_PER_SONG;
    if (count == 0 || (argc - first) % ARGUMENTS_PER_SONG != 0) {
        fprintf(stderr, "usage: gst_pipelines [--seek SECONDS] FILE OUT.raw [FILE OUT.raw]...\n");
        return 2;
    }
    Start start = {.songs = count};
    g_mutex_init(&start.lock);
    g_cond_init(&start.changed);
    Song* songs = g_new0(Song, count);
    gboolean ok = TRUE;
    for (int i = 0; i < count && ok; i++)
        ok = make_song(&songs[i], &start, argv[first + ARGUMENTS_PER_SONG * i],
                       argv[first + ARGUMENTS_PER_SONG * i + 1]);
    if (ok) ok = play(songs, count, seek, seek_to);
    release_all(&start, !ok);
    for (int i = 0; i < count; i++) {
        if (!songs[i].pipeline) continue;
        gst_element_set_state(songs[i].pipeline, GST_STATE_NULL);
        gst_object_unref(songs[i].pipeline);
        g_free(songs[i].title);
    }
    g_free(songs);
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
