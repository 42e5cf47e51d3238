// The sample grabber element: a pass-through transform that shows each sample to its SampleGrabber
// on the streaming thread. Pins "Input" and "Output".

#include <gst/base/gstbasetransform.h>

#include "Elements.h"
#include "MediaTypeCaps.h"
#include "PinMetadata.h"
#include "SampleGrabber.h"
#include "ThreadAnnotations.h"

namespace {

using media::elements::SampleGrabber;

struct TvsSampleGrabber {
    GstBaseTransform parent;
    // Owned: created in instance init and deleted in finalize.
    SampleGrabber* core;
};
struct TvsSampleGrabberClass {
    GstBaseTransformClass parent_class;
};

media::Interface* grabberInterface(GObject* object);

G_DEFINE_TYPE_WITH_CODE(TvsSampleGrabber, tvs_sample_grabber, GST_TYPE_BASE_TRANSFORM,
                        media::ImplementInterface(g_define_type_id, media::ISampleGrabber::IID,
                                                  grabberInterface))

// Streaming threads come from a pool that hands work over through GLib's locks: each callback
// acquires what instance init published.
TvsSampleGrabber* grabber(gpointer p) {
    media::Acquire(p);
    return reinterpret_cast<TvsSampleGrabber*>(p);
}

media::Interface* grabberInterface(GObject* object) {
    return static_cast<media::ISampleGrabber*>(grabber(object)->core);
}

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

// Both directions get the same answer, because the data is never changed. The caller receives a
// new reference to the result.
GstCaps* transformCaps(GstBaseTransform* trans, GstPadDirection, GstCaps* caps, GstCaps* filter) {
    GstCaps* result = gst_caps_ref(caps);
    // The required type narrows the offer during negotiation, so an upstream that cannot deliver
    // it ends up with empty caps and fails to connect.
    if (auto required = grabber(trans)->core->RequiredType()) {
        GstCaps* allowed = media::ToCaps(*required);
        GstCaps* narrowed = gst_caps_intersect(result, allowed);
        gst_caps_unref(allowed);
        gst_caps_unref(result);
        result = narrowed;
    }
    if (filter) {
        // The filter goes first so that its order of preference survives the intersection.
        GstCaps* narrowed = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = narrowed;
    }
    return result;
}

// The output caps are ignored since they match the input. Caps that cannot be expressed as a media
// type clear the connected type but are still accepted, so the data flows regardless.
gboolean setCaps(GstBaseTransform* trans, GstCaps* incaps, GstCaps*) {
    media::MediaType type;
    grabber(trans)->core->SetConnected(media::FromFixedCaps(incaps, &type) ? std::optional(type)
                                                                           : std::nullopt);
    return TRUE;
}

gboolean start(GstBaseTransform* trans) {
    grabber(trans)->core->Restart();
    return TRUE;
}

gboolean stop(GstBaseTransform* trans) {
    // Forgets the finished stream's type, so later queries go back to the resolver.
    grabber(trans)->core->SetConnected(std::nullopt);
    return TRUE;
}

GstFlowReturn transformIp(GstBaseTransform* trans, GstBuffer* buffer) {
    SampleGrabber* core = grabber(trans)->core;
    media::Acquire(buffer);
    GstMapInfo map;
    // Mapped for reading only: in pass-through mode the buffer may be shared with other elements
    // and must not be written.
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_FLOW_ERROR;
    media::Sample s;
    s.data = map.data;
    s.length = static_cast<int32_t>(map.size);
    if (GST_BUFFER_PTS_IS_VALID(buffer)) {
        // Times are given as running time, not raw timestamps: in a plain segment starting at 10
        // s, a PTS of 12 s gives 2 s. A PTS outside the segment has no running time, and the
        // sample then goes out untimed.
        GstClockTime start =
            gst_segment_to_running_time(&trans->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        if (GST_CLOCK_TIME_IS_VALID(start)) {
            s.hasTime = true;
            // Nanoseconds to 100 ns units: 2 s is 2000000000 ns, or 20000000 units.
            s.start = static_cast<media::REFERENCE_TIME>(start / 100);
            // Without a duration the sample stops where it starts.
            s.stop = s.start;
            if (GST_BUFFER_DURATION_IS_VALID(buffer))
                s.stop += static_cast<media::REFERENCE_TIME>(GST_BUFFER_DURATION(buffer) / 100);
        }
    }
    if (GST_BUFFER_OFFSET_IS_VALID(buffer)) {
        s.hasMediaTime = true;
        s.mediaStart = static_cast<int64_t>(GST_BUFFER_OFFSET(buffer));
        // A missing end offset counts as one unit: offset 7 gives the range 7 to 8.
        s.mediaStop = GST_BUFFER_OFFSET_END_IS_VALID(buffer)
                          ? static_cast<int64_t>(GST_BUFFER_OFFSET_END(buffer))
                          : s.mediaStart + 1;
    }
    s.discontinuity = GST_BUFFER_IS_DISCONT(buffer);
    auto verdict = core->OnSample(s);
    // The sample points into the mapping, so unmapping has to wait until OnSample, and the
    // callback inside it, has returned.
    gst_buffer_unmap(buffer, &map);
    // On EndOfStream the current buffer is not pushed downstream. A one-shot grabber thus passes
    // its first sample and stops at the second.
    return verdict == SampleGrabber::Verdict::EndOfStream ? GST_FLOW_EOS : GST_FLOW_OK;
}

void finalize(GObject* object) {
    // The destructor runs before the parent's finalize, while the instance memory the resolver
    // points to still exists.
    delete grabber(object)->core;
    G_OBJECT_CLASS(tvs_sample_grabber_parent_class)->finalize(object);
}

// The type the input's connection will carry, when upstream offers only one (a capture pin with
// its format set); otherwise it is known once samples flow.
std::optional<media::MediaType> resolveType(TvsSampleGrabber* self) {
    GstPad* sink = GST_BASE_TRANSFORM_SINK_PAD(self);
    if (!gst_pad_is_linked(sink)) return std::nullopt;
    auto required = self->core->RequiredType();
    // Giving the required type as a filter lets a peer with several formats narrow its answer,
    // perhaps to a single one.
    GstCaps* filter = required ? media::ToCaps(*required) : nullptr;
    GstCaps* caps = gst_pad_peer_query_caps(sink, filter);
    if (filter) gst_caps_unref(filter);
    std::optional<media::MediaType> result;
    // Caps with a range or several structures leave the choice open, so no type is reported for
    // them.
    if (gst_caps_is_fixed(caps)) {
        media::MediaType type;
        if (media::FromFixedCaps(caps, &type)) result = type;
    }
    gst_caps_unref(caps);
    return result;
}

void tvs_sample_grabber_init(TvsSampleGrabber* self) {
    self->core = new SampleGrabber;
    // Capturing the bare pointer adds no reference. The element owns the core that stores this
    // function, and a counted reference would form a cycle that kept both alive.
    self->core->SetTypeResolver([self] { return resolveType(self); });
    GstBaseTransform* trans = GST_BASE_TRANSFORM(self);
    gst_base_transform_set_passthrough(trans, TRUE);
    gst_base_transform_set_in_place(trans, TRUE);
    media::SetPinName(trans->sinkpad, "Input");
    media::SetPinName(trans->srcpad, "Output");
    // Has to stay last, so that a thread acquiring the element sees the core and its resolver
    // fully set up.
    media::Publish(self);
}

void tvs_sample_grabber_class_init(TvsSampleGrabberClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    gst_element_class_set_static_metadata(element, "SampleGrabber", "Filter",
                                          "Shows each sample to a callback and passes it on", "tvsuite");
    GstBaseTransformClass* bt = GST_BASE_TRANSFORM_CLASS(klass);
    bt->transform_caps = transformCaps;
    bt->set_caps = setCaps;
    bt->start = start;
    bt->stop = stop;
    bt->transform_ip = transformIp;
    // A pass-through transform skips transform_ip by default. Without this flag buffers would go
    // by without reaching the grabber.
    bt->transform_ip_on_passthrough = TRUE;
}

}  // namespace

namespace media::elements {
gboolean RegisterSampleGrabber(GstPlugin* plugin) {
    return gst_element_register(plugin, "tvssamplegrabber", GST_RANK_NONE, tvs_sample_grabber_get_type());
}
}  // namespace media::elements
