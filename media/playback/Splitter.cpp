// The MPEG-2 splitter: a bin over mpegpsdemux whose outputs "Video" and "Audio" exist before data
// flows (the demuxer makes its pads only once it has parsed the first packs), each behind a queue
// so that one renderer waiting for its time never holds the other stream back. Connecting a source
// fails until the source's file holds a pack header and the first packets of both streams. Each
// new segment of the demuxer is moved to start where the source started from (its I-picture, or
// the position of an accurate seek) at the source's rate, with media time 0 at the file's first
// picture. Pin "Input".

#include <gst/gst.h>

#include "PinMetadata.h"
#include "PlaybackElements.h"

GST_DEBUG_CATEGORY_STATIC(tvs_splitter_debug);
#define GST_CAT_DEFAULT tvs_splitter_debug

namespace {

struct TvsSplitter {
    GstBin parent;
    GstElement* demux;
    GstElement* videoQueue;
    GstElement* audioQueue;
    GstPad* input;
    GstPadLinkFunction ghostLink;
};
struct TvsSplitterClass {
    GstBinClass parent_class;
};

G_DEFINE_TYPE(TvsSplitter, tvs_splitter, GST_TYPE_BIN)

TvsSplitter* splitter(gpointer p) {
    return reinterpret_cast<TvsSplitter*>(p);
}

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "Input", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/mpeg, systemstream=(boolean)true"));
GstStaticPadTemplate videoTemplate = GST_STATIC_PAD_TEMPLATE(
    "Video", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/mpeg, mpegversion=(int)[1,2], systemstream=(boolean)false"));
GstStaticPadTemplate audioTemplate = GST_STATIC_PAD_TEMPLATE(
    "Audio", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/mpeg, mpegversion=(int)1"));

GstPadLinkReturn linkInput(GstPad* pad, GstObject* parent, GstPad* peer) {
    auto* self = splitter(parent);
    // A source of ours says whether its file holds both streams yet; another source is taken as it is.
    GstQuery* q =
        gst_query_new_custom(GST_QUERY_CUSTOM, gst_structure_new_empty(media::playback::kStreamReadyQuery));
    gboolean ready = TRUE;
    if (gst_pad_query(peer, q)) gst_structure_get_boolean(gst_query_get_structure(q), "ready", &ready);
    gst_query_unref(q);
    if (!ready) {
        GST_DEBUG_OBJECT(self, "the file does not hold both streams yet");
        return GST_PAD_LINK_REFUSED;
    }
    return self->ghostLink ? self->ghostLink(pad, parent, peer) : GST_PAD_LINK_OK;
}

// Moves the demuxer's segment (its own estimate from the byte position) to the picture the source
// started from.
GstPadProbeReturn onDemuxEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* self = splitter(data);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) return GST_PAD_PROBE_OK;
    GstQuery* q =
        gst_query_new_custom(GST_QUERY_CUSTOM, gst_structure_new_empty(media::playback::kSegmentOriginQuery));
    const gboolean known = gst_pad_peer_query(self->input, q);
    gint64 startPts = 0, startMedia = 0;
    const GstSegment* old;
    gst_event_parse_segment(event, &old);
    gdouble rate = old->rate;
    if (known) {
        const GstStructure* s = gst_query_get_structure(q);
        gst_structure_get_int64(s, "start-pts", &startPts);
        gst_structure_get_int64(s, "start-media", &startMedia);
        gst_structure_get_double(s, "rate", &rate);  // the source's: set before the start too
    }
    gst_query_unref(q);
    if (!known) return GST_PAD_PROBE_OK;
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    segment.rate = rate;
    segment.applied_rate = old->applied_rate;
    segment.flags = old->flags;
    // The demuxer stamps its buffers with the stream's presentation times as they are.
    segment.start = gst_util_uint64_scale_int(static_cast<guint64>(std::max<gint64>(0, startPts)), 100000, 9);
    segment.position = segment.start;
    segment.time = static_cast<guint64>(startMedia) * 100;
    GST_DEBUG_OBJECT(self, "segment %" GST_SEGMENT_FORMAT " moved to %" GST_SEGMENT_FORMAT, old, &segment);
    GstEvent* moved = gst_event_new_segment(&segment);
    gst_event_set_seqnum(moved, gst_event_get_seqnum(event));
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = moved;
    return GST_PAD_PROBE_OK;
}

void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto* self = splitter(data);
    const gchar* name = GST_PAD_NAME(pad);
    GstElement* queue = g_str_has_prefix(name, "video_")   ? self->videoQueue
                        : g_str_has_prefix(name, "audio_") ? self->audioQueue
                                                           : nullptr;
    if (!queue) return;
    GstPad* sink = gst_element_get_static_pad(queue, "sink");
    if (!gst_pad_is_linked(sink)) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onDemuxEvent, self, nullptr);
        if (gst_pad_link(pad, sink) != GST_PAD_LINK_OK) GST_WARNING_OBJECT(self, "cannot link %s", name);
    }
    gst_object_unref(sink);
}

GstPad* addOutput(TvsSplitter* self, const char* name, GstElement* queue, GstStaticPadTemplate* tmpl) {
    GstElement* holder = gst_element_factory_make("capsfilter", nullptr);
    GstCaps* caps = gst_static_pad_template_get_caps(tmpl);
    g_object_set(holder, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // Up to a few seconds: the mux sends pictures well ahead of their sound.
    g_object_set(queue, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                 guint64(4 * GST_SECOND), nullptr);
    gst_bin_add_many(GST_BIN(self), queue, holder, nullptr);
    gst_element_link(queue, holder);
    GstPad* target = gst_element_get_static_pad(holder, "src");
    GstPadTemplate* t = gst_static_pad_template_get(tmpl);
    GstPad* ghost = gst_ghost_pad_new_from_template(name, target, t);
    gst_object_unref(t);
    gst_object_unref(target);
    media::SetPinName(ghost, name);
    gst_element_add_pad(GST_ELEMENT(self), ghost);
    return ghost;
}

void tvs_splitter_init(TvsSplitter* self) {
    self->demux = gst_element_factory_make("mpegpsdemux", "demux");
    self->videoQueue = gst_element_factory_make("queue", "video queue");
    self->audioQueue = gst_element_factory_make("queue", "audio queue");
    if (!self->demux || !self->videoQueue || !self->audioQueue) return;
    gst_bin_add(GST_BIN(self), self->demux);
    GstPad* target = gst_element_get_static_pad(self->demux, "sink");
    GstPadTemplate* t = gst_static_pad_template_get(&sinkTemplate);
    self->input = gst_ghost_pad_new_from_template("Input", target, t);
    gst_object_unref(t);
    gst_object_unref(target);
    self->ghostLink = GST_PAD_LINKFUNC(self->input);
    gst_pad_set_link_function(self->input, linkInput);
    media::SetPinName(self->input, "Input");
    gst_element_add_pad(GST_ELEMENT(self), self->input);
    addOutput(self, "Video", self->videoQueue, &videoTemplate);
    addOutput(self, "Audio", self->audioQueue, &audioTemplate);
    g_signal_connect(self->demux, "pad-added", G_CALLBACK(onPadAdded), self);
}

void tvs_splitter_class_init(TvsSplitterClass* klass) {
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_add_static_pad_template(element, &videoTemplate);
    gst_element_class_add_static_pad_template(element, &audioTemplate);
    gst_element_class_set_static_metadata(element, "MPEG-2 Splitter", "Codec/Demuxer",
                                          "Splits a program stream into its video and audio", "tvsuite");
}

}  // namespace

namespace media::playback {
gboolean RegisterSplitter(GstPlugin* plugin) {
    GST_DEBUG_CATEGORY_INIT(tvs_splitter_debug, "tvssplitter", 0, "MPEG-2 splitter");
    return gst_element_register(plugin, "tvsmpeg2splitter", GST_RANK_NONE, tvs_splitter_get_type());
}
}  // namespace media::playback
