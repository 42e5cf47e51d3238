// Smart Tee: one input split into "Capture" and "Preview", a queue per branch. The preview queue
// is leaky and short, so a slow preview drops frames instead of pacing the recording.

#include "Elements.h"

namespace {

struct TvsSmartTee {
    GstBin parent;
};
struct TvsSmartTeeClass {
    GstBinClass parent_class;
};

G_DEFINE_TYPE(TvsSmartTee, tvs_smart_tee, GST_TYPE_BIN)

constexpr guint64 kCaptureQueueTime = 2 * GST_SECOND;

// Exposes an inner element's pad on the bin under the given name. The inner pad must already
// exist, as the tee's sink and the queues' src pads do.
void addGhost(GstElement* self, GstElement* inner, const char* innerPad, const char* name) {
    GstPad* target = gst_element_get_static_pad(inner, innerPad);
    gst_element_add_pad(self, gst_ghost_pad_new(name, target));
    gst_object_unref(target);
}

void tvs_smart_tee_init(TvsSmartTee* self) {
    GstBin* bin = GST_BIN(self);
    GstElement* tee = gst_element_factory_make("tee", "split");
    GstElement* capture = gst_element_factory_make("queue", "capture queue");
    GstElement* preview = gst_element_factory_make("queue", "preview queue");
    // Keeps the tee reporting success when neither branch is connected, where it would otherwise
    // return a not-linked error upstream.
    g_object_set(tee, "allow-not-linked", TRUE, nullptr);
    // Zero switches a limit off, so only the 2 seconds count. This queue does not leak: when full
    // it blocks the tee, and with it the input, rather than lose a frame.
    g_object_set(capture, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time", kCaptureQueueTime,
                 nullptr);
    // Only the count applies here: with frames 1 and 2 waiting, the arrival of frame 3 discards
    // frame 1.
    g_object_set(preview, "leaky", 2 /* downstream: drop the oldest */, "max-size-buffers", 2u,
                 "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    gst_bin_add_many(bin, tee, capture, preview, nullptr);
    // Linking requests a new src pad from the tee for each branch. The elements must share a
    // parent first, hence the bin is filled before this.
    gst_element_link(tee, capture);
    gst_element_link(tee, preview);
    addGhost(GST_ELEMENT(self), tee, "sink", "Input");
    addGhost(GST_ELEMENT(self), capture, "src", "Capture");
    addGhost(GST_ELEMENT(self), preview, "src", "Preview");
}

void tvs_smart_tee_class_init(TvsSmartTeeClass* klass) {
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Smart Tee", "Generic",
                                          "Splits a capture stream into a capture and a preview branch",
                                          "tvsuite");
}

}  // namespace

namespace media::elements {
gboolean RegisterSmartTee(GstPlugin* plugin) {
    return gst_element_register(plugin, "tvssmarttee", GST_RANK_NONE, tvs_smart_tee_get_type());
}
}  // namespace media::elements
