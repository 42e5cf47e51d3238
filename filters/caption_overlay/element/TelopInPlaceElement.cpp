// The caption overlay element (factory "telopinplace"): a video filter around CTelopInPlaceFilter
// for YUY2 and BGR frames of any size. The output has the input's format and size with square
// pixels. Each negotiation hands the format to the filter (input and transform checks, which set
// the geometry); the filter draws into each frame in place. A frame that gets no captions passes as
// it is; one that does is made writable first, so a buffer another branch shares (behind a tee) is
// copied and the captions never reach that branch. Pins "Input" and "Output".

#include "TelopInPlaceElement.h"

#include <gst/video/gstvideofilter.h>

#include <atomic>
#include <cstring>
#include <optional>

#include "CTelopInPlaceFilter.h"
#include "PinMetadata.h"
#include "TelopChColorSetting.h"
#include "TelopInterface.h"
#include "ThreadAnnotations.h"

namespace {

using scrivlet::CTelopInPlaceFilter;

struct TelopObject {
    TelopObject() : filter(CTelopInPlaceFilter::Dependencies{nullptr, scrivlet::readTelopChColor, {}}) {}
    CTelopInPlaceFilter filter;
    scrivlet::element::TelopInterface telop{filter};
    // The negotiated BGR frames are bottom-up (DirectShow's positive-height RGB24).
    std::atomic<bool> bottomUp{false};
};

struct ScrivletTelopInPlace {
    GstVideoFilter parent;
    TelopObject* core;
};
struct ScrivletTelopInPlaceClass {
    GstVideoFilterClass parent_class;
};

media::Interface* telopInterface(GObject* object);

G_DEFINE_TYPE_WITH_CODE(ScrivletTelopInPlace, scrivlet_telop_in_place, GST_TYPE_VIDEO_FILTER,
                        media::ImplementInterface(g_define_type_id, media::ITelopInPlace::IID,
                                                  telopInterface))

// Streaming threads come from a pool that hands work over through GLib's locks: each callback
// acquires what instance init published.
TelopObject* core(gpointer p) {
    media::Acquire(p);
    return reinterpret_cast<ScrivletTelopInPlace*>(p)->core;
}

media::Interface* telopInterface(GObject* object) {
    return &core(object)->telop;
}

constexpr char kCaps[] =
    "video/x-raw, format = (string) { YUY2, BGR }, width = (int) [ 1, MAX ], "
    "height = (int) [ 1, MAX ], framerate = (fraction) [ 0/1, MAX ]";

constexpr char kPixelAspect[] = "pixel-aspect-ratio";

// Output caps are the input caps with square pixels; any input aspect gives them.
GstCaps* transformCaps(GstBaseTransform*, GstPadDirection direction, GstCaps* caps, GstCaps* filter) {
    GstCaps* result = gst_caps_copy(caps);
    for (guint i = 0; i < gst_caps_get_size(result); ++i) {
        GstStructure* s = gst_caps_get_structure(result, i);
        if (direction == GST_PAD_SINK)
            gst_structure_set(s, kPixelAspect, GST_TYPE_FRACTION, 1, 1, nullptr);
        else
            gst_structure_remove_field(s, kPixelAspect);
    }
    if (filter) {
        GstCaps* narrowed = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = narrowed;
    }
    return result;
}

std::optional<scrivlet::VideoFormat> formatOf(const GstVideoInfo* info) {
    scrivlet::VideoFormat f;
    switch (GST_VIDEO_INFO_FORMAT(info)) {
        case GST_VIDEO_FORMAT_YUY2:
            f.format = scrivlet::PixelFormat::Yuy2;
            break;
        case GST_VIDEO_FORMAT_BGR:
            f.format = scrivlet::PixelFormat::Bgr24;
            break;
        default:
            return std::nullopt;
    }
    f.width = static_cast<uint32_t>(GST_VIDEO_INFO_WIDTH(info));
    f.height = static_cast<uint32_t>(GST_VIDEO_INFO_HEIGHT(info));
    return f;
}

bool bottomUp(GstCaps* caps) {
    const char* order = gst_structure_get_string(gst_caps_get_structure(caps, 0), "row-order");
    return order && std::strcmp(order, "bottom-up") == 0;
}

// Once per negotiation: the filter takes the format (and with it margins, half height, label top
// and title offset) and checks that the output is the input.
gboolean setInfo(GstVideoFilter* filter, GstCaps* incaps, GstVideoInfo* in, GstCaps* outcaps,
                 GstVideoInfo* out) {
    TelopObject* self = core(filter);
    const auto input = formatOf(in), output = formatOf(out);
    if (!input || !output || media::FAILED(self->filter.CheckInputType(*input)) ||
        media::FAILED(self->filter.CheckTransform(*input, *output)) ||
        bottomUp(incaps) != bottomUp(outcaps)) {
        GST_WARNING_OBJECT(filter, "refused %" GST_PTR_FORMAT " to %" GST_PTR_FORMAT, incaps, outcaps);
        return FALSE;
    }
    self->bottomUp = bottomUp(incaps);
    return TRUE;
}

gboolean start(GstBaseTransform* trans) {
    TelopObject* self = core(trans);
    if (media::FAILED(self->filter.StartStreaming())) {
        const std::string why = self->filter.StartError();
        GST_ELEMENT_ERROR_WITH_DETAILS(trans, RESOURCE, NOT_FOUND, ("%s", why.c_str()), (nullptr),
                                       ("hresult", G_TYPE_INT, static_cast<gint>(media::E_FAIL), nullptr));
        return FALSE;
    }
    return TRUE;
}

// Captions may be switched on and off between frames: decide for each frame whether it passes
// untouched (and is then never made writable).
void beforeTransform(GstBaseTransform* trans, GstBuffer*) {
    gst_base_transform_set_passthrough(trans, !core(trans)->filter.HasCaptions());
}

GstFlowReturn transformFrameIp(GstVideoFilter* filter, GstVideoFrame* frame) {
    TelopObject* self = core(filter);
    media::Acquire(frame->buffer);
    scrivlet::VideoFrame v;
    v.format = GST_VIDEO_FRAME_FORMAT(frame) == GST_VIDEO_FORMAT_YUY2 ? scrivlet::PixelFormat::Yuy2
                                                                      : scrivlet::PixelFormat::Bgr24;
    v.width = static_cast<uint32_t>(GST_VIDEO_FRAME_WIDTH(frame));
    v.height = static_cast<uint32_t>(GST_VIDEO_FRAME_HEIGHT(frame));
    v.stride = static_cast<uint32_t>(GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0));
    v.data = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0));
    v.bottomUp = self->bottomUp;
    self->filter.Transform(v);
    return GST_FLOW_OK;
}

void finalize(GObject* object) {
    delete core(object);
    G_OBJECT_CLASS(scrivlet_telop_in_place_parent_class)->finalize(object);
}

void scrivlet_telop_in_place_init(ScrivletTelopInPlace* self) {
    self->core = new TelopObject;
    GstBaseTransform* trans = GST_BASE_TRANSFORM(self);
    gst_base_transform_set_in_place(trans, TRUE);
    media::SetPinName(trans->sinkpad, "Input");
    media::SetPinName(trans->srcpad, "Output");
    media::Publish(self);
}

void scrivlet_telop_in_place_class_init(ScrivletTelopInPlaceClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Vantrelle Telop In Place", "Filter/Effect/Video",
                                          "Draws the channel label and the programme title into each frame",
                                          "tvsuite");
    GstCaps* caps = gst_caps_from_string(kCaps);
    gst_element_class_add_pad_template(element,
                                       gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
    gst_element_class_add_pad_template(element,
                                       gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);
    GstBaseTransformClass* bt = GST_BASE_TRANSFORM_CLASS(klass);
    bt->transform_caps = transformCaps;
    bt->start = start;
    bt->before_transform = beforeTransform;
    bt->transform_ip_on_passthrough = FALSE;
    GstVideoFilterClass* vf = GST_VIDEO_FILTER_CLASS(klass);
    vf->set_info = setInfo;
    vf->transform_frame_ip = transformFrameIp;
}

}  // namespace

namespace scrivlet::element {

gboolean RegisterTelopInPlace(GstPlugin* plugin) {
    return gst_element_register(plugin, "telopinplace", GST_RANK_NONE, scrivlet_telop_in_place_get_type());
}

}  // namespace scrivlet::element
