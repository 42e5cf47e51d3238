// The audio rate filter: resamples PCM to the rate set through its interface (48000 in the
// recording graphs); until a rate is set the input rate passes through. Pins "Input" and "Output".

#include <mutex>

#include "Elements.h"
#include "IAudioRateConfig.h"

namespace {

// The object behind the element's interface. It records the rate and passes it to the capsfilter,
// and its mutex serialises callers of the two methods.
class AudioRate : public media::IAudioRateConfig {
  public:
    explicit AudioRate(GstElement* capsfilter) : capsfilter_(capsfilter) {}

    media::HRESULT GetSampleRate(uint32_t* rate) override {
        if (!rate) return media::E_POINTER;
        // Before the first successful set this reports 0 with S_OK, so a caller must read 0 as "no
        // rate chosen".
        std::lock_guard lock(mutex_);
        *rate = rate_;
        return media::S_OK;
    }

    media::HRESULT SetSampleRate(uint32_t rate) override {
        // Both limits are accepted: 8000 and 192000 pass, 7999 and 0 do not. A refused value
        // leaves the previous rate in force, so passing 0 does not bring back the pass-through.
        if (rate < 8000 || rate > 192000) return media::E_INVALIDARG;
        std::lock_guard lock(mutex_);
        // Only the rate is fixed here. Sample format and channels stay open for negotiation.
        GstCaps* caps =
            gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, static_cast<int>(rate), nullptr);
        g_object_set(capsfilter_, "caps", caps, nullptr);
        // The capsfilter holds its own reference once the property is set, so the one created here
        // must be dropped.
        gst_caps_unref(caps);
        rate_ = rate;
        return media::S_OK;
    }

  private:
    // Borrowed: the bin owns the capsfilter, and this class neither references nor frees it.
    GstElement* capsfilter_;
    std::mutex mutex_;
    uint32_t rate_ = 0;
};

struct TvsAudioRate {
    GstBin parent;
    AudioRate* core;
};
struct TvsAudioRateClass {
    GstBinClass parent_class;
};

media::Interface* rateInterface(GObject* object);

G_DEFINE_TYPE_WITH_CODE(TvsAudioRate, tvs_audio_rate, GST_TYPE_BIN,
                        media::ImplementInterface(g_define_type_id, media::IAudioRateConfig::IID,
                                                  rateInterface))

TvsAudioRate* audioRate(gpointer p) {
    return reinterpret_cast<TvsAudioRate*>(p);
}

media::Interface* rateInterface(GObject* object) {
    return audioRate(object)->core;
}

void finalize(GObject* object) {
    delete audioRate(object)->core;
    G_OBJECT_CLASS(tvs_audio_rate_parent_class)->finalize(object);
}

void tvs_audio_rate_init(TvsAudioRate* self) {
    GstElement* resample = gst_element_factory_make("audioresample", "resample");
    GstElement* rate = gst_element_factory_make("capsfilter", "rate");
    gst_bin_add_many(GST_BIN(self), resample, rate, nullptr);
    // The filter has to follow the resampler: its caps are what make audioresample convert, and
    // while none are set the resampler has nothing to change.
    gst_element_link(resample, rate);
    GstPad* in = gst_element_get_static_pad(resample, "sink");
    GstPad* out = gst_element_get_static_pad(rate, "src");
    gst_element_add_pad(GST_ELEMENT(self), gst_ghost_pad_new("Input", in));
    gst_element_add_pad(GST_ELEMENT(self), gst_ghost_pad_new("Output", out));
    // The ghost pads keep their targets themselves, so the references from the lookups are
    // released.
    gst_object_unref(in);
    gst_object_unref(out);
    self->core = new AudioRate(rate);
}

void tvs_audio_rate_class_init(TvsAudioRateClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Audio Rate Filter",
                                          "Filter/Converter/Audio", "Resamples PCM audio to the rate set",
                                          "tvsuite");
}

}  // namespace

namespace media::elements {
gboolean RegisterAudioRate(GstPlugin* plugin) {
    return gst_element_register(plugin, "tvsaudiorate", GST_RANK_NONE, tvs_audio_rate_get_type());
}
}  // namespace media::elements
