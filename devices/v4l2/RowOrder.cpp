/*
 * A GStreamer video filter that reverses the rows of BGR frames when the output caps say
 * row-order=bottom-up. transformCaps() offers both orders on the output side and drops the field
 * towards the input. Once negotiation has picked one, setInfo() turns the choice into the base
 * class's passthrough flag, and transformFrame() runs only when that flag is off. The element
 * keeps no state of its own.
 */
#include "RowOrder.h"

#include <gst/video/gstvideofilter.h>

#include <cstdint>
#include <cstring>

#include "RowOrderCaps.h"

namespace devices {
namespace {

struct TvsRowOrder {
    // Must stay first, as GObject casts the instance to its parent type.
    GstVideoFilter parent;
};
struct TvsRowOrderClass {
    GstVideoFilterClass parent_class;
};

G_DEFINE_TYPE(TvsRowOrder, tvs_row_order, GST_TYPE_VIDEO_FILTER)

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

// Whether a structure's format is certainly BGR, possibly BGR among others, or not BGR.
enum class Bgr { No, Only, Maybe };

Bgr bgrIn(const GstStructure* s) {
    const GValue* v = gst_structure_get_value(s, "format");
    // Without a format field any format is allowed, BGR included.
    if (!v) return Bgr::Maybe;
    if (G_VALUE_HOLDS_STRING(v)) return std::strcmp(g_value_get_string(v), "BGR") == 0 ? Bgr::Only : Bgr::No;
    // A list such as {YUY2, BGR} gives Maybe, because the other entries still have to be offered
    // without a row order.
    if (GST_VALUE_HOLDS_LIST(v))
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
            const GValue* e = gst_value_list_get_value(v, i);
            if (G_VALUE_HOLDS_STRING(e) && std::strcmp(g_value_get_string(e), "BGR") == 0) return Bgr::Maybe;
        }
    return Bgr::No;
}

// The row order is the only difference between the two sides: BGR leaves in either order (bottom-up
// first), so that the order always travels with the type.
GstCaps* transformCaps(GstBaseTransform*, GstPadDirection direction, GstCaps* caps, GstCaps* filter) {
    GstCaps* out = gst_caps_new_empty();
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        // A copy, since the structure belongs to the caller's caps.
        GstStructure* plain = gst_structure_copy(gst_caps_get_structure(caps, i));
        gst_structure_remove_field(plain, "row-order");
        // From the sink side the result describes the output, where BGR gains the order. From the
        // source side it describes the input, which has no such field.
        const Bgr bgr = direction == GST_PAD_SINK ? bgrIn(plain) : Bgr::No;
        if (bgr != Bgr::No) {
            GstStructure* ordered = gst_structure_copy(plain);
            // Narrowed to BGR so that a format list does not carry the row order over to its other
            // formats.
            gst_structure_set(ordered, "format", G_TYPE_STRING, "BGR", nullptr);
            SetEitherRowOrder(ordered);
            out = gst_caps_merge_structure(out, ordered);
        }
        // For BGR alone the ordered structure replaces the plain one, which must be freed because
        // no merge takes it over. Otherwise the plain one follows for the remaining formats.
        if (bgr == Bgr::Only)
            gst_structure_free(plain);
        else
            out = gst_caps_merge_structure(out, plain);
    }
    if (filter) {
        // The filter comes first so that its order of preference decides.
        GstCaps* narrowed = gst_caps_intersect_full(filter, out, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(out);
        out = narrowed;
    }
    return out;
}

gboolean setInfo(GstVideoFilter* filter, GstCaps*, GstVideoInfo* in, GstCaps* outcaps, GstVideoInfo*) {
    const GstStructure* s = gst_caps_get_structure(outcaps, 0);
    const char* order = gst_structure_get_string(s, "row-order");
    const bool flip =
        GST_VIDEO_INFO_FORMAT(in) == GST_VIDEO_FORMAT_BGR && order && std::strcmp(order, "bottom-up") == 0;
    // Set both ways at each negotiation, or a change from bottom-up back to top-down would keep on
    // flipping. Output caps without a row order pass through.
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(filter), !flip);
    return TRUE;
}

GstFlowReturn transformFrame(GstVideoFilter*, GstVideoFrame* in, GstVideoFrame* out) {
    const int height = GST_VIDEO_FRAME_HEIGHT(in);
    // The two buffers can pad their rows differently, so each side steps by its own stride.
    const int inStride = GST_VIDEO_FRAME_PLANE_STRIDE(in, 0),
              outStride = GST_VIDEO_FRAME_PLANE_STRIDE(out, 0);
    // Three bytes a pixel holds because setInfo() lets only BGR get here. Padding is not copied: a
    // width of 353 gives 1059 bytes even if the stride is 1060.
    const size_t row = static_cast<size_t>(GST_VIDEO_FRAME_WIDTH(in)) * 3;
    auto* from = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(in, 0));
    auto* to = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(out, 0));
    // With 480 rows, row 0 goes to row 479 and row 479 to row 0.
    for (int y = 0; y < height; ++y)
        std::memcpy(to + static_cast<size_t>(height - 1 - y) * outStride,
                    from + static_cast<size_t>(y) * inStride, row);
    return GST_FLOW_OK;
}

void tvs_row_order_init(TvsRowOrder*) {}

void tvs_row_order_class_init(TvsRowOrderClass* klass) {
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    gst_element_class_set_static_metadata(element, "Row order", "Filter/Converter/Video",
                                          "Bottom-up RGB24 rows where they are asked for", "tvsuite");
    GST_BASE_TRANSFORM_CLASS(klass)->transform_caps = transformCaps;
    GST_VIDEO_FILTER_CLASS(klass)->set_info = setInfo;
    // Only the variant with separate input and output frames is set; in place, the first copied
    // row would overwrite the last one before it was read.
    GST_VIDEO_FILTER_CLASS(klass)->transform_frame = transformFrame;
}

}  // namespace

GstElement* MakeRowOrderElement() {
    // The reference is floating, so the bin the element is added to takes ownership.
    return GST_ELEMENT(g_object_new(tvs_row_order_get_type(), nullptr));
}

}  // namespace devices
