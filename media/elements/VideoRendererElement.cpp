// The default video renderer: renders each frame at its time into the VideoRenderer record (count,
// last frame), and, where the owner window has a native window and a display exists, draws it into
// that window at the video window's rectangle. Pin "Input".

#include <gst/base/gstbasesink.h>

#include <mutex>

#include "Elements.h"
#include "MediaTypeCaps.h"
#include "PinMetadata.h"
#include "ThreadAnnotations.h"
#include "VideoDisplay.h"
#include "VideoRenderer.h"

namespace {

using media::elements::VideoDisplay;
using media::elements::VideoRenderer;

// The display side, used by the streaming thread and by state changes.
struct DisplayState {
    std::mutex mutex;
    VideoDisplay display;
    uint64_t applied = 0;  // the window record's generation last applied
};

struct TvsVideoRenderer {
    GstBaseSink parent;
    VideoRenderer* core;
    DisplayState* display;
};
struct TvsVideoRendererClass {
    GstBaseSinkClass parent_class;
};

media::Interface* windowInterface(GObject* object);
media::Interface* probeInterface(GObject* object);

G_DEFINE_TYPE_WITH_CODE(TvsVideoRenderer, tvs_video_renderer, GST_TYPE_BASE_SINK,
                        media::ImplementInterface(g_define_type_id, media::IVideoWindow::IID,
                                                  windowInterface);
                        media::ImplementInterface(g_define_type_id, media::IVideoRendererProbe::IID,
                                                  probeInterface))

// Streaming threads acquire what instance init published (they come from a pool that hands work
// over through GLib's locks).
TvsVideoRenderer* renderer(gpointer p) {
    media::Acquire(p);
    return reinterpret_cast<TvsVideoRenderer*>(p);
}

media::Interface* windowInterface(GObject* object) {
    return static_cast<media::IVideoWindow*>(renderer(object)->core);
}
media::Interface* probeInterface(GObject* object) {
    return static_cast<media::IVideoRendererProbe*>(renderer(object)->core);
}

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

gboolean setCaps(GstBaseSink* sink, GstCaps* caps) {
    media::MediaType type;
    if (!media::FromFixedCaps(caps, &type)) return FALSE;
    renderer(sink)->core->SetConnected(type);
    DisplayState* d = renderer(sink)->display;
    std::lock_guard lock(d->mutex);
    d->display.Close();  // opened again with the new format at the next frame
    d->applied = 0;
    return TRUE;
}

// Follows the window record (owner, rectangle, visibility) and draws the frame when it is visible.
void show(GstBaseSink* sink, GstBuffer* buffer) {
    auto* self = renderer(sink);
    const VideoRenderer::WindowState w = self->core->Window();
    std::lock_guard lock(self->display->mutex);
    VideoDisplay& display = self->display->display;
    if (w.generation != self->display->applied) {
        self->display->applied = w.generation;
        if (display.Window() != w.nativeWindow) {
            display.Close();
            if (w.nativeWindow) {
                GstCaps* caps = gst_pad_get_current_caps(GST_BASE_SINK_PAD(sink));
                if (caps && !display.Open(w.nativeWindow, caps))
                    GST_INFO_OBJECT(sink, "no display for window 0x%" G_GINT64_MODIFIER "x: headless",
                                    w.nativeWindow);
                if (caps) gst_caps_unref(caps);
            }
        }
        display.Place(w.left, w.top, w.width, w.height, w.visible);
    }
    if (w.visible) display.Show(buffer);
}

GstFlowReturn preroll(GstBaseSink* sink, GstBuffer* buffer) {
    media::Acquire(buffer);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_FLOW_ERROR;
    renderer(sink)->core->OnPreroll(map.data, map.size);
    gst_buffer_unmap(buffer, &map);
    show(sink, buffer);  // a paused graph shows its picture
    return GST_FLOW_OK;
}

gboolean stop(GstBaseSink* sink) {
    DisplayState* d = renderer(sink)->display;
    std::lock_guard lock(d->mutex);
    d->display.Close();
    d->applied = 0;
    return TRUE;
}

GstFlowReturn render(GstBaseSink* sink, GstBuffer* buffer) {
    VideoRenderer* core = renderer(sink)->core;
    media::Acquire(buffer);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_FLOW_ERROR;
    core->OnFrame(map.data, map.size);
    gst_buffer_unmap(buffer, &map);
    show(sink, buffer);
    return GST_FLOW_OK;
}

void finalize(GObject* object) {
    delete renderer(object)->display;
    delete renderer(object)->core;
    G_OBJECT_CLASS(tvs_video_renderer_parent_class)->finalize(object);
}

void tvs_video_renderer_init(TvsVideoRenderer* self) {
    self->core = new VideoRenderer;
    self->display = new DisplayState;
    gst_base_sink_set_sync(GST_BASE_SINK(self), TRUE);
    // Every frame reaches the record, late ones too (a loaded machine falls behind rather than
    // skipping); the display drops what it cannot draw in time on its own.
    gst_base_sink_set_qos_enabled(GST_BASE_SINK(self), FALSE);
    gst_base_sink_set_max_lateness(GST_BASE_SINK(self), -1);
    media::SetPinName(GST_BASE_SINK_PAD(self), "Input");
    media::Publish(self);
}

void tvs_video_renderer_class_init(TvsVideoRendererClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_set_static_metadata(element, "Video Renderer", "Sink/Video",
                                          "Renders video into a window record (headless)", "tvsuite");
    GST_BASE_SINK_CLASS(klass)->set_caps = setCaps;
    GST_BASE_SINK_CLASS(klass)->render = render;
    GST_BASE_SINK_CLASS(klass)->preroll = preroll;
    GST_BASE_SINK_CLASS(klass)->stop = stop;
}

}  // namespace

namespace media::elements {
gboolean RegisterVideoRenderer(GstPlugin* plugin) {
    return gst_element_register(plugin, "tvsvideorenderer", GST_RANK_NONE, tvs_video_renderer_get_type());
}
}  // namespace media::elements
