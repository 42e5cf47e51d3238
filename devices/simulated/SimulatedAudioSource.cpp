/*
 * Produces the simulated sound card's recording as a live GStreamer source. AddSimulatedAudioPin
 * creates the element, gives it the card and exposes its pad on the bin; the base class then calls
 * start once per run and fill for each buffer. fill asks the card for the input and its levels,
 * mixes sine tones from shared tables and stamps the buffer. The running sample position gives
 * both the tone phase and the timestamps. The card must be set before streaming begins, since fill
 * uses it unchecked.
 */
#include "SimulatedAudioSource.h"

#include <gst/base/gstpushsrc.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "LiveSource.h"
#include "MediaType.h"
#include "PinMetadata.h"
#include "SimulatedCard.h"
#include "SimulatedSoundCard.h"
#include "ThreadAnnotations.h"

namespace devices {

// A table is filled on first request under the lock. It is never resized or erased afterwards, and
// map nodes do not move, so the returned pointer stays valid and can be read without the lock.
const int16_t* ToneTable(uint32_t hz) {
    static std::mutex mutex;
    static std::map<uint32_t, std::vector<int16_t>> tables;
    std::lock_guard lock(mutex);
    auto& t = tables[hz];
    if (t.empty()) {
        t.resize(kCaptureRate);
        for (int i = 0; i < kCaptureRate; ++i)
            t[static_cast<size_t>(i)] =
                static_cast<int16_t>(std::lround(32767.0 * std::sin(2 * M_PI * i / kCaptureRate)));
    }
    return t.data();
}

namespace {

constexpr int kFramesPerBuffer = kCaptureRate / 100;  // 10 ms
// Two channels of 16 bits, so a 480-frame buffer takes 1920 bytes.
constexpr int kBytesPerFrame = 4;

// Held by pointer because GObject allocates instances as raw zeroed memory and runs no C++
// constructors or destructors on them.
struct AudioState {
    std::shared_ptr<SimulatedSoundCard> card;
    uint64_t position = 0;  // samples from the start
};

struct TvsSimAudioSrc {
    // Must stay the first member: GObject casts treat a pointer to the instance as a pointer to
    // its parent.
    GstPushSrc parent;
    AudioState* state;
};
struct TvsSimAudioSrcClass {
    GstPushSrcClass parent_class;
};

G_DEFINE_TYPE(TvsSimAudioSrc, tvs_sim_audio_src, GST_TYPE_PUSH_SRC)

AudioState* state(gpointer p) {
    media::Acquire(p);
    return reinterpret_cast<TvsSimAudioSrc*>(p)->state;
}

GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)48000, "
                    "channels=(int)2, channel-mask=(bitmask)0x3"));

gboolean start(GstBaseSrc* src) {
    // A restart begins again at sample 0, and so at timestamp 0.
    state(src)->position = 0;
    gst_base_src_set_blocksize(src, kFramesPerBuffer * kBytesPerFrame);
    return TRUE;
}

gboolean query(GstBaseSrc* src, GstQuery* q) {
    if (AnswerLiveLatency(q, GST_MSECOND * 10)) return TRUE;
    // Other queries must reach the parent class, which this override would otherwise cut off.
    return GST_BASE_SRC_CLASS(tvs_sim_audio_src_parent_class)->query(src, q);
}

int16_t clampSample(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

// The tones of one side: half scale for one tone, a quarter each for two.
struct Side {
    // Zero entries are skipped and the rest packed to the front, so at() needs only the count.
    explicit Side(const uint32_t hz[2]) {
        for (int i = 0; i < 2; ++i)
            if (hz[i]) {
                tone[count] = hz[i];
                table[count++] = ToneTable(hz[i]);
            }
    }
    // The step through the table sets the pitch: at 1000 Hz, sample 12 reads entry 12000, a
    // quarter period, where the sine peaks at 32767. One tone then gives 32767 / 2 = 16383, and
    // two peaks together give 65534 / 4 = 16383 too. No tones give silence without dividing by
    // zero.
    int64_t at(uint64_t n) const {
        int64_t sum = 0;
        for (int i = 0; i < count; ++i)
            sum += table[i][(n * tone[i]) % kCaptureRate];
        return count ? sum / (2 * count) : 0;
    }
    uint32_t tone[2] = {};
    const int16_t* table[2] = {};
    int count = 0;
};

GstFlowReturn fill(GstPushSrc* src, GstBuffer* buffer) {
    AudioState* st = state(src);
    // Input, sound and levels are read once per buffer, so a change is heard from the next buffer
    // and never in the middle of one.
    const std::string input = st->card->CapturedInput();
    SimulatedSound sound;
    if (input == "AUX") sound = SimulatedCard::Instance()->Sound();  // the card's sound decoder
    // With no input enabled the levels stay 0, which silences the buffer while timestamps keep
    // running.
    uint32_t levelL = 0, levelR = 0;
    if (!input.empty()) st->card->RecordLevels(input, &levelL, &levelR);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return GST_FLOW_ERROR;
    const size_t frames = std::min<size_t>(map.size / kBytesPerFrame, kFramesPerBuffer);
    auto* out = reinterpret_cast<int16_t*>(map.data);
    const Side left(sound.left), right(sound.right);
    for (size_t i = 0; i < frames; ++i) {
        const uint64_t n = st->position + i;
        // 0xFFFF leaves the sample unchanged; level 0x8000 turns 16383 into 8191. The product is
        // 64 bits wide and cannot overflow.
        out[2 * i] = clampSample(left.at(n) * levelL / 0xFFFF);
        out[2 * i + 1] = clampSample(right.at(n) * levelR / 0xFFFF);
    }
    gst_buffer_unmap(buffer, &map);
    gst_buffer_set_size(buffer, frames * kBytesPerFrame);
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(st->position, GST_SECOND, kCaptureRate);
    // Taken as the difference of two scaled positions, so a buffer ends exactly where the next
    // begins and rounding cannot build up.
    GST_BUFFER_DURATION(buffer) =
        gst_util_uint64_scale(st->position + frames, GST_SECOND, kCaptureRate) - GST_BUFFER_PTS(buffer);
    GST_BUFFER_OFFSET(buffer) = st->position;
    GST_BUFFER_OFFSET_END(buffer) = st->position + frames;
    // Advanced only after the stamps above have used the old value; a failed map returns earlier
    // and skips no samples.
    st->position += frames;
    media::Publish(buffer);
    return GST_FLOW_OK;
}

void finalize(GObject* object) {
    // The state goes first, since the parent's finalize ends the instance's life.
    delete state(object);
    G_OBJECT_CLASS(tvs_sim_audio_src_parent_class)->finalize(object);
}

void tvs_sim_audio_src_init(TvsSimAudioSrc* self) {
    self->state = new AudioState;
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
    media::Publish(self);
}

void tvs_sim_audio_src_class_init(TvsSimAudioSrcClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    gst_element_class_set_static_metadata(element, "Simulated sound card", "Source/Audio",
                                          "The simulated sound card's recording", "tvsuite");
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    base->start = start;
    // These times make the base class hold a buffer back until its moment on the clock; without
    // them buffers would be produced as fast as they are taken.
    base->get_times = LiveSourceTimes;
    base->query = query;
    GST_PUSH_SRC_CLASS(klass)->fill = fill;
}

}  // namespace

HRESULT AddSimulatedAudioPin(GstBin* bin, std::shared_ptr<SimulatedSoundCard> card) {
    if (!card) return media::E_POINTER;
    auto* src = static_cast<TvsSimAudioSrc*>(g_object_new(tvs_sim_audio_src_get_type(), nullptr));
    src->state->card = std::move(card);
    media::Publish(src);
    // The bin takes over the new element's floating reference, so src needs no unref here.
    gst_bin_add(bin, GST_ELEMENT(src));
    GstPad* target = gst_element_get_static_pad(GST_ELEMENT(src), "src");
    GstPad* ghost = gst_ghost_pad_new("capture", target);
    // The ghost pad keeps its own hold on the target; this drops the reference that
    // gst_element_get_static_pad returned.
    gst_object_unref(target);
    media::SetPinName(ghost, kAudioCapturePinName);
    media::SetPinCategory(ghost, media::PIN_CATEGORY_CAPTURE);
    // Adding fails if the bin already has a pad named "capture", so a bin can hold one such pin.
    return gst_element_add_pad(GST_ELEMENT(bin), ghost) ? media::S_OK : media::E_FAIL;
}

}  // namespace devices
