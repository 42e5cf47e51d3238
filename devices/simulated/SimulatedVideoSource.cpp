/*
 * Provides two GStreamer push sources, one behind each pin, that turn the card's current picture
 * into numbered, timestamped buffers. Negotiation runs through getCaps(), fixate() and setCaps(),
 * which stores the format; after that the base class calls fill() for each buffer on a streaming
 * thread. fill() asks the card for its picture, renders it again only if it changed, stamps the
 * band and derives the times from the frame number. Each source keeps its own SourceState and
 * frame count, so the pins share just the card, which addPin() must set before streaming starts.
 */
#include "SimulatedVideoSource.h"

#include <gst/base/gstpushsrc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "LiveSource.h"
#include "MediaType.h"
#include "PinMetadata.h"
#include "RowOrderCaps.h"
#include "SimulatedCard.h"
#include "ThreadAnnotations.h"

namespace devices {

// The order is the order of preference: YUY2 at all six sizes, then BGR, with 720x480 first in
// each. The caller owns the returned caps.
GstCaps* CaptureFormatsCaps() {
    GstCaps* caps = gst_caps_new_empty();
    for (const char* format : {"YUY2", "BGR"})
        for (const FrameSize& s : kCaptureSizes) {
            GstStructure* st = gst_structure_new("video/x-raw", "format", G_TYPE_STRING, format, "width",
                                                 G_TYPE_INT, s.width, "height", G_TYPE_INT, s.height,
                                                 "framerate", GST_TYPE_FRACTION, 30000, 1001, nullptr);
            // Has to come before the append, which takes ownership of st. YUY2 gets no row order.
            if (std::strcmp(format, "BGR") == 0) SetEitherRowOrder(st);
            gst_caps_append_structure(caps, st);
        }
    return caps;
}

namespace {

// The state of one pin's source; lives behind a pointer (GObject runs no constructors).
struct SourceState {
    std::shared_ptr<SimulatedCard> card;
    std::mutex mutex;  // format and prepared picture: negotiation against streaming
    PictureFormat format;
    bool negotiated = false;
    // What `picture` was rendered from; meaningful only while `prepared` is true.
    SimulatedPicture shown;
    bool prepared = false;
    std::vector<uint8_t> picture;  // the scene, or the snow pool
    // Set by unlock() from another thread to end a stall wait in fill().
    std::atomic<bool> flushing{false};
    // The number of the next frame, from which its time and offset follow.
    uint64_t frame = 0;
};

struct TvsSimVideoSrc {
    // Must stay the first member, because GObject casts the same pointer to the parent type.
    GstPushSrc parent;
    SourceState* state;
};
struct TvsSimVideoSrcClass {
    GstPushSrcClass parent_class;
};

G_DEFINE_TYPE(TvsSimVideoSrc, tvs_sim_video_src, GST_TYPE_PUSH_SRC)

constexpr GstClockTime kFramePeriod = GST_SECOND * 1001 / 30000;

SourceState* state(gpointer p) {
    media::Acquire(p);  // published by instance init, used on streaming threads
    return reinterpret_cast<TvsSimVideoSrc*>(p)->state;
}

GstCaps* getCaps(GstBaseSrc*, GstCaps* filter) {
    GstCaps* caps = CaptureFormatsCaps();
    if (!filter) return caps;
    // With the filter first, the result follows the peer's order of preference. The intersection
    // is new caps, so the full list is released.
    GstCaps* result = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    return result;
}

GstCaps* fixate(GstBaseSrc* src, GstCaps* caps) {
    caps = gst_caps_make_writable(caps);
    // Keeps the first, most preferred structure.
    caps = gst_caps_truncate(caps);
    GstStructure* s = gst_caps_get_structure(caps, 0);
    // An open row order becomes bottom-up, while one already fixed stays. The base class does not
    // know this field as a preference, so it is settled before chaining up.
    if (gst_structure_has_field(s, "row-order"))
        gst_structure_fixate_field_string(s, "row-order", "bottom-up");
    return GST_BASE_SRC_CLASS(tvs_sim_video_src_parent_class)->fixate(src, caps);
}

gboolean setCaps(GstBaseSrc* src, GstCaps* caps) {
    SourceState* st = state(src);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    int width = 0, height = 0;
    gst_structure_get_int(s, "width", &width);
    gst_structure_get_int(s, "height", &height);
    const char* format = gst_structure_get_string(s, "format");
    if (width <= 0 || height <= 0 || !format) return FALSE;
    const bool bgr = std::strcmp(format, "BGR") == 0;
    const char* order = gst_structure_get_string(s, "row-order");
    std::lock_guard lock(st->mutex);
    // BGR without a row-order field counts as top-down.
    st->format = PictureFormat::Make(bgr ? PixelLayout::BGR24 : PixelLayout::YUY2, width, height,
                                     bgr && order && std::strcmp(order, "bottom-up") == 0);
    st->negotiated = true;
    // The prepared picture has the old format's size and layout, so fill() must render again
    // before it copies.
    st->prepared = false;
    // The base class allocates the buffers it passes to fill() in this size.
    gst_base_src_set_blocksize(src, static_cast<guint>(st->format.FrameBytes()));
    return TRUE;
}

gboolean start(GstBaseSrc* src) {
    SourceState* st = state(src);
    st->frame = 0;
    st->flushing = false;
    return TRUE;
}

gboolean unlock(GstBaseSrc* src) {
    // fill() polls this flag every 10 ms while the card is stalled, so it returns soon after.
    state(src)->flushing = true;
    return TRUE;
}

gboolean unlockStop(GstBaseSrc* src) {
    // Left set, the flag would make the next stall return GST_FLOW_FLUSHING at once.
    state(src)->flushing = false;
    return TRUE;
}

gboolean query(GstBaseSrc* src, GstQuery* q) {
    // Queries that the helper does not answer go on to the base class.
    if (AnswerLiveLatency(q, kFramePeriod)) return TRUE;
    return GST_BASE_SRC_CLASS(tvs_sim_video_src_parent_class)->query(src, q);
}

// The frame the pipeline's clock is at (0 without a clock).
uint64_t runningFrame(GstElement* element) {
    GstClock* clock = gst_element_get_clock(element);
    if (!clock) return 0;
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    const GstClockTime base = gst_element_get_base_time(element);
    // The comparison keeps the unsigned subtraction from wrapping before the base time. One second
    // after it, 1000000000 / 33366666 gives frame 29.
    return now > base ? (now - base) / kFramePeriod : 0;
}

GstFlowReturn fill(GstPushSrc* src, GstBuffer* buffer) {
    SourceState* st = state(src);
    // A stalled card delivers nothing; the wait ends at a flush. The frames it did not deliver
    // are gone: the next one is the frame of the clock's time now.
    bool stalled = false;
    // The wait happens before st->mutex is taken, so setCaps() is not held up by a stall.
    while (st->card->Stalled()) {
        stalled = true;
        if (st->flushing) return GST_FLOW_FLUSHING;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // max() keeps the count from going back. Stalled at frame 100 and released when the clock is
    // at 250, the source goes on with 250.
    if (stalled) st->frame = std::max(st->frame, runningFrame(GST_ELEMENT(src)));
    // Lost numbers are skipped, not reused, so they leave a gap in both timestamps and offsets.
    while (st->card->LosesFrame(st->frame))
        ++st->frame;
    // Picture() locks and releases the card's mutex before st->mutex is taken, so the two are not
    // held together here.
    SimulatedPicture now = st->card->Picture();
    std::lock_guard lock(st->mutex);
    if (!st->negotiated) return GST_FLOW_NOT_NEGOTIATED;
    const PictureFormat& f = st->format;
    // now.band carries frame 0, so the running number does not count as a change and an unchanged
    // picture is reused.
    if (!st->prepared || !(now == st->shown)) {
        st->picture = now.scene == Scene::Snow ? PrepareSnow(f) : PrepareScene(now.scene, f, now.controls);
        st->shown = now;
        st->prepared = true;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return GST_FLOW_ERROR;
    // Limits the copy to the smaller of the buffer and one frame.
    const size_t bytes = std::min(map.size, f.FrameBytes());
    const uint8_t* from = st->picture.data();
    // The snow pool is larger than what is shown at once; the frame number picks where this frame
    // starts in it.
    if (now.scene == Scene::Snow) from += SnowWindow(f, st->frame);
    std::memcpy(map.data, from, bytes);
    // Stamped into the buffer after the copy, so the cached picture stays free of old frame
    // numbers. A shortened frame gets no band.
    if (now.hasBand && bytes == f.FrameBytes()) {
        BandWord word = now.band;
        word.frame = static_cast<uint32_t>(st->frame);
        StampBand(map.data, f, EncodeBand(word));
    }
    gst_buffer_unmap(buffer, &map);
    gst_buffer_set_size(buffer, bytes);
    // Computed from the number rather than summed up, so skipped frames need no correction: frame
    // 30 is at 1000999980 ns.
    GST_BUFFER_PTS(buffer) = st->frame * kFramePeriod;
    GST_BUFFER_DURATION(buffer) = kFramePeriod;
    GST_BUFFER_OFFSET(buffer) = st->frame;
    GST_BUFFER_OFFSET_END(buffer) = st->frame + 1;
    ++st->frame;
    media::Publish(buffer);
    return GST_FLOW_OK;
}

void finalize(GObject* object) {
    // Drops this source's share of the card, and must precede the parent's finalize, after which
    // the instance is no longer usable.
    delete state(object);
    G_OBJECT_CLASS(tvs_sim_video_src_parent_class)->finalize(object);
}

void tvs_sim_video_src_init(TvsSimVideoSrc* self) {
    self->state = new SourceState;
    // A live source produces buffers only in PLAYING, and the base class then synchronises them to
    // the clock.
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
    media::Publish(self);
}

GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

void tvs_sim_video_src_class_init(TvsSimVideoSrcClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    gst_element_class_set_static_metadata(element, "Simulated card video", "Source/Video",
                                          "The simulated card's pictures", "tvsuite");
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    base->get_caps = getCaps;
    base->fixate = fixate;
    base->set_caps = setCaps;
    base->start = start;
    base->unlock = unlock;
    base->unlock_stop = unlockStop;
    // fill() does not wait for a frame's time; the base class does, using the times this callback
    // reports.
    base->get_times = LiveSourceTimes;
    base->query = query;
    GST_PUSH_SRC_CLASS(klass)->fill = fill;
}

bool addPin(GstBin* bin, const std::shared_ptr<SimulatedCard>& card, const char* padName, const char* pinName,
            const media::GUID& category) {
    auto* src = static_cast<TvsSimVideoSrc*>(g_object_new(tvs_sim_video_src_get_type(), nullptr));
    // Set before the source joins the bin, since fill() uses the card without a null check.
    src->state->card = card;
    media::Publish(src);
    // The bin takes over the floating reference and owns the source from here on.
    gst_bin_add(bin, GST_ELEMENT(src));
    GstPad* target = gst_element_get_static_pad(GST_ELEMENT(src), "src");
    GstPad* ghost = gst_ghost_pad_new(padName, target);
    // The ghost pad holds its own reference to the target.
    gst_object_unref(target);
    media::SetPinName(ghost, pinName);
    media::SetPinCategory(ghost, category);
    return gst_element_add_pad(GST_ELEMENT(bin), ghost);
}

}  // namespace

HRESULT AddSimulatedVideoPins(GstBin* bin, std::shared_ptr<SimulatedCard> card) {
    if (!card) return media::E_POINTER;
    // The preview pin is tried only once the capture pin has been added.
    if (!addPin(bin, card, "capture", kCapturePinName, media::PIN_CATEGORY_CAPTURE) ||
        !addPin(bin, card, "preview", kPreviewPinName, media::PIN_CATEGORY_PREVIEW))
        return media::E_FAIL;
    return media::S_OK;
}

}  // namespace devices
