// The channel-mode element (factory "channelmode"): an in-place audio filter around
// CChannelModeFilter. Caps are U8 or S16LE interleaved PCM of any rate and channel count, the same
// on both pads, so a format change is an ordinary renegotiation; each negotiation hands the format
// to the filter, which keeps its mode. A buffer the filter would not change passes as it is (the
// base class makes a buffer writable only when it is transformed). Pins "Input" and "Output".

#include "ChannelModeElement.h"

#include <gst/audio/gstaudiofilter.h>

#include <algorithm>
#include <span>

#include "ChannelModeObject.h"
#include "PinMetadata.h"
#include "ThreadAnnotations.h"

namespace {

using humlet::element::ChannelModeObject;

struct HumletChannelMode {
    GstAudioFilter parent;
    ChannelModeObject* core;
};
struct HumletChannelModeClass {
    GstAudioFilterClass parent_class;
};

media::Interface* channelModeInterface(GObject* object);
media::Interface* persistStreamInterface(GObject* object);
media::Interface* propertyPagesInterface(GObject* object);

G_DEFINE_TYPE_WITH_CODE(
    HumletChannelMode, humlet_channel_mode, GST_TYPE_AUDIO_FILTER,
    media::ImplementInterface(g_define_type_id, media::IChannelMode::IID, channelModeInterface);
    media::ImplementInterface(g_define_type_id, media::IPersistStream::IID, persistStreamInterface);
    media::ImplementInterface(g_define_type_id, media::ISpecifyPropertyPages::IID, propertyPagesInterface))

// Streaming threads come from a pool that hands work over through GLib's locks: each callback
// acquires what instance init published.
ChannelModeObject* core(gpointer p) {
    media::Acquire(p);
    return reinterpret_cast<HumletChannelMode*>(p)->core;
}

media::Interface* channelModeInterface(GObject* object) {
    return &core(object)->channelMode;
}
media::Interface* persistStreamInterface(GObject* object) {
    return &core(object)->persistStream;
}
media::Interface* propertyPagesInterface(GObject* object) {
    return &core(object)->propertyPages;
}

// DirectShow's 8- and 16-bit PCM.
constexpr char kCaps[] =
    "audio/x-raw, format = (string) { U8, S16LE }, layout = (string) interleaved, "
    "rate = (int) [ 1, MAX ], channels = (int) [ 1, MAX ]";

gboolean setup(GstAudioFilter* filter, const GstAudioInfo* info) {
    humlet::WaveFormat format;
    format.wFormatTag = humlet::WAVE_FORMAT_PCM;
    format.nChannels = static_cast<uint16_t>(std::min(GST_AUDIO_INFO_CHANNELS(info), 0xFFFF));
    format.nSamplesPerSec = static_cast<uint32_t>(GST_AUDIO_INFO_RATE(info));
    format.wBitsPerSample = static_cast<uint16_t>(GST_AUDIO_INFO_WIDTH(info));
    const humlet::HRESULT hr = core(filter)->filter.SetMediaType(&format);
    if (humlet::FAILED(hr)) {
        GST_WARNING_OBJECT(filter, "format refused: 0x%08x", static_cast<unsigned>(hr));
        return FALSE;
    }
    return TRUE;
}

// The mode may change between buffers: decide for each one whether it passes untouched.
void beforeTransform(GstBaseTransform* trans, GstBuffer*) {
    gst_base_transform_set_passthrough(trans, core(trans)->filter.IsPassthrough());
}

GstFlowReturn transformIp(GstBaseTransform* trans, GstBuffer* buffer) {
    ChannelModeObject* self = core(trans);
    media::Acquire(buffer);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) return GST_FLOW_ERROR;
    // The mode is read again under the filter's lock: a change since beforeTransform lands whole.
    self->filter.Transform(std::span<uint8_t>(map.data, map.size));
    gst_buffer_unmap(buffer, &map);
    return GST_FLOW_OK;
}

void finalize(GObject* object) {
    delete core(object);
    G_OBJECT_CLASS(humlet_channel_mode_parent_class)->finalize(object);
}

void humlet_channel_mode_init(HumletChannelMode* self) {
    self->core = new ChannelModeObject;
    GstBaseTransform* trans = GST_BASE_TRANSFORM(self);
    gst_base_transform_set_in_place(trans, TRUE);
    media::SetPinName(trans->sinkpad, "Input");
    media::SetPinName(trans->srcpad, "Output");
    media::Publish(self);
}

void humlet_channel_mode_class_init(HumletChannelModeClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Vantrelle Humlet", "Filter/Effect/Audio",
                                          "Hears a stereo stream as left only, right only, or one channel "
                                          "copied onto the other",
                                          "tvsuite");
    GstCaps* caps = gst_caps_from_string(kCaps);
    gst_audio_filter_class_add_pad_templates(GST_AUDIO_FILTER_CLASS(klass), caps);
    gst_caps_unref(caps);
    GST_AUDIO_FILTER_CLASS(klass)->setup = setup;
    GstBaseTransformClass* bt = GST_BASE_TRANSFORM_CLASS(klass);
    bt->before_transform = beforeTransform;
    bt->transform_ip = transformIp;
    bt->transform_ip_on_passthrough = FALSE;
}

}  // namespace

namespace humlet::element {

gboolean RegisterChannelMode(GstPlugin* plugin) {
    return gst_element_register(plugin, "channelmode", GST_RANK_NONE, humlet_channel_mode_get_type());
}

}  // namespace humlet::element
