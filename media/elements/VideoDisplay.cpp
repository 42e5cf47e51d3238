/*
 * Draws raw video frames into an X11 child window through a private GStreamer pipeline that
 * converts and scales them. Open stores its handles only after the pipeline has started, so a
 * non-null pipeline_ means the other handles are valid too; Place, Show and Close do nothing
 * without it. A frame enters at Show, is scaled to the size Place last put on the capsfilter, and
 * ends in the child window. The class takes no lock, so calls from several threads must be
 * serialized by the caller.
 */
#include "VideoDisplay.h"

#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>
#include <gst/video/videooverlay.h>

#include <cstdlib>
#include <initializer_list>

#include <X11/Xlib.h>

namespace media::elements {

VideoDisplay::~VideoDisplay() {
    Close();
}

bool VideoDisplay::Open(uint64_t window, const GstCaps* caps) {
    // A second Open replaces the first; without this the old window, connection and pipeline would
    // leak. A failed Open therefore leaves the display closed.
    Close();
    const char* display = std::getenv("DISPLAY");
    if (!window || !display || !*display) return false;
    Display* x = XOpenDisplay(nullptr);
    if (!x) return false;
    GstVideoInfo info;
    // Used as the child's first size when the caps cannot be parsed as video.
    int width = 720, height = 480;
    if (gst_video_info_from_caps(&info, caps)) {
        width = GST_VIDEO_INFO_WIDTH(&info);
        height = GST_VIDEO_INFO_HEIGHT(&info);
    }
    // X creates the window unmapped, so nothing shows until Place maps it.
    const ::Window child =
        XCreateSimpleWindow(x, static_cast<::Window>(window), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, 0, BlackPixel(x, DefaultScreen(x)));
    // The sink talks to the server over its own connection, so the window must exist there before
    // its id is handed over.
    XSync(x, False);
    GstElement* pipeline = gst_pipeline_new("video display");
    GstElement* source = gst_element_factory_make("appsrc", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    GstElement* size = gst_element_factory_make("capsfilter", nullptr);
    GstElement* sink = gst_element_factory_make("ximagesink", nullptr);
    if (!pipeline || !source || !convert || !scale || !size || !sink) {
        // Factory elements start with a floating reference; sinking it first makes it ours to
        // release.
        for (GstElement* e : {pipeline, source, convert, scale, size, sink})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        XDestroyWindow(x, child);
        XCloseDisplay(x);
        return false;
    }
    // Frames come when the renderer renders them: the display draws each at once and never
    // holds more than two (a slow display drops, it does not pace the graph).
    g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "max-buffers", guint64(2), "leaky-type",
                 2 /* downstream */, "block", FALSE, nullptr);
    g_object_set(sink, "sync", FALSE, "qos", FALSE, "handle-events", FALSE, nullptr);
    // The bin takes over the five elements, so source_, size_ and sink_ are borrowed and go away
    // with pipeline_.
    gst_bin_add_many(GST_BIN(pipeline), source, convert, scale, size, sink, nullptr);
    gst_element_link_many(source, convert, scale, size, sink, nullptr);
    // Must come before the state change, or ximagesink would open a top-level window of its own.
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink), static_cast<guintptr>(child));
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        XDestroyWindow(x, child);
        XCloseDisplay(x);
        return false;
    }
    x_ = x;
    child_ = child;
    width_ = width;
    height_ = height;
    pipeline_ = pipeline;
    source_ = source;
    size_ = size;
    sink_ = sink;
    window_ = window;
    return true;
}

void VideoDisplay::Close() {
    if (!pipeline_) return;
    // Stops streaming before the window goes, so the sink does not draw into a destroyed one.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = source_ = size_ = sink_ = nullptr;
    auto* x = static_cast<Display*>(x_);
    XDestroyWindow(x, child_);
    XCloseDisplay(x);
    x_ = nullptr;
    child_ = 0;
    window_ = 0;
}

void VideoDisplay::Place(int32_t left, int32_t top, int32_t width, int32_t height, bool visible) {
    if (!pipeline_) return;
    auto* x = static_cast<Display*>(x_);
    // X refuses windows of zero size. After Open at 720x480, Place(10, 20, 0, 0, true) maps the
    // child but leaves both its size and its position alone.
    if (width > 0 && height > 0) {
        width_ = width;
        height_ = height;
        XMoveResizeWindow(x, child_, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
    if (visible)
        XMapRaised(x, child_);
    else
        XUnmapWindow(x, child_);
    XSync(x, False);
    // The sink draws the picture at the window's size.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width_, "height", G_TYPE_INT,
                                        height_, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    g_object_set(size_, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_video_overlay_expose(GST_VIDEO_OVERLAY(sink_));  // the sink reads the window's new size
}

void VideoDisplay::Show(GstBuffer* frame) {
    if (!pipeline_) return;
    // The copy has its own metadata, so clearing its timestamps leaves the renderer's buffer
    // unchanged.
    GstBuffer* copy = gst_buffer_copy(frame);
    GST_BUFFER_PTS(copy) = GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
    // The push takes ownership of the copy, so there is no unref here.
    gst_app_src_push_buffer(GST_APP_SRC(source_), copy);
}

}  // namespace media::elements
