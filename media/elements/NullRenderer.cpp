// Null renderer: takes any sample at its time and drops it. Pin "In".

#include <gst/base/gstbasesink.h>

#include "Elements.h"
#include "PinMetadata.h"

namespace {

struct TvsNullRenderer {
    GstBaseSink parent;
};
struct TvsNullRendererClass {
    GstBaseSinkClass parent_class;
};

G_DEFINE_TYPE(TvsNullRenderer, tvs_null_renderer, GST_TYPE_BASE_SINK)

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

// The base class keeps ownership of the buffer, so dropping it takes no unref here.
GstFlowReturn render(GstBaseSink*, GstBuffer*) {
    return GST_FLOW_OK;
}

void tvs_null_renderer_init(TvsNullRenderer* self) {
    // With sync on, the base sink waits for a buffer's running time before calling render. Without
    // it the stream would drain as fast as it arrives.
    gst_base_sink_set_sync(GST_BASE_SINK(self), TRUE);
    media::SetPinName(GST_BASE_SINK_PAD(self), "In");
}

void tvs_null_renderer_class_init(TvsNullRendererClass* klass) {
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    // The base class looks up its pad template by the name "sink" when it creates an instance, so
    // the template must be in place by then.
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_set_static_metadata(element, "Null Renderer", "Sink", "Drops every sample at its time",
                                          "tvsuite");
    GST_BASE_SINK_CLASS(klass)->render = render;
}

}  // namespace

namespace media::elements {
gboolean RegisterNullRenderer(GstPlugin* plugin) {
    return gst_element_register(plugin, "tvsnullrenderer", GST_RANK_NONE, tvs_null_renderer_get_type());
}
}  // namespace media::elements
