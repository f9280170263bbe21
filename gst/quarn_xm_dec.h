/* quarnxmdec: plays XM modules in GStreamer pipelines through libquarn-xm. It loads the whole file, then
 * renders 16-bit or float stereo at the rate downstream asks for; the base class handles the loading, the
 * seeks and the queries. */
#ifndef QUARN_XM_DEC_H
#define QUARN_XM_DEC_H

#include <gst/audio/gstnonstreamaudiodecoder.h>

G_BEGIN_DECLS

#define GST_TYPE_QUARN_XM_DEC (gst_quarn_xm_dec_get_type())
#define GST_QUARN_XM_DEC(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_QUARN_XM_DEC, GstQuarnXmDec))

typedef struct _GstQuarnXmDec GstQuarnXmDec;
typedef struct _GstQuarnXmDecClass {
    GstNonstreamAudioDecoderClass parent_class;
} GstQuarnXmDecClass;

GType gst_quarn_xm_dec_get_type(void);

G_END_DECLS

#endif
