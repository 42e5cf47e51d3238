// tvstestbytesrc: a live source of program-stream bytes (a known byte sequence, TestStreamByte) in
// chunks at a steady rate, as an encoder hands them to a writer. It can fail with an element error
// carrying an HRESULT, or raise a graph event, after a number of chunks; "produced" counts the bytes
// pushed. Pin "Output".

#include <gst/base/gstpushsrc.h>

#include <atomic>

#include "GraphEvents.h"
#include "PinMetadata.h"
#include "TestElements.h"
#include "ThreadAnnotations.h"

namespace {

enum {
    PROP_0,
    PROP_CHUNK_SIZE,
    PROP_CHUNKS_PER_SECOND,
    PROP_ERROR_AFTER,
    PROP_ERROR_HRESULT,
    PROP_EVENT_AFTER,
    PROP_EVENT_CODE,
    PROP_PRODUCED
};

// GObject allocates this struct as zeroed memory and runs no C++ constructors, so the atomic is
// held by pointer: instance init creates it and finalize deletes it.
struct TvsTestByteSrc {
    GstPushSrc parent;
    guint chunkSize;
    guint chunksPerSecond;
    gint errorAfter;
    gint errorHResult;
    gint eventAfter;
    gint eventCode;
    // Chunks made since start. It sets the timestamps and triggers the error and the event, and it
    // advances even for a chunk that is later dropped, unlike `produced`.
    guint64 chunk;
    std::atomic<guint64>* produced;  // bytes pushed downstream
};
struct TvsTestByteSrcClass {
    GstPushSrcClass parent_class;
};

G_DEFINE_TYPE(TvsTestByteSrc, tvs_test_byte_src, GST_TYPE_PUSH_SRC)

TvsTestByteSrc* source(gpointer p) {
    media::Acquire(p);  // published by instance init and property sets, used on pooled streaming threads
    return reinterpret_cast<TvsTestByteSrc*>(p);
}

GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("video/mpeg, mpegversion=(int)2, systemstream=(boolean)true"));

// The duration of one chunk, rounded down to whole nanoseconds: 50 chunks per second give 20 ms, 3
// give 333333333 ns. The max keeps the divisor from being zero.
GstClockTime period(TvsTestByteSrc* self) {
    return GST_SECOND / std::max(1u, self->chunksPerSecond);
}

// Resets both counters, so a restarted source begins again at timestamp 0 and stream byte 0.
gboolean start(GstBaseSrc* src) {
    source(src)->chunk = 0;
    source(src)->produced->store(0);
    return TRUE;
}

// The live base class waits on the pipeline clock until the start time given here before it pushes
// the buffer. This is what paces the source; create itself never sleeps.
void getTimes(GstBaseSrc*, GstBuffer* buffer, GstClockTime* start, GstClockTime* end) {
    *start = GST_BUFFER_PTS(buffer);
    *end = *start + GST_BUFFER_DURATION(buffer);
}

// Reports a live source with one chunk period as minimum latency (20 ms by default) and no upper
// limit. Other queries go to the parent class.
gboolean query(GstBaseSrc* src, GstQuery* q) {
    if (GST_QUERY_TYPE(q) == GST_QUERY_LATENCY) {
        gst_query_set_latency(q, TRUE, period(source(src)), GST_CLOCK_TIME_NONE);
        return TRUE;
    }
    return GST_BASE_SRC_CLASS(tvs_test_byte_src_parent_class)->query(src, q);
}

// Runs on the streaming thread once per chunk. The error check comes first, then the event, then
// the chunk, so when both are set to the same number the error wins and no event is raised.
GstFlowReturn create(GstPushSrc* src, GstBuffer** out) {
    auto* self = source(src);
    // Counts from zero: with error-after 3, chunks 0, 1 and 2 are made and the fourth call fails.
    // 0 fails on the first call and -1 turns the failure off.
    if (self->errorAfter >= 0 && self->chunk == static_cast<guint64>(self->errorAfter)) {
        // Posted before the flow error is returned, so that the message with the "hresult" detail
        // reaches the bus ahead of the base class's own report of the failed flow.
        GST_ELEMENT_ERROR_WITH_DETAILS(self, STREAM, FAILED, ("injected failure"), (nullptr),
                                       ("hresult", G_TYPE_INT, self->errorHResult, nullptr));
        return GST_FLOW_ERROR;
    }
    // The counter passes each value once per start, so the event is raised once, just before that
    // chunk is made, and streaming continues.
    if (self->eventAfter >= 0 && self->chunk == static_cast<guint64>(self->eventAfter))
        media::RaiseGraphEvent(GST_ELEMENT(self), self->eventCode, 0, 0);
    // The next chunk continues what was pushed: a live source drops the chunk that waits for its
    // time when it is paused or told to end, and the stream goes on without a gap.
    const guint64 at = self->produced->load();
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, self->chunkSize, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    // A byte depends only on its stream position, not on the chunk size. With 4096-byte chunks the
    // second one starts at position 4096, whose byte is (4096 ^ 16) * 31 cut to 8 bits, which is
    // 240.
    for (gsize i = 0; i < map.size; ++i)
        map.data[i] = testsupport::TestStreamByte(at + i);
    gst_buffer_unmap(buffer, &map);
    // Time follows the chunk counter while the offsets follow the bytes pushed. A dropped chunk
    // therefore leaves a gap in time but none in the bytes: at 50 per second chunk 3 is stamped 60
    // ms, whatever its offset.
    GST_BUFFER_PTS(buffer) = self->chunk * period(self);
    GST_BUFFER_DURATION(buffer) = period(self);
    GST_BUFFER_OFFSET(buffer) = at;
    GST_BUFFER_OFFSET_END(buffer) = at + self->chunkSize;
    ++self->chunk;
    media::Publish(buffer);  // handed to other threads through GLib's locks
    *out = buffer;
    return GST_FLOW_OK;
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    auto* self = source(object);
    switch (id) {
        case PROP_CHUNK_SIZE:
            self->chunkSize = g_value_get_uint(value);
            break;
        case PROP_CHUNKS_PER_SECOND:
            self->chunksPerSecond = g_value_get_uint(value);
            break;
        case PROP_ERROR_AFTER:
            self->errorAfter = g_value_get_int(value);
            break;
        case PROP_ERROR_HRESULT:
            self->errorHResult = g_value_get_int(value);
            break;
        case PROP_EVENT_AFTER:
            self->eventAfter = g_value_get_int(value);
            break;
        case PROP_EVENT_CODE:
            self->eventCode = g_value_get_int(value);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
    // Pairs with the Acquire in source(), through which the streaming thread reaches these fields.
    media::Publish(self);
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    auto* self = source(object);
    switch (id) {
        case PROP_CHUNK_SIZE:
            g_value_set_uint(value, self->chunkSize);
            break;
        case PROP_CHUNKS_PER_SECOND:
            g_value_set_uint(value, self->chunksPerSecond);
            break;
        case PROP_ERROR_AFTER:
            g_value_set_int(value, self->errorAfter);
            break;
        case PROP_ERROR_HRESULT:
            g_value_set_int(value, self->errorHResult);
            break;
        case PROP_EVENT_AFTER:
            g_value_set_int(value, self->eventAfter);
            break;
        case PROP_EVENT_CODE:
            g_value_set_int(value, self->eventCode);
            break;
        case PROP_PRODUCED:
            g_value_set_uint64(value, self->produced->load());
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

// Counts what leaves the pad: a live source drops the chunk that waits for its time when told to end.
GstPadProbeReturn countPushed(GstPad*, GstPadProbeInfo* info, gpointer self) {
    // The streaming thread adds here while getProperty may read from another thread, hence the
    // atomic. The count is updated before create is called for the next chunk, which starts at
    // this position.
    source(self)->produced->fetch_add(gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info)));
    return GST_PAD_PROBE_OK;
}

// Frees our own member first; the parent's finalize comes last.
void finalize(GObject* object) {
    delete source(object)->produced;
    G_OBJECT_CLASS(tvs_test_byte_src_parent_class)->finalize(object);
}

// These defaults repeat those in the param specs of class init and must be changed together with
// them: the properties are not construct properties, so GObject does not apply the spec defaults
// itself.
void tvs_test_byte_src_init(TvsTestByteSrc* self) {
    self->chunkSize = 4096;
    self->chunksPerSecond = 50;
    self->errorAfter = -1;
    self->errorHResult = 0;
    self->eventAfter = -1;
    self->eventCode = 0;
    self->produced = new std::atomic<guint64>(0);
    // Live mode makes the base class wait for each buffer's time and produce nothing while paused.
    // The time format is needed because the timestamps are in nanoseconds.
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
    media::SetPinName(GST_BASE_SRC_PAD(self), "Output");
    // A buffer probe fires only for buffers that really go out through the pad, so chunks dropped
    // while waiting for the clock are not counted.
    gst_pad_add_probe(GST_BASE_SRC_PAD(self), GST_PAD_PROBE_TYPE_BUFFER, countPushed, self, nullptr);
    media::Publish(self);
}

void tvs_test_byte_src_class_init(TvsTestByteSrcClass* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->finalize = finalize;
    object->set_property = setProperty;
    object->get_property = getProperty;
    auto rw = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(object, PROP_CHUNK_SIZE,
                                    g_param_spec_uint("chunk-size", "", "", 1, 1 << 24, 4096, rw));
    g_object_class_install_property(object, PROP_CHUNKS_PER_SECOND,
                                    g_param_spec_uint("chunks-per-second", "", "", 1, 10000, 50, rw));
    g_object_class_install_property(object, PROP_ERROR_AFTER,
                                    g_param_spec_int("error-after", "", "", -1, G_MAXINT, -1, rw));
    g_object_class_install_property(object, PROP_ERROR_HRESULT,
                                    g_param_spec_int("error-hresult", "", "", G_MININT, G_MAXINT, 0, rw));
    g_object_class_install_property(object, PROP_EVENT_AFTER,
                                    g_param_spec_int("event-after", "", "", -1, G_MAXINT, -1, rw));
    g_object_class_install_property(object, PROP_EVENT_CODE,
                                    g_param_spec_int("event-code", "", "", 0, G_MAXINT, 0, rw));
    // Read-only: the value comes from the pad probe, and setProperty has no case for it.
    g_object_class_install_property(
        object, PROP_PRODUCED,
        g_param_spec_uint64("produced", "", "", 0, G_MAXUINT64, 0,
                            GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    gst_element_class_set_static_metadata(element, "Test byte source", "Source", "Live program-stream bytes",
                                          "tvsuite");
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    base->start = start;
    base->get_times = getTimes;
    base->query = query;
    GST_PUSH_SRC_CLASS(klass)->create = create;
}

}  // namespace

namespace testsupport {
// Rank none keeps the element out of automatic selection; it is created by name only.
gboolean RegisterTestByteSource(GstPlugin* plugin) {
    return gst_element_register(plugin, "tvstestbytesrc", GST_RANK_NONE, tvs_test_byte_src_get_type());
}
}  // namespace testsupport
