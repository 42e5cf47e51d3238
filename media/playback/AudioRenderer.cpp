// The audio renderer: 16-bit PCM through a meter (volume, balance, level, frequency, WAV copy) to
// the sound device the host names ("device": an ALSA device through GStreamer), or, with none, to a
// null sink paced by the clock as a sound card would be. Pin "Input".

#include <gst/audio/audio.h>
#include <gst/base/gstbasetransform.h>

#include <initializer_list>
#include <string>

#include "AudioMeter.h"
#include "PinMetadata.h"
#include "PlaybackElements.h"
#include "ThreadAnnotations.h"

namespace {

using media::playback::AudioMeter;

// The meter, inside the renderer's bin.
struct TvsAudioMeter {
    // GObject casts the instance to its parent type by address, so the parent has to stay the
    // first member.
    GstBaseTransform parent;
    // Null from g_object_new until the renderer's init sets it; it has to be set before the first
    // caps or buffer arrive, since the callbacks use it without a check.
    AudioMeter* core;  // owned by the renderer
};
struct TvsAudioMeterClass {
    GstBaseTransformClass parent_class;
};
// Also defines tvs_audio_meter_parent_class, which meterEvent needs to reach the base handler.
G_DEFINE_TYPE(TvsAudioMeter, tvs_audio_meter, GST_TYPE_BASE_TRANSFORM)

TvsAudioMeter* meter(gpointer p) {
    media::Acquire(p);
    return reinterpret_cast<TvsAudioMeter*>(p);
}

// The format is pinned to interleaved 16-bit samples, which is what lets meterTransform hand the
// bytes to the core as int16_t. Rate and channel count stay open and reach the core through
// meterSetCaps.
GstStaticPadTemplate pcmSink = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw, format=S16LE, layout=interleaved"));
GstStaticPadTemplate pcmSrc = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw, format=S16LE, layout=interleaved"));

// Runs when a format is agreed, ahead of the buffers in that format. The output caps are ignored
// because an in-place transform keeps the input's. FALSE refuses the format.
gboolean meterSetCaps(GstBaseTransform* t, GstCaps* in, GstCaps*) {
    GstAudioInfo info;
    if (!gst_audio_info_from_caps(&info, in)) return FALSE;
    meter(t)->core->Start(GST_AUDIO_INFO_RATE(&info), GST_AUDIO_INFO_CHANNELS(&info));
    return TRUE;
}

// The core changes the samples inside the buffer, so the volume and balance set there are what the
// output plays. A buffer whose format is not known passes through unchanged and unmeasured.
GstFlowReturn meterTransform(GstBaseTransform* t, GstBuffer* buffer) {
    AudioMeter* core = meter(t)->core;
    media::Acquire(buffer);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) return GST_FLOW_ERROR;
    // Returns a reference of our own, or null when no caps are set yet; it can be dropped as soon
    // as the info is filled in.
    GstCaps* caps = gst_pad_get_current_caps(GST_BASE_TRANSFORM_SINK_PAD(t));
    GstAudioInfo info;
    const bool ok = caps && gst_audio_info_from_caps(&info, caps);
    if (caps) gst_caps_unref(caps);
    // A frame is one sample for each channel: 4096 bytes of stereo at 4 bytes a frame make 1024
    // frames. The check keeps the division from a zero frame size.
    if (ok && GST_AUDIO_INFO_BPF(&info) > 0)
        core->Process(reinterpret_cast<int16_t*>(map.data),
                      map.size / static_cast<size_t>(GST_AUDIO_INFO_BPF(&info)));
    gst_buffer_unmap(buffer, &map);
    return GST_FLOW_OK;
}

// The end of stream is serialized behind the buffers, so the WAV copy is closed after the last
// sample. The base handler then takes the event and passes it on; without that call the sink would
// never see the end.
gboolean meterEvent(GstBaseTransform* t, GstEvent* e) {
    if (GST_EVENT_TYPE(e) == GST_EVENT_EOS) meter(t)->core->EndOfStream();
    return GST_BASE_TRANSFORM_CLASS(tvs_audio_meter_parent_class)->sink_event(t, e);
}

gboolean meterStart(GstBaseTransform* t) {
    meter(t)->core->ResetCount();
    return TRUE;
}

// Closes the WAV copy of a run that is stopped before its end. After a normal end this is the
// second EndOfStream of the run.
gboolean meterStop(GstBaseTransform* t) {
    meter(t)->core->EndOfStream();
    return TRUE;
}

// In-place mode makes the base class call transform_ip on a writable buffer instead of asking for
// a separate output buffer.
void tvs_audio_meter_init(TvsAudioMeter* self) {
    gst_base_transform_set_in_place(GST_BASE_TRANSFORM(self), TRUE);
    media::Publish(self);
}

void tvs_audio_meter_class_init(TvsAudioMeterClass* klass) {
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &pcmSink);
    gst_element_class_add_static_pad_template(element, &pcmSrc);
    gst_element_class_set_static_metadata(element, "Audio meter", "Filter/Analyzer/Audio",
                                          "Applies volume and balance and measures what is played",
                                          "tvsuite");
    GstBaseTransformClass* b = GST_BASE_TRANSFORM_CLASS(klass);
    b->set_caps = meterSetCaps;
    b->transform_ip = meterTransform;
    b->sink_event = meterEvent;
    b->start = meterStart;
    b->stop = meterStop;
}

// The renderer.
enum { PROP_0, PROP_DEVICE };

struct TvsAudioRenderer {
    GstBin parent;
    // Created in init and deleted in finalize; interface pointers obtained from the renderer point
    // into it, so they are good only while the renderer lives.
    AudioMeter* core;
    // Not a reference of its own: the bin holds the child.
    GstElement* meter;
    GstElement* output;  // the sink and what it needs before it
    // A pointer, because GObject hands out zeroed memory and runs no C++ constructors for the
    // fields.
    std::string* device;
};
struct TvsAudioRendererClass {
    GstBinClass parent_class;
};

// Declared ahead because the type definition below names them before their bodies.
media::Interface* basicAudioInterface(GObject* object);
media::Interface* probeInterface(GObject* object);

G_DEFINE_TYPE_WITH_CODE(TvsAudioRenderer, tvs_audio_renderer, GST_TYPE_BIN,
                        media::ImplementInterface(g_define_type_id, media::IBasicAudio::IID,
                                                  basicAudioInterface);
                        media::ImplementInterface(g_define_type_id, media::IAudioRendererProbe::IID,
                                                  probeInterface))

TvsAudioRenderer* renderer(gpointer p) {
    media::Acquire(p);
    return reinterpret_cast<TvsAudioRenderer*>(p);
}

// The core has two interface bases, and the cast picks the one whose address is handed out. The
// same holds for the probe below.
media::Interface* basicAudioInterface(GObject* object) {
    return static_cast<media::IBasicAudio*>(renderer(object)->core);
}
media::Interface* probeInterface(GObject* object) {
    return static_cast<media::IAudioRendererProbe*>(renderer(object)->core);
}

// The null sink renders at each buffer's time, as a sound card consumes samples.
void buildOutput(TvsAudioRenderer* self) {
    // An element has to be in the NULL state before its last reference goes, and removing it from
    // the bin drops the bin's reference. Removal also unlinks it from the meter.
    if (self->output) {
        gst_element_set_state(self->output, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(self), self->output);
    }
    GstElement* out;
    if (self->device->empty()) {
        out = gst_element_factory_make("fakesink", "null output");
        // Without sync a fakesink swallows buffers as fast as they come, and playback would race
        // through the file. Not keeping the last sample lets the buffer go at once.
        g_object_set(out, "sync", TRUE, "enable-last-sample", FALSE, nullptr);
    } else {
        // The device name is the host's setting: it goes into the sink's property as it is, never
        // into a pipeline description.
        out = gst_bin_new("sound device");
        // The converter and resampler adapt the 16-bit input to a format and rate the device
        // accepts.
        GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
        GstElement* resample = gst_element_factory_make("audioresample", nullptr);
        GstElement* alsa = gst_element_factory_make("alsasink", nullptr);
        // All three are needed, since a partial chain cannot play.
        if (convert && resample && alsa) {
            g_object_set(alsa, "device", self->device->c_str(), nullptr);
            gst_bin_add_many(GST_BIN(out), convert, resample, alsa, nullptr);
            gst_element_link_many(convert, resample, alsa, nullptr);
            GstPad* in = gst_element_get_static_pad(convert, "sink");
            // The ghost pad lets this inner bin be linked like the fakesink, through a pad named
            // "sink".
            gst_element_add_pad(out, gst_ghost_pad_new("sink", in));
            gst_object_unref(in);
        } else {
            // Elements outside a bin still carry a floating reference: ref_sink makes it an
            // ordinary one, and unref then frees the element.
            for (GstElement* e : {convert, resample, alsa})
                if (e) gst_object_unref(gst_object_ref_sink(e));
            gst_object_unref(gst_object_ref_sink(out));
            GST_WARNING_OBJECT(self, "no ALSA output for %s", self->device->c_str());
            out = gst_element_factory_make("fakesink", "null output");
            g_object_set(out, "sync", TRUE, "enable-last-sample", FALSE, nullptr);
        }
    }
    // The bin takes the new element's floating reference, so the field only borrows it. Adding
    // comes before linking because both elements need the same parent.
    self->output = out;
    gst_bin_add(GST_BIN(self), out);
    gst_element_link(self->meter, out);
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    auto* self = renderer(object);
    if (id != PROP_DEVICE) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    // READY counts as running too: the new value is dropped without a warning and the old device
    // stays.
    if (GST_STATE(self) > GST_STATE_NULL) return;  // the output is chosen while stopped
    // A null string is treated like an empty one and selects the null output.
    const char* device = g_value_get_string(value);
    *self->device = device ? device : "";
    buildOutput(self);
    media::Publish(self);
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    if (id != PROP_DEVICE) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    g_value_set_string(value, renderer(object)->device->c_str());
}

// GObject frees the instance memory after the whole finalize chain has returned, so the core
// pointer can still be read after the parent's finalize.
void finalize(GObject* object) {
    auto* self = renderer(object);
    delete self->device;
    G_OBJECT_CLASS(tvs_audio_renderer_parent_class)->finalize(object);
    delete self->core;  // after the meter that uses it is gone with the bin's children
}

void dispose(GObject* object) {
    G_OBJECT_CLASS(tvs_audio_renderer_parent_class)->dispose(object);
}

void tvs_audio_renderer_init(TvsAudioRenderer* self) {
    self->core = new AudioMeter;
    self->device = new std::string;
    // The meter is created by its type because it is not registered as an element factory.
    self->meter = GST_ELEMENT(g_object_new(tvs_audio_meter_get_type(), "name", "meter", nullptr));
    meter(self->meter)->core = self->core;
    media::Publish(self->meter);
    gst_bin_add(GST_BIN(self), self->meter);
    // The device name is still empty here, so a new renderer starts with the null output. A later
    // device change replaces just the output; the meter and the "Input" pad stay.
    buildOutput(self);
    GstPad* in = gst_element_get_static_pad(self->meter, "sink");
    GstPad* ghost = gst_ghost_pad_new("Input", in);
    gst_object_unref(in);
    media::SetPinName(ghost, "Input");
    gst_element_add_pad(GST_ELEMENT(self), ghost);
    media::Publish(self);
}

void tvs_audio_renderer_class_init(TvsAudioRendererClass* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->set_property = setProperty;
    object->get_property = getProperty;
    object->finalize = finalize;
    object->dispose = dispose;
    g_object_class_install_property(
        object, PROP_DEVICE,
        g_param_spec_string("device", "Device", "ALSA device to play on; none for the measuring null output",
                            "", GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Audio Renderer", "Sink/Audio",
                                          "Plays PCM audio on a sound device or a measuring null output",
                                          "tvsuite");
}

}  // namespace

namespace media::playback {
// With no rank, automatic plugging passes over the element; it has to be created by name.
gboolean RegisterAudioRenderer(GstPlugin* plugin) {
    return gst_element_register(plugin, "tvsaudiorenderer", GST_RANK_NONE, tvs_audio_renderer_get_type());
}
}  // namespace media::playback
