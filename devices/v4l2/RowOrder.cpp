#include "RowOrder.h"

#include <gst/video/gstvideofilter.h>

#include <cstdint>
#include <cstring>

namespace devices {
namespace {

struct TvsRowOrder {
    GstVideoFilter parent;
    gboolean flip;
};
struct TvsRowOrderClass {
    GstVideoFilterClass parent_class;
};

G_DEFINE_TYPE(TvsRowOrder, tvs_row_order, GST_TYPE_VIDEO_FILTER)

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

// The row order is the only difference between the two sides.
GstCaps* transformCaps(GstBaseTransform*, GstPadDirection, GstCaps* caps, GstCaps* filter) {
    GstCaps* out = gst_caps_copy(caps);
    for (guint i = 0; i < gst_caps_get_size(out); ++i)
        gst_structure_remove_field(gst_caps_get_structure(out, i), "row-order");
    if (filter) {
        GstCaps* narrowed = gst_caps_intersect_full(filter, out, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(out);
        out = narrowed;
    }
    return out;
}

gboolean setInfo(GstVideoFilter* filter, GstCaps*, GstVideoInfo* in, GstCaps* outcaps, GstVideoInfo*) {
    const GstStructure* s = gst_caps_get_structure(outcaps, 0);
    const char* order = gst_structure_get_string(s, "row-order");
    auto* self = reinterpret_cast<TvsRowOrder*>(filter);
    self->flip = GST_VIDEO_INFO_FORMAT(in) == GST_VIDEO_FORMAT_BGR && order && std::strcmp(order, "bottom-up") == 0;
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(filter), !self->flip);
    return TRUE;
}

GstFlowReturn transformFrame(GstVideoFilter*, GstVideoFrame* in, GstVideoFrame* out) {
    const int height = GST_VIDEO_FRAME_HEIGHT(in);
    const int inStride = GST_VIDEO_FRAME_PLANE_STRIDE(in, 0), outStride = GST_VIDEO_FRAME_PLANE_STRIDE(out, 0);
    const size_t row = static_cast<size_t>(GST_VIDEO_FRAME_WIDTH(in)) * 3;
    auto* from = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(in, 0));
    auto* to = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(out, 0));
    for (int y = 0; y < height; ++y)
        std::memcpy(to + static_cast<size_t>(height - 1 - y) * outStride, from + static_cast<size_t>(y) * inStride, row);
    return GST_FLOW_OK;
}

void tvs_row_order_init(TvsRowOrder* self) {
    self->flip = FALSE;
}

void tvs_row_order_class_init(TvsRowOrderClass* klass) {
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    gst_element_class_set_static_metadata(element, "Row order", "Filter/Converter/Video",
                                          "Bottom-up RGB24 rows where they are asked for", "tvsuite");
    GST_BASE_TRANSFORM_CLASS(klass)->transform_caps = transformCaps;
    GST_VIDEO_FILTER_CLASS(klass)->set_info = setInfo;
    GST_VIDEO_FILTER_CLASS(klass)->transform_frame = transformFrame;
}

}  // namespace

GstElement* MakeRowOrderElement() {
    return GST_ELEMENT(g_object_new(tvs_row_order_get_type(), nullptr));
}

}  // namespace devices
