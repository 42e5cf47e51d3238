// tvstestvideosrc: a live 29.97 Hz video source that copies a prepared picture into each frame,
// stamped with its frame number. YUY2, or RGB24 in the row order its type names (bottom-up rows
// first for a positive height): the top rows are red, the bottom rows blue. Pin "Capture",
// category capture.

#include <gst/base/gstpushsrc.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "MediaType.h"
#include "PinMetadata.h"
#include "TestElements.h"
#include "ThreadAnnotations.h"

namespace {

// As GObject runs no C++ constructors on this zeroed struct, the vector and the atomic are held by
// pointer, created in instance init and deleted in finalize.
struct TvsTestVideoSrc {
    GstPushSrc parent;
    std::vector<uint8_t>* picture;
    std::atomic<GstClockTime>* frameDuration;  // set by negotiation, read by latency queries
    // The number of the next frame, counted from start. It gives the stamp in the picture, the
    // timestamp and the buffer offset.
    guint64 frame;
};
struct TvsTestVideoSrcClass {
    GstPushSrcClass parent_class;
};

G_DEFINE_TYPE(TvsTestVideoSrc, tvs_test_video_src, GST_TYPE_PUSH_SRC)

TvsTestVideoSrc* source(gpointer p) {
    media::Acquire(p);  // published by instance init, used on pooled streaming threads
    return reinterpret_cast<TvsTestVideoSrc*>(p);
}

GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-raw, format=(string)YUY2, width=(int)[16, 1920], height=(int)[16, 1088], "
                    "framerate=(fraction)[1/1, 300/1]; "
                    "video/x-raw, format=(string)BGR, row-order=(string){bottom-up, top-down}, "
                    "width=(int)[16, 1920], height=(int)[16, 1088], framerate=(fraction)[1/1, 300/1]"));

// Picks the preferred values before the parent fixates whatever is still open, since default
// fixation would take the low end of each range, here 16x16 at 1 fps. A peer that allows it gets
// 720x480 at 30000/1001, bottom-up for BGR.
GstCaps* fixate(GstBaseSrc* src, GstCaps* caps) {
    caps = gst_caps_make_writable(caps);
    caps = gst_caps_truncate(caps);
    GstStructure* s = gst_caps_get_structure(caps, 0);
    gst_structure_fixate_field_nearest_int(s, "width", 720);
    gst_structure_fixate_field_nearest_int(s, "height", 480);
    gst_structure_fixate_field_nearest_fraction(s, "framerate", 30000, 1001);
    if (gst_structure_has_field(s, "row-order"))
        gst_structure_fixate_field_string(s, "row-order", "bottom-up");
    return GST_BASE_SRC_CLASS(tvs_test_video_src_parent_class)->fixate(src, caps);
}

// Builds the whole picture once per negotiation, so that fill only has to copy it.
gboolean setCaps(GstBaseSrc* src, GstCaps* caps) {
    auto* self = source(src);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    int width = 0, height = 0, num = 0, den = 1;
    gst_structure_get_int(s, "width", &width);
    gst_structure_get_int(s, "height", &height);
    gst_structure_get_fraction(s, "framerate", &num, &den);
    // The frame rate's numerator is the divisor of the duration below, so zero has to be refused
    // here.
    if (width <= 0 || height <= 0 || num <= 0) return FALSE;
    // Rounded down to whole nanoseconds: 30000/1001 gives 33366666.
    self->frameDuration->store(
        gst_util_uint64_scale(GST_SECOND, static_cast<guint64>(den), static_cast<guint64>(num)));
    const char* format = gst_structure_get_string(s, "format");
    auto& pic = *self->picture;
    if (format && std::strcmp(format, "BGR") == 0) {
        const char* order = gst_structure_get_string(s, "row-order");
        const bool bottomUp = order && std::strcmp(order, "bottom-up") == 0;
        // Rows are padded to a multiple of four bytes: a width of 17 needs 51 bytes and takes 52,
        // while 720 needs exactly 2160.
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
        // Assign rather than resize clears what an earlier negotiation left, and the row padding
        // with it.
        pic.assign(stride * static_cast<size_t>(height), 0);
        for (int y = 0; y < height; ++y) {
            const int line = bottomUp ? height - 1 - y : y;  // picture row y lies at buffer line `line`
            // An odd height gives the extra row to the blue half: of 5 rows, 2 are red and 3 blue.
            const bool top = y < height / 2;
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &pic[static_cast<size_t>(line) * stride + static_cast<size_t>(x) * 3];
                p[0] = top ? 0 : 255;  // blue
                p[1] = 0;
                p[2] = top ? 255 : 0;  // red
            }
        }
    } else {
        // YUY2 stores two pixels in four bytes, Y U Y V. Chroma 128 is neutral, so the picture is
        // a grey ramp that rises by one per pixel pair. It runs on across rows: 720 pixels are 360
        // pairs, so the second row starts at 360 % 256 = 104.
        pic.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
        for (size_t i = 0; i < pic.size(); i += 4) {
            const auto x = static_cast<uint8_t>((i / 4) % 256);
            pic[i] = x;
            pic[i + 1] = 128;
            pic[i + 2] = x;
            pic[i + 3] = 128;
        }
    }
    // The base class allocates buffers of this size for fill, so it must follow each change of the
    // picture: 720x480 takes 691200 bytes in YUY2 and 1036800 in BGR.
    gst_base_src_set_blocksize(src, static_cast<guint>(pic.size()));
    return TRUE;
}

gboolean start(GstBaseSrc* src) {
    source(src)->frame = 0;
    return TRUE;
}

void getTimes(GstBaseSrc* src, GstBuffer* buffer, GstClockTime* start, GstClockTime* end) {
    *start = GST_CLOCK_TIME_NONE;
    *end = GST_CLOCK_TIME_NONE;
    // With no start time the base class does not wait. A live source with valid timestamps returns
    // the frame's time, which holds each frame back until it is due.
    if (gst_base_src_is_live(src) && GST_BUFFER_PTS_IS_VALID(buffer)) {
        *start = GST_BUFFER_PTS(buffer);
        *end = *start + GST_BUFFER_DURATION(buffer);
    }
}

gboolean query(GstBaseSrc* src, GstQuery* q) {
    if (GST_QUERY_TYPE(q) == GST_QUERY_LATENCY) {
        // A frame's duration is the minimum latency, with no upper limit.
        gst_query_set_latency(q, TRUE, source(src)->frameDuration->load(), GST_CLOCK_TIME_NONE);
        return TRUE;
    }
    return GST_BASE_SRC_CLASS(tvs_test_video_src_parent_class)->query(src, q);
}

GstFlowReturn fill(GstPushSrc* src, GstBuffer* buffer) {
    auto* self = source(src);
    auto& pic = *self->picture;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return GST_FLOW_ERROR;
    // The copy is limited by the smaller of buffer and picture, and the buffer is then cut to what
    // was written, so no unset bytes go downstream.
    const size_t n = std::min(map.size, pic.size());
    std::memcpy(map.data, pic.data(), n);
    const guint64 frame = self->frame;
    // Overwrites the first eight bytes of the buffer in native byte order. In YUY2 those are the
    // first four pixels; in bottom-up BGR they belong to the lowest picture row.
    if (n >= sizeof frame) std::memcpy(map.data, &frame, sizeof frame);  // the frame number, first
    gst_buffer_unmap(buffer, &map);
    gst_buffer_set_size(buffer, n);
    const GstClockTime duration = self->frameDuration->load();
    // Multiplying the rounded duration makes each frame start exactly where the one before ends:
    // frame 2 is at 66733332 ns.
    GST_BUFFER_PTS(buffer) = frame * duration;
    GST_BUFFER_DURATION(buffer) = duration;
    GST_BUFFER_OFFSET(buffer) = frame;
    GST_BUFFER_OFFSET_END(buffer) = frame + 1;
    // Advances for each frame made, so a frame dropped later shows as a gap in the numbers.
    ++self->frame;
    media::Publish(buffer);  // handed to other threads through GLib's locks
    return GST_FLOW_OK;
}

void finalize(GObject* object) {
    delete source(object)->picture;
    delete source(object)->frameDuration;
    G_OBJECT_CLASS(tvs_test_video_src_parent_class)->finalize(object);
}

void tvs_test_video_src_init(TvsTestVideoSrc* self) {
    self->picture = new std::vector<uint8_t>;
    // Starts at the 29.97 Hz duration so that a latency query before negotiation already gets a
    // usable answer.
    self->frameDuration = new std::atomic<GstClockTime>(gst_util_uint64_scale(GST_SECOND, 1001, 30000));
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
    GstPad* pad = GST_BASE_SRC_PAD(self);
    media::SetPinName(pad, "Capture");
    media::SetPinCategory(pad, media::PIN_CATEGORY_CAPTURE);
    media::Publish(self);
}

void tvs_test_video_src_class_init(TvsTestVideoSrcClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    gst_element_class_set_static_metadata(element, "Test video capture", "Source/Video",
                                          "Live video copying a prepared picture", "tvsuite");
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    base->fixate = fixate;
    base->set_caps = setCaps;
    base->start = start;
    base->get_times = getTimes;
    base->query = query;
    // With fill set instead of create, the base class allocates the buffer and passes it in.
    GST_PUSH_SRC_CLASS(klass)->fill = fill;
}

}  // namespace

namespace testsupport {
// Rank none: created by name only, not picked automatically.
gboolean RegisterTestVideoSource(GstPlugin* plugin) {
    return gst_element_register(plugin, "tvstestvideosrc", GST_RANK_NONE, tvs_test_video_src_get_type());
}
}  // namespace testsupport
