/* quarnxmdec: one song of libquarn-xm behind GstNonstreamAudioDecoder. The base class gathers the file,
 * answers the queries and turns seek events into the seek below; this element loads, renders and seeks. */
#include "quarn_xm_dec.h"

#include <gst/audio/audio.h>
#include <quarn/xm.h>

// The category is only declared here; class_init must initialise it before the first log call.
// GST_CAT_DEFAULT then lets GST_INFO_OBJECT and the error macros use it without naming it.
GST_DEBUG_CATEGORY_STATIC(quarn_xm_dec_debug);
#define GST_CAT_DEFAULT quarn_xm_dec_debug

/* About 23 ms at 44 100 Hz: short enough for a seek or a property to be heard at once. */
#define QUARN_XM_DEC_BUFFER_FRAMES 1024
#define QUARN_XM_DEC_DEFAULT_GAIN_DB 0.0
#define QUARN_XM_DEC_NO_CHANNELS_MUTED 0u
#define QUARN_XM_DEC_MAX_CHANNELS 32

// GST_AUDIO_NE picks the host's byte order, which is what decode produces by writing plain int16_t
// or float values. The rate limits come from the library's header, the same ones the load clamps
// to.
#define QUARN_XM_DEC_SOURCE_CAPS                                                                             \
    "audio/x-raw, format = (string) { " GST_AUDIO_NE(S16) ", " GST_AUDIO_NE(                                 \
        F32) " }, "                                                                                          \
             "layout = (string) interleaved, rate = (int) [ " G_STRINGIFY(                                   \
                 QUARN_XM_MIN_RATE) ", " G_STRINGIFY(QUARN_XM_MAX_RATE) " ], channels = (int) " G_STRINGIFY(QUARN_XM_CHANNELS)

// The parent must stay first, since GObject casts one pointer between the two types. The element
// owns the song, and release_song is where it is freed. The property functions share these fields
// with decoding, so they take the decoder's lock.
struct _GstQuarnXmDec {
    GstNonstreamAudioDecoder parent;
    quarn_xm* song; /* null until a file is loaded */
    // Set at load together with the format announced to the base class; decode sizes and fills its
    // buffers by it, so it must not change between loads.
    gboolean float_output;
    /* The properties, kept to be applied to a song loaded later. */
    gdouble gain_db;
    // Kept as the user set it, with bits for channels this song may lack, because the next song
    // may have them.
    guint muted_channels;
};

// GObject reserves property id 0, so the real ids start at 1.
enum { PROP_0, PROP_GAIN, PROP_MUTED_CHANNELS };

/* GStreamer's type finder calls an XM file audio/x-mod of type xm; audio/x-xm is taken too, as some name it.
 */
#define QUARN_XM_DEC_SINK_CAPS "audio/x-mod, type = (string) xm; audio/x-xm"

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(QUARN_XM_DEC_SINK_CAPS));
static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(QUARN_XM_DEC_SOURCE_CAPS));

// Defines the type function and gst_quarn_xm_dec_parent_class, and expects functions named
// gst_quarn_xm_dec_class_init and gst_quarn_xm_dec_init below.
G_DEFINE_TYPE(GstQuarnXmDec, gst_quarn_xm_dec, GST_TYPE_NONSTREAM_AUDIO_DECODER)

static GstClockTime frames_to_time(int64_t frames, int rate) {
    // The scaling keeps a wider intermediate product, so frames times a billion does not overflow
    // 64 bits. It rounds down: 1024 frames at 44100 Hz give 23219954 ns. The frame count must not
    // be negative, as the cast would make it huge.
    return gst_util_uint64_scale_int((guint64)frames, GST_SECOND, rate);
}

/* The song's channels alone: a mask set for more channels than the song has mutes those it has. */
static void apply_muted_channels(GstQuarnXmDec* dec) {
    const int channels = quarn_xm_channels(dec->song);
    // Shifting a 32-bit 1 by 32 is undefined in C, hence the separate case for a full set. With 4
    // channels, present is 0xF, and a stored mask of 0x35 mutes by 0x5.
    const guint present = channels >= QUARN_XM_DEC_MAX_CHANNELS ? G_MAXUINT32 : (1u << channels) - 1u;
    quarn_xm_set_muted(dec->song, dec->muted_channels & present);
}

static void release_song(GstQuarnXmDec* dec) {
    quarn_xm_free(dec->song);
    // Cleared so that the property setter sees no song and a second release does not free the same
    // one again.
    dec->song = NULL;
}

/* The format and rate downstream takes, nearest to those given. The base class's
 * gst_nonstream_audio_decoder_get_downstream_info finds them but, in GStreamer 1.22, hands back neither. */
static void downstream_format(GstNonstreamAudioDecoder* base, GstAudioFormat* format, gint* rate) {
    // The caller gets its own reference to these caps, dropped at the end. Format and rate are in
    // and out values: on the early return, or with empty caps, they keep what the caller put in.
    GstCaps* allowed = gst_pad_get_allowed_caps(GST_NONSTREAM_AUDIO_DECODER_SRC_PAD(base));
    if (!allowed) return; // not linked yet: downstream converts what it gets
    allowed = gst_caps_make_writable(allowed);
    if (!gst_caps_is_empty(allowed)) {
        GstStructure* wish = gst_caps_get_structure(allowed, 0);
        // Only the first structure is considered. If it offers 22050 and 48000 and the wish is
        // 44100, the nearest is 48000.
        gst_structure_fixate_field_nearest_int(wish, "rate", *rate);
        gst_structure_fixate_field_string(wish, "format", gst_audio_format_to_string(*format));
        // The string belongs to the structure, so it is turned into a format before the caps are
        // released.
        const gchar* name = gst_structure_get_string(wish, "format");
        if (name) *format = gst_audio_format_from_string(name);
        gst_structure_get_int(wish, "rate", rate);
    }
    gst_caps_unref(allowed);
}

static gboolean quarn_xm_dec_load_from_buffer(GstNonstreamAudioDecoder* base, GstBuffer* source_data,
                                              G_GNUC_UNUSED guint initial_subsong,
                                              G_GNUC_UNUSED GstNonstreamAudioSubsongMode initial_subsong_mode,
                                              GstClockTime* initial_position,
                                              GstNonstreamAudioOutputMode* initial_output_mode,
                                              gint* initial_num_loops) {
    GstQuarnXmDec* dec = GST_QUARN_XM_DEC(base);
    GstAudioFormat format = GST_AUDIO_FORMAT_S16;
    gint rate = QUARN_XM_RATE;
    // Downstream is asked before the load, because the library takes its rate when the song is
    // loaded.
    downstream_format(base, &format, &rate);
    rate = CLAMP(rate, QUARN_XM_MIN_RATE, QUARN_XM_MAX_RATE);
    dec->float_output = format == GST_AUDIO_FORMAT_F32;
    // Any format other than native float falls back to 16-bit, so the format announced below
    // matches what decode writes.
    if (!dec->float_output) format = GST_AUDIO_FORMAT_S16;

    GstMapInfo map;
    if (!gst_buffer_map(source_data, &map, GST_MAP_READ)) {
        GST_ELEMENT_ERROR(dec, RESOURCE, READ, ("cannot read the module's bytes"), (NULL));
        return FALSE;
    }
    // Freed before the load stores a new pointer over it, or the earlier song would leak. If
    // mapping failed above, the earlier song is still in place.
    release_song(dec);
    char reason[QUARN_XM_REASON_SIZE] = "";
    const quarn_xm_status status =
        quarn_xm_load_memory_rate(map.data, map.size, rate, &dec->song, reason, sizeof reason);
    // Unmapped before the status is looked at, so success and failure both give the buffer back.
    gst_buffer_unmap(source_data, &map);
    if (status != QUARN_XM_OK) {
        GST_ELEMENT_ERROR(dec, STREAM, DECODE, ("%s", reason[0] ? reason : quarn_xm_status_text(status)),
                          ("libquarn-xm: %s", quarn_xm_status_text(status)));
        return FALSE;
    }

    // The loop count is also an answer: when the library refuses the requested one, the base class
    // is told 0.
    if (quarn_xm_set_repeat_count(dec->song, *initial_num_loops) != QUARN_XM_OK) *initial_num_loops = 0;
    quarn_xm_set_gain_db(dec->song, dec->gain_db);
    apply_muted_channels(dec);
    *initial_position = 0;
    *initial_output_mode = GST_NONSTREAM_AUDIO_OUTPUT_MODE_STEADY;
    GST_INFO_OBJECT(dec, "loaded \"%s\": %d channels at %d Hz", quarn_xm_title(dec->song),
                    quarn_xm_channels(dec->song), rate);
    // The base class needs the output format before it can take decoded buffers, so this is part
    // of loading and its failure fails the load.
    return gst_nonstream_audio_decoder_set_output_format_simple(base, rate, format, QUARN_XM_CHANNELS);
}

static GstClockTime quarn_xm_dec_tell(GstNonstreamAudioDecoder* base) {
    GstQuarnXmDec* dec = GST_QUARN_XM_DEC(base);
    return frames_to_time(quarn_xm_frames_rendered(dec->song), quarn_xm_rate(dec->song));
}

/* The frame a time lands on is the one "quarn-xm render --seek" takes for the same seconds. */
static gboolean quarn_xm_dec_seek(GstNonstreamAudioDecoder* base, GstClockTime* new_position) {
    GstQuarnXmDec* dec = GST_QUARN_XM_DEC(base);
    // The cast comes before the division; in integers, 1500000000 ns would become 1 second instead
    // of 1.5.
    const double seconds = (double)*new_position / GST_SECOND;
    // A refused seek leaves new_position as it was. After a successful one it is replaced by the
    // time of the frame reached, which may differ slightly from the time asked for.
    if (quarn_xm_seek_seconds(dec->song, seconds) != QUARN_XM_OK) return FALSE;
    *new_position = quarn_xm_dec_tell(base);
    return TRUE;
}

static GstClockTime quarn_xm_dec_get_subsong_duration(GstNonstreamAudioDecoder* base,
                                                      G_GNUC_UNUSED guint subsong) {
    GstQuarnXmDec* dec = GST_QUARN_XM_DEC(base);
    return frames_to_time(quarn_xm_duration_frames(dec->song), quarn_xm_rate(dec->song));
}

static GstTagList* quarn_xm_dec_get_main_tags(GstNonstreamAudioDecoder* base) {
    GstQuarnXmDec* dec = GST_QUARN_XM_DEC(base);
    GstTagList* tags = gst_tag_list_new(GST_TAG_CONTAINER_FORMAT, "XM", NULL);
    const char* title = quarn_xm_title(dec->song);
    // GStreamer does not accept empty string tags, so an untitled song gets only the container
    // tag. The list passes to the caller.
    if (title[0] != '\0') gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, title, NULL);
    return tags;
}

static gboolean quarn_xm_dec_set_num_loops(GstNonstreamAudioDecoder* base, gint num_loops) {
    GstQuarnXmDec* dec = GST_QUARN_XM_DEC(base);
    return quarn_xm_set_repeat_count(dec->song, num_loops) == QUARN_XM_OK;
}

/* The song repeats within one stream, its time going steadily on. */
static guint quarn_xm_dec_get_supported_output_modes(G_GNUC_UNUSED GstNonstreamAudioDecoder* base) {
    // The answer is a set of bits, one per mode, each at the position of its enum value.
    return 1u << GST_NONSTREAM_AUDIO_OUTPUT_MODE_STEADY;
}

// Renders one buffer and hands it to the base class, which owns it from then on. FALSE ends the
// stream, whether the song is over or an error was posted, so each such path drops the buffer
// first if there is one.
static gboolean quarn_xm_dec_decode(GstNonstreamAudioDecoder* base, GstBuffer** buffer, guint* num_samples) {
    GstQuarnXmDec* dec = GST_QUARN_XM_DEC(base);
    // A frame is one value for each channel: in stereo 8 bytes as float and 4 as 16-bit, so a full
    // buffer holds 8192 or 4096 bytes.
    const gsize frame_bytes = QUARN_XM_CHANNELS * (dec->float_output ? sizeof(float) : sizeof(int16_t));
    GstBuffer* out =
        gst_nonstream_audio_decoder_allocate_output_buffer(base, QUARN_XM_DEC_BUFFER_FRAMES * frame_bytes);
    if (!out) {
        GST_ELEMENT_ERROR(dec, CORE, FAILED, ("no memory for the sound"), (NULL));
        return FALSE;
    }
    GstMapInfo map;
    if (!gst_buffer_map(out, &map, GST_MAP_WRITE)) {
        gst_buffer_unref(out);
        GST_ELEMENT_ERROR(dec, CORE, FAILED, ("cannot write the sound"), (NULL));
        return FALSE;
    }
    const size_t frames = dec->float_output
                              ? quarn_xm_read_float(dec->song, (float*)map.data, QUARN_XM_DEC_BUFFER_FRAMES)
                              : quarn_xm_read(dec->song, (int16_t*)map.data, QUARN_XM_DEC_BUFFER_FRAMES);
    gst_buffer_unmap(out, &map);
    if (frames == 0) { // the end of the song and its repeats
        gst_buffer_unref(out);
        return FALSE;
    }
    // The last buffer can be short: 300 frames of 16-bit stereo shrink it to 1200 bytes. The count
    // returned below is in frames, not single values.
    gst_buffer_set_size(out, frames * frame_bytes);
    *buffer = out;
    *num_samples = frames;
    return TRUE;
}

static void quarn_xm_dec_set_property(GObject* object, guint prop_id, const GValue* value,
                                      GParamSpec* pspec) {
    GstQuarnXmDec* dec = GST_QUARN_XM_DEC(object);
    // The decoder's lock keeps a change from landing in the middle of a buffer being rendered.
    GST_NONSTREAM_AUDIO_DECODER_LOCK_MUTEX(dec);
    switch (prop_id) {
    case PROP_GAIN:
        dec->gain_db = g_value_get_double(value);
        // Without a song the value is only stored, and the load applies it later.
        if (dec->song) quarn_xm_set_gain_db(dec->song, dec->gain_db);
        break;
    case PROP_MUTED_CHANNELS:
        dec->muted_channels = g_value_get_uint(value);
        if (dec->song) apply_muted_channels(dec);
        break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec); break;
    }
    GST_NONSTREAM_AUDIO_DECODER_UNLOCK_MUTEX(dec);
}

// Answers from the stored values, not from the song, so a mask reads back whole even if the song
// has fewer channels.
static void quarn_xm_dec_get_property(GObject* object, guint prop_id, GValue* value, GParamSpec* pspec) {
    GstQuarnXmDec* dec = GST_QUARN_XM_DEC(object);
    GST_NONSTREAM_AUDIO_DECODER_LOCK_MUTEX(dec);
    switch (prop_id) {
    case PROP_GAIN: g_value_set_double(value, dec->gain_db); break;
    case PROP_MUTED_CHANNELS: g_value_set_uint(value, dec->muted_channels); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec); break;
    }
    GST_NONSTREAM_AUDIO_DECODER_UNLOCK_MUTEX(dec);
}

/* The song goes where the base class lets its loaded state go: a pipeline brought back up loads anew. */
static GstStateChangeReturn quarn_xm_dec_change_state(GstElement* element, GstStateChange transition) {
    // The parent goes first, so its own teardown is done before the song is freed. The song is
    // released on this transition whatever the parent returned.
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(gst_quarn_xm_dec_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_READY_TO_NULL) {
        GstQuarnXmDec* dec = GST_QUARN_XM_DEC(element);
        GST_NONSTREAM_AUDIO_DECODER_LOCK_MUTEX(dec);
        release_song(dec);
        GST_NONSTREAM_AUDIO_DECODER_UNLOCK_MUTEX(dec);
    }
    return result;
}

static void quarn_xm_dec_finalize(GObject* object) {
    // No lock is needed, as the last reference is gone. The parent's finalize must come last
    // because it leads to the instance being freed.
    release_song(GST_QUARN_XM_DEC(object));
    G_OBJECT_CLASS(gst_quarn_xm_dec_parent_class)->finalize(object);
}

static void gst_quarn_xm_dec_class_init(GstQuarnXmDecClass* klass) {
    GST_DEBUG_CATEGORY_INIT(quarn_xm_dec_debug, "quarnxmdec", 0, "Quarn's XM module player");
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GstNonstreamAudioDecoderClass* decoder_class = GST_NONSTREAM_AUDIO_DECODER_CLASS(klass);

    // The accessors must be set before the properties are installed: GObject refuses a writable
    // property in a class without a setter, and a readable one without a getter.
    object_class->set_property = quarn_xm_dec_set_property;
    object_class->get_property = quarn_xm_dec_get_property;
    object_class->finalize = quarn_xm_dec_finalize;
    // GObject holds values to the declared range before the setter runs, so the setter does not
    // check the gain itself.
    g_object_class_install_property(
        object_class, PROP_GAIN,
        g_param_spec_double("gain", "Gain", "Output gain in decibels", -QUARN_XM_MAX_GAIN_DB,
                            QUARN_XM_MAX_GAIN_DB, QUARN_XM_DEC_DEFAULT_GAIN_DB,
                            G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING));
    g_object_class_install_property(
        object_class, PROP_MUTED_CHANNELS,
        g_param_spec_uint("muted-channels", "Muted channels",
                          "Channels not heard, one bit each (bit 0: the first channel)", 0, G_MAXUINT32,
                          QUARN_XM_DEC_NO_CHANNELS_MUTED,
                          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING));

    element_class->change_state = quarn_xm_dec_change_state;
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(element_class, "Quarn XM module decoder", "Codec/Decoder/Audio",
                                          "Plays FastTracker 2 Extended Modules (XM) with Quarn's own player",
                                          "The Quarn developers <quarn@quarn.invalid>");

    // With this set, the base class collects the upstream data into one buffer and calls
    // load_from_buffer with it.
    decoder_class->loads_from_sinkpad = TRUE;
    decoder_class->load_from_buffer = quarn_xm_dec_load_from_buffer;
    decoder_class->seek = quarn_xm_dec_seek;
    decoder_class->tell = quarn_xm_dec_tell;
    decoder_class->get_subsong_duration = quarn_xm_dec_get_subsong_duration;
    decoder_class->get_main_tags = quarn_xm_dec_get_main_tags;
    decoder_class->set_num_loops = quarn_xm_dec_set_num_loops;
    decoder_class->get_supported_output_modes = quarn_xm_dec_get_supported_output_modes;
    decoder_class->decode = quarn_xm_dec_decode;
}

static void gst_quarn_xm_dec_init(GstQuarnXmDec* dec) {
    dec->song = NULL;
    dec->float_output = FALSE;
    dec->gain_db = QUARN_XM_DEC_DEFAULT_GAIN_DB;
    dec->muted_channels = QUARN_XM_DEC_NO_CHANNELS_MUTED;
}
