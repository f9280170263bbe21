/* The GStreamer plugin "quarn": its one element, quarnxmdec, ranked so that decodebin and playbin choose it
 * for XM files. */
#include "quarn_xm_dec.h"

#define QUARN_XM_DEC_NAME "quarnxmdec"
#define QUARN_XM_DEC_RANK GST_RANK_PRIMARY

static gboolean plugin_init(GstPlugin* plugin) {
    return gst_element_register(plugin, QUARN_XM_DEC_NAME, QUARN_XM_DEC_RANK, GST_TYPE_QUARN_XM_DEC);
}

/* All rights are reserved until the developers choose a licence: "Proprietary" is GStreamer's word for it. */
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, quarn, "Quarn's own XM module player", plugin_init,
                  QUARN_VERSION, "Proprietary", "Quarn", "https://quarn.invalid/")
