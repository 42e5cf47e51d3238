// The element shell: GObject type, pads and caps, state changes, interfaces by id. The encoding
// run is EncoderRun, the settings CStreamEncoderFilter; this file only moves buffers and events.
//
// A plain GstElement (an aggregator would serialise the inputs): each sink pad's streaming thread
// pushes into the library on its own; the library's multiplexer thread pushes on "Stream Out".

#include "StreamEncoderElement.h"

#include <gst/video/video.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CStreamEncoderFilter.h"
#include "ElementInterfaces.h"
#include "EncoderRun.h"
#include "GraphEvents.h"
#include "PinMetadata.h"
#include "ThreadAnnotations.h"

namespace {

using namespace ferrolite;

// The ranges here admit any size from 16 to 4096; that both sides must be multiples of 16 is
// checked by sizeAccepted and again by setVideoCaps.
GstStaticPadTemplate videoTemplate = GST_STATIC_PAD_TEMPLATE(
    "Video In", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-raw, format=(string){ YUY2, UYVY, YV12, BGR, YVU9 }, width=(int)[ 16, 4096 ], "
                    "height=(int)[ 16, 4096 ], framerate=(fraction)[ 0/1, MAX ]"));
GstStaticPadTemplate audioTemplate =
    GST_STATIC_PAD_TEMPLATE("Audio In", GST_PAD_SINK, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("audio/x-raw, format=(string)S16LE, layout=(string)interleaved, "
                                            "rate=(int){ 32000, 44100, 48000 }, channels=(int)2"));
// Both MPEG versions are offered here; Deliver fixes one of them in the caps it sends before the
// first buffer.
GstStaticPadTemplate outTemplate = GST_STATIC_PAD_TEMPLATE(
    "Stream Out", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/mpeg, systemstream=(boolean)true, mpegversion=(int){ 1, 2 }"));

// The subtype's index as "FourCC" stores it, and the code the library takes.
struct PixelFormat {
    GstVideoFormat format;
    uint32_t index;
    uint32_t fourcc;
};
// BGR is the entry whose code is 0, and setVideoCaps tells RGB input by that 0 when it decides on
// flipping. Another format added with code 0 would be flipped as well.
constexpr PixelFormat kFormats[] = {
    {GST_VIDEO_FORMAT_BGR, 0, 0},
    {GST_VIDEO_FORMAT_YUY2, 1, GST_MAKE_FOURCC('Y', 'U', 'Y', '2')},
    {GST_VIDEO_FORMAT_UYVY, 2, GST_MAKE_FOURCC('U', 'Y', 'V', 'Y')},
    {GST_VIDEO_FORMAT_YV12, 3, GST_MAKE_FOURCC('Y', 'V', '1', '2')},
    {GST_VIDEO_FORMAT_YVU9, 4, GST_MAKE_FOURCC('Y', 'V', 'U', '9')},
};

class ElementState;

// GObject allocates this struct and runs no C++ constructor on it, so the C++ members live in a
// separate ElementState. The parent must stay the first field for the GObject casts to hold.
struct TvsStreamEncoder {
    GstElement parent;
    ElementState* state;
};
struct TvsStreamEncoderClass {
    GstElementClass parent_class;
};

// Everything one element owns, shared by the application's thread, the two input threads and the
// library's multiplexer thread. The groups of fields below differ in which thread or lock guards
// them.
class ElementState final : public RunOutput {
  public:
    // Members are built in the order of declaration, not of this list, so the filter exists by the
    // time the run takes a reference to it.
    explicit ElementState(GstElement* self) : self_(self), run(filter, QuenmarkExports(), *this) {}

    bool Deliver(const uint8_t* data, uint32_t length, uint64_t offset) override;
    void Fail(HRESULT hr, const std::string& text) override;
    void Report(HRESULT hr, const std::string& text) override;

    void MaybeStart();
    void ResetRun();

    GstElement* const self_;
    CStreamEncoderFilter filter;
    ElementInterfaces interfaces{filter};
    GstPad* video = nullptr;
    GstPad* audio = nullptr;
    GstPad* out = nullptr;

    std::mutex lock;  // the fields below; taken before any of the run's locks
    bool playing = false;
    bool videoCaps = false, audioCaps = false;
    bool flipRows = false;  // top-down BGR: the library reads RGB bottom-up
    GstVideoInfo videoInfo{};
    // Filled in two halves: the video caps give size and code, the audio caps the sample rate. It
    // is complete only when both caps flags are set.
    RunFormat format;
    // Once set, no run starts and further end events are ignored, until ResetRun clears it on the
    // way from READY to PAUSED.
    bool eosSent = false;
    uint32_t mpegType = 2;

    // Per pad, used only on that pad's streaming thread.
    GstSegment videoSegment{}, audioSegment{};
    // Holds the repacked frame; the pointer framePixels returns into it is good only until the
    // next video frame.
    std::vector<uint8_t> scratch;

    // Used only on the library's multiplexer thread while a run is active.
    bool headerSent = false;
    // Running time at which the last buffer sent ended, which becomes the timestamp of the next
    // one.
    GstClockTime previousEnd = 0;

    EncoderRun run;  // last: destroyed first, while the rest still exists
};

// Defines the GObject type and ties three interface ids to lambdas that find the interface in the
// element's state. Each lambda casts to the exact base first, because the three bases of
// ElementInterfaces are different subobjects.
G_DEFINE_TYPE_WITH_CODE(
    TvsStreamEncoder, tvs_stream_encoder, GST_TYPE_ELEMENT,
    media::ImplementInterface(g_define_type_id, media::IStreamEncoderConfig::IID,
                              [](GObject* o) -> media::Interface* {
                                  return static_cast<media::IStreamEncoderConfig*>(
                                      &reinterpret_cast<TvsStreamEncoder*>(o)->state->interfaces);
                              });
    media::ImplementInterface(g_define_type_id, media::ISpecifyPropertyPages::IID,
                              [](GObject* o) -> media::Interface* {
                                  return static_cast<media::ISpecifyPropertyPages*>(
                                      &reinterpret_cast<TvsStreamEncoder*>(o)->state->interfaces);
                              });
    media::ImplementInterface(g_define_type_id, media::IPersistPropertyBag::IID,
                              [](GObject* o) -> media::Interface* {
                                  return static_cast<media::IPersistPropertyBag*>(
                                      &reinterpret_cast<TvsStreamEncoder*>(o)->state->interfaces);
                              }))

// Streaming threads come from a pool that hands work over through GLib's locks: each callback
// acquires what instance init published.
ElementState* stateOf(gpointer p) {
    media::Acquire(p);
    return reinterpret_cast<TvsStreamEncoder*>(p)->state;
}

// The message call takes ownership of both strings, hence the copies and no g_free here. The cast
// prints a negative HRESULT in its usual form, for example -2147467259 as 0x80004005.
void ElementState::Fail(HRESULT hr, const std::string& text) {
    gchar* debug = g_strdup_printf("HRESULT 0x%08X", static_cast<unsigned>(hr));
    gst_element_message_full_with_details(self_, GST_MESSAGE_ERROR, GST_STREAM_ERROR, GST_STREAM_ERROR_ENCODE,
                                          g_strdup(text.c_str()), debug, __FILE__, GST_FUNCTION, __LINE__,
                                          media::ErrorDetails(hr));
}

// The host sees the same abort event as for a failure, but as an event, not an error: the run
// goes on, and the graph's stop still drains the recording's end into the file.
void ElementState::Report(HRESULT hr, const std::string& text) {
    GST_WARNING_OBJECT(self_, "%s", text.c_str());
    media::RaiseGraphEvent(self_, media::EC_ERRORABORT, hr, 0);
}

// The first call of a run sends stream-start, caps and segment, in the order GStreamer requires
// before any data. The bytes are then copied into a new buffer, so the library's memory is not
// referenced after the return. False means that no buffer could be had or that the push did not
// return OK.
bool ElementState::Deliver(const uint8_t* data, uint32_t length, uint64_t offset) {
    if (!headerSent) {
        // A random id keeps the streams of successive runs apart downstream.
        gchar* id = g_strdup_printf("streamencoder-%08x%08x", g_random_int(), g_random_int());
        gst_pad_push_event(out, gst_event_new_stream_start(id));
        g_free(id);
        // Any type other than 1 is announced as version 2.
        GstCaps* caps = gst_caps_new_simple("video/mpeg", "systemstream", G_TYPE_BOOLEAN, TRUE, "mpegversion",
                                            G_TYPE_INT, mpegType == 1 ? 1 : 2, nullptr);
        gst_pad_push_event(out, gst_event_new_caps(caps));
        gst_caps_unref(caps);
        // A default time segment starts at 0, so the running times stamped below can serve as
        // timestamps unchanged.
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_pad_push_event(out, gst_event_new_segment(&segment));
        headerSent = true;
    }
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, length, nullptr);
    if (!buffer) return false;
    gst_buffer_fill(buffer, 0, data, length);
    // Each buffer covers the time since the last one ended. With previousEnd at 1.0 s and the
    // clock at 1.2 s it gets timestamp 1.0 s and duration 0.2 s. If the clock has not moved on,
    // the duration is 0 and previousEnd stays, so timestamps never run backwards within a run.
    // Without a clock the buffer goes out unstamped.
    if (GstClock* clock = gst_element_get_clock(self_)) {
        const GstClockTime now = gst_clock_get_time(clock) - gst_element_get_base_time(self_);
        gst_object_unref(clock);
        GST_BUFFER_PTS(buffer) = previousEnd;
        GST_BUFFER_DURATION(buffer) = now > previousEnd ? now - previousEnd : 0;
        if (now > previousEnd) previousEnd = now;
    }
    // Offsets count bytes of the output: offset 4096 with length 2048 ends at 6144.
    GST_BUFFER_OFFSET(buffer) = offset;
    GST_BUFFER_OFFSET_END(buffer) = offset + length;
    // The push takes over the buffer even when it fails, so it is not unreferenced here.
    return gst_pad_push(out, buffer) == GST_FLOW_OK;
}

// Called whenever one of the start conditions may have become true: video caps, audio caps, or the
// change to PLAYING. These come in any order, and the call that finds all of them met goes on to
// start the run.
void ElementState::MaybeStart() {
    RunFormat f;
    {
        std::lock_guard l(lock);
        if (!playing || !videoCaps || !audioCaps || run.Active() || eosSent) return;
        if (!gst_pad_is_linked(video) || !gst_pad_is_linked(audio)) return;
        // The format is copied under the lock so that StartStreaming can run without holding it.
        f = format;
        mpegType = filter.Settings().mpegType;
        headerSent = false;
        previousEnd = 0;
    }
    run.StartStreaming(f);
    std::lock_guard l(lock);
    mpegType = filter.Settings().mpegType;
}

// The lock is held across the run's reset, which keeps the order of element lock first, run locks
// after.
void ElementState::ResetRun() {
    std::lock_guard l(lock);
    eosSent = false;
    headerSent = false;
    previousEnd = 0;
    run.Reset();
}

// Used for the accept-caps query, so that upstream can choose another size before sending data.
// 1920x1088 passes, but 1920x1080 does not, since 1080 % 16 is 8.
bool sizeAccepted(GstCaps* caps) {
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, caps)) return false;
    return info.width % 16 == 0 && info.height % 16 == 0;
}

// Checks size and format itself, because a caps event can arrive without an accept-caps query
// before it. Nothing is stored or recorded until the caps have passed.
bool setVideoCaps(ElementState* s, GstCaps* caps) {
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, caps) || info.width % 16 || info.height % 16) return false;
    const PixelFormat* pf = nullptr;
    for (const PixelFormat& f : kFormats)
        if (f.format == GST_VIDEO_INFO_FORMAT(&info)) pf = &f;
    if (!pf) return false;
    // Caps without a "row-order" field count as top-down, so plain BGR input is flipped. The other
    // formats have a nonzero code and are never flipped.
    const gchar* order = gst_structure_get_string(gst_caps_get_structure(caps, 0), "row-order");
    const bool bottomUp = order && std::strcmp(order, "bottom-up") == 0;
    const auto w = static_cast<uint32_t>(info.width), h = static_cast<uint32_t>(info.height);
    s->filter.WriteInputValues({{"VideoWidth", w}, {"VideoHeight", h}, {"FourCC", pf->index}});
    {
        std::lock_guard l(s->lock);
        s->videoInfo = info;
        s->format.width = w;
        s->format.height = h;
        s->format.fourcc = pf->fourcc;
        s->flipRows = pf->fourcc == 0 && !bottomUp;
        s->videoCaps = true;
    }
    // The lock must be released by now: MaybeStart takes it again and it is not recursive.
    s->MaybeStart();
    return true;
}

bool setAudioCaps(ElementState* s, GstCaps* caps) {
    GstStructure* st = gst_caps_get_structure(caps, 0);
    int rate = 0, channels = 0;
    if (!gst_structure_get_int(st, "rate", &rate) || !gst_structure_get_int(st, "channels", &channels))
        return false;
    // Recorded before the check below, so the stored values also show a rate or channel count that
    // was then refused.
    s->filter.WriteInputValues({{"AudioSampleRate", static_cast<uint32_t>(rate)},
                                {"AudioChannelCount", static_cast<uint32_t>(channels)}});
    if (channels != 2 || (rate != 32000 && rate != 44100 && rate != 48000)) return false;
    {
        std::lock_guard l(s->lock);
        s->format.sampleRate = static_cast<uint32_t>(rate);
        s->audioCaps = true;
    }
    s->MaybeStart();
    return true;
}

// The first input's end ends the run: drain, then end "Stream Out" once.
void endOfStream(ElementState* s) {
    {
        // Either input's thread can get here. The flag, tested and set under the lock, lets the
        // first one through, and the later one returns without draining or sending a second end.
        std::lock_guard l(s->lock);
        if (s->eosSent) return;
        s->eosSent = true;
    }
    // Drain comes before the end event because pads refuse data after EOS, so anything the run
    // still delivers must go out first. The lock is not held meanwhile.
    s->run.Drain();
    gst_pad_push_event(s->out, gst_event_new_eos());
}

// No input event is passed on: Deliver and endOfStream make the output's own. A FALSE from the
// caps setters tells upstream that the format was refused.
gboolean sinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    ElementState* s = stateOf(parent);
    const bool isVideo = pad == s->video;
    gboolean ok = TRUE;
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_CAPS: {
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            ok = isVideo ? setVideoCaps(s, caps) : setAudioCaps(s, caps);
            break;
        }
        case GST_EVENT_SEGMENT: {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            // Copied because the parsed segment belongs to the event, which is released below. The
            // chain functions need it to turn timestamps into running time.
            gst_segment_copy_into(segment, isVideo ? &s->videoSegment : &s->audioSegment);
            break;
        }
        case GST_EVENT_EOS:
            endOfStream(s);
            break;
        default:
            break;  // stream-start, flushes, tags: the inputs' own stay inside
    }
    // An event function owns its event, so it is released on each path.
    gst_event_unref(event);
    return ok;
}

gboolean sinkQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
    // Only the video pad needs its own answer, as the default handler compares with the template
    // and knows nothing of the multiple of 16. The audio template already states all its limits.
    if (GST_QUERY_TYPE(query) == GST_QUERY_ACCEPT_CAPS && pad == stateOf(parent)->video) {
        GstCaps* caps = nullptr;
        gst_query_parse_accept_caps(query, &caps);
        GstCaps* templ = gst_pad_get_pad_template_caps(pad);
        const bool ok = gst_caps_is_subset(caps, templ) && sizeAccepted(caps);
        gst_caps_unref(templ);
        gst_query_set_accept_caps_result(query, ok);
        return TRUE;
    }
    return gst_pad_query_default(pad, parent, query);
}

// Translates the run's answer for upstream. Output is pushed on another thread, so an unlinked
// "Stream Out" would not show in the sample's result and is looked up here.
GstFlowReturn flowOf(ElementState* s, SampleResult r) {
    switch (r) {
        case SampleResult::Ended:
            return GST_FLOW_EOS;
        case SampleResult::Failed:
            return GST_FLOW_ERROR;
        default:
            return gst_pad_is_linked(s->out) ? GST_FLOW_OK : GST_FLOW_NOT_LINKED;
    }
}

// A frame as the library reads it: tight rows, RGB bottom-up. Null when it cannot be mapped.
const uint8_t* framePixels(ElementState* s, GstBuffer* buffer, GstMapInfo* map, bool* mapped) {
    GstVideoInfo info;
    bool flip;
    {
        // Copied under the lock, so that the whole frame is handled with one consistent layout.
        std::lock_guard l(s->lock);
        info = s->videoInfo;
        flip = s->flipRows;
    }
    *mapped = false;
    GstVideoMeta* meta = gst_buffer_get_video_meta(buffer);
    // Without a video meta the buffer has the default layout for its caps. As widths are multiples
    // of 16, that layout has no padding at the row ends: a 720 pixel BGR row is 2160 bytes,
    // already a multiple of 4.
    bool tight = true;
    if (meta)
        for (guint p = 0; p < meta->n_planes; ++p)
            tight = tight && meta->stride[p] == info.stride[p] && meta->offset[p] == info.offset[p];
    if (tight && !flip) {
        if (!gst_buffer_map(buffer, map, GST_MAP_READ)) return nullptr;
        *mapped = true;
        // A buffer too small for the frame yields null but stays marked as mapped, so the caller
        // still unmaps it.
        return map->size >= info.size ? map->data : nullptr;
    }
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return nullptr;
    s->scratch.resize(info.size);
    for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&frame); ++p) {
        const int rows = GST_VIDEO_FRAME_COMP_HEIGHT(&frame, p);
        // The plane number doubles as a component number. In packed formats component 0 steps over
        // a whole pixel or luma sample, so 720 pixels give 1440 bytes for YUY2 and 2160 for BGR.
        // In the planar ones both chroma planes have the same size, so their order does not
        // matter.
        const int rowBytes = GST_VIDEO_FRAME_COMP_WIDTH(&frame, p) * GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, p);
        const auto* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p));
        const int srcStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p);
        uint8_t* dst = s->scratch.data() + info.offset[p];
        for (int y = 0; y < rows; ++y) {
            // With 480 rows, a flip fills row 0 from source row 479 and row 479 from source row 0.
            const int from = flip ? rows - 1 - y : y;
            std::memcpy(dst + static_cast<size_t>(y) * info.stride[p],
                        src + static_cast<size_t>(from) * srcStride, static_cast<size_t>(rowBytes));
        }
    }
    gst_video_frame_unmap(&frame);
    return s->scratch.data();
}

// Hands one frame to the run with whatever timing can be worked out. A frame that cannot be read
// is skipped with a warning and OK is returned, so one bad buffer does not end the stream.
GstFlowReturn videoChain(GstPad*, GstObject* parent, GstBuffer* buffer) {
    media::Acquire(buffer);  // filled by a source, perhaps handed over by a queue
    ElementState* s = stateOf(parent);
    GstMapInfo map;
    bool mapped = false;
    VideoSample sample;
    sample.data = framePixels(s, buffer, &map, &mapped);
    GstFlowReturn ret = GST_FLOW_OK;
    if (sample.data) {
        sample.length = static_cast<uint32_t>(s->videoInfo.size);
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        // Running time is missing when the buffer has no timestamp or lies outside the segment;
        // the frame is then passed on without times.
        const guint64 rt = GST_CLOCK_TIME_IS_VALID(pts)
                               ? gst_segment_to_running_time(&s->videoSegment, GST_FORMAT_TIME, pts)
                               : GST_CLOCK_TIME_NONE;
        if (GST_CLOCK_TIME_IS_VALID(rt) && GST_BUFFER_DURATION_IS_VALID(buffer)) {
            sample.hasTimes = true;
            // Nanoseconds become units of 100 ns: 40 ms is 40000000 ns and gives 400000.
            sample.start = static_cast<int64_t>(rt / 100);
        }
        if (GST_BUFFER_OFFSET_IS_VALID(buffer)) {
            sample.hasMediaTime = true;
            sample.mediaStart = static_cast<int64_t>(GST_BUFFER_OFFSET(buffer));
        }
        ret = flowOf(s, s->run.ReceiveVideo(sample));
    } else {
        GST_ELEMENT_WARNING(parent, STREAM, FORMAT, ("a video frame could not be read"), (nullptr));
    }
    // Unmapped only after ReceiveVideo has returned, since the sample points straight into the
    // buffer. A repacked frame has no mapping left to undo.
    if (mapped) gst_buffer_unmap(buffer, &map);
    gst_buffer_unref(buffer);
    return ret;
}

// The samples go to the run in place, as the caps already fix the layout it takes. Unlike video, a
// start time needs no buffer duration, and a buffer that cannot be mapped is dropped without a
// message.
GstFlowReturn audioChain(GstPad*, GstObject* parent, GstBuffer* buffer) {
    media::Acquire(buffer);
    ElementState* s = stateOf(parent);
    GstMapInfo map;
    GstFlowReturn ret = GST_FLOW_OK;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        AudioSample sample{map.data, static_cast<uint32_t>(map.size)};
        if (GST_BUFFER_OFFSET_IS_VALID(buffer)) {  // the sample position, for the audio sync
            sample.hasMediaTime = true;
            sample.mediaStart = static_cast<int64_t>(GST_BUFFER_OFFSET(buffer));
        }
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        const guint64 rt = GST_CLOCK_TIME_IS_VALID(pts)
                               ? gst_segment_to_running_time(&s->audioSegment, GST_FORMAT_TIME, pts)
                               : GST_CLOCK_TIME_NONE;
        if (GST_CLOCK_TIME_IS_VALID(rt)) {  // to start the audio with the first frame
            sample.hasTimes = true;
            sample.start = static_cast<int64_t>(rt / 100);
        }
        ret = flowOf(s, s->run.ReceiveAudio(sample));
        gst_buffer_unmap(buffer, &map);
    }
    gst_buffer_unref(buffer);
    return ret;
}

// Preparation and stopping come before the parent's handler, which switches the pads on or off;
// the actions that need its success come after it.
GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
    ElementState* s = stateOf(element);
    switch (transition) {
        case GST_STATE_CHANGE_READY_TO_PAUSED:
            gst_segment_init(&s->videoSegment, GST_FORMAT_TIME);
            gst_segment_init(&s->audioSegment, GST_FORMAT_TIME);
            // Done before the pads are activated, so no input thread is running while the segments
            // and the run are reset.
            s->ResetRun();
            break;
        case GST_STATE_CHANGE_PLAYING_TO_PAUSED: {
            std::lock_guard l(s->lock);
            // Cleared before the run is stopped, so that a caps event arriving now cannot start a
            // new one. The inner scope frees the lock before Stop is called.
            s->playing = false;
        }
            if (s->run.Active()) {
                s->run.Stop(false);
                s->Fail(media::E_UNEXPECTED,
                        "the encoder was paused during a run: the recording's end is lost");
            }
            break;
        case GST_STATE_CHANGE_PAUSED_TO_READY:
            // The pads are still active here, so output the run delivers while stopping can still
            // be pushed; after the parent's handler it would be refused.
            s->run.Stop(true);
            break;
        case GST_STATE_CHANGE_READY_TO_NULL:
            s->run.LoadThread().Stop();
            break;
        default:
            break;
    }
    GstStateChangeReturn ret =
        GST_ELEMENT_CLASS(tvs_stream_encoder_parent_class)->change_state(element, transition);
    if (ret == GST_STATE_CHANGE_FAILURE) return ret;
    if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING) {
        {
            std::lock_guard l(s->lock);
            // Set only after the parent has succeeded, so a failed change never leaves the element
            // ready to start.
            s->playing = true;
        }
        s->MaybeStart();
    } else if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        std::lock_guard l(s->lock);
        // The pads are inactive by now, so no caps event can set the flags again. The next run
        // waits for new caps on both inputs.
        s->videoCaps = s->audioCaps = false;
    }
    return ret;
}

void finalize(GObject* object) {
    // The state goes before the parent's finalize, because the run's destructor may still use the
    // element behind self_.
    delete stateOf(object);
    G_OBJECT_CLASS(tvs_stream_encoder_parent_class)->finalize(object);
}

// The element takes ownership of the pad, so the pointer returned is borrowed and lasts as long as
// the pad stays in the element.
GstPad* addPad(GstElement* self, GstStaticPadTemplate* templ) {
    GstPad* pad = gst_pad_new_from_static_template(templ, templ->name_template);
    media::SetPinName(pad, templ->name_template);
    gst_element_add_pad(self, pad);
    return pad;
}

void tvs_stream_encoder_init(TvsStreamEncoder* self) {
    GstElement* e = GST_ELEMENT(self);
    self->state = new ElementState(e);
    ElementState* s = self->state;
    s->video = addPad(e, &videoTemplate);
    s->audio = addPad(e, &audioTemplate);
    for (GstPad* pad : {s->video, s->audio}) {
        gst_pad_set_event_function(pad, sinkEvent);
        gst_pad_set_query_function(pad, sinkQuery);
    }
    gst_pad_set_chain_function(s->video, videoChain);
    gst_pad_set_chain_function(s->audio, audioChain);
    s->out = addPad(e, &outTemplate);
    // Once Deliver has set the caps, a query gets exactly those instead of the template's two
    // versions.
    gst_pad_use_fixed_caps(s->out);
    // Must stay last: it pairs with the acquire in stateOf, and only what was written before it is
    // sure to be seen by the streaming threads.
    media::Publish(self);
}

void tvs_stream_encoder_class_init(TvsStreamEncoderClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    element->change_state = changeState;
    gst_element_class_add_static_pad_template(element, &videoTemplate);
    gst_element_class_add_static_pad_template(element, &audioTemplate);
    gst_element_class_add_static_pad_template(element, &outTemplate);
    gst_element_class_set_static_metadata(element, kStreamEncoderName, "Codec/Muxer/Encoder",
                                          "Encodes raw video and PCM audio into one MPEG stream", "tvsuite");
}

}  // namespace

namespace ferrolite {
gboolean RegisterStreamEncoder(GstPlugin* plugin) {
    // The rank of none keeps automatic plugging from choosing this element, so it has to be
    // created by name.
    return gst_element_register(plugin, "streamencoder", GST_RANK_NONE, tvs_stream_encoder_get_type());
}
}  // namespace ferrolite
