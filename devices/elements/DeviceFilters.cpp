/*
 * Wraps the card's control interfaces in GStreamer elements, so that each can be found on its
 * element by interface id. Every maker follows the same path: create the element, give it a core
 * object that talks to the card, publish it, then describe its analog pins in the device instance.
 * The two capture makers also have the card fill the bin with real elements, and drop the bin if
 * that fails. An element owns its core and deletes it when it is finalized.
 */
#include "DeviceFilters.h"

#include "DeviceInterfaces.h"
#include "MediaType.h"
#include "ThreadAnnotations.h"

namespace devices {
namespace {

using media::AnalogPin;
using media::MEDIATYPE_AnalogAudio;
using media::MEDIATYPE_AnalogVideo;
using media::PINDIR_INPUT;
using media::PINDIR_OUTPUT;

// An element type whose instance holds one C++ interface object (created by its maker, deleted in
// finalize) and answers it by its id.
#define TVS_DEVICE_FILTER(Type, type_name, Parent, PARENT_TYPE, Core)                                      \
    struct Type {                                                                                          \
        Parent parent;                                                                                     \
        Core* core;                                                                                        \
    };                                                                                                     \
    struct Type##Class {                                                                                   \
        Parent##Class parent_class;                                                                        \
    };                                                                                                     \
    media::Interface* type_name##_interface(GObject* object) {                                             \
        return reinterpret_cast<Type*>(object)->core;                                                      \
    }                                                                                                      \
    G_DEFINE_TYPE_WITH_CODE(Type, type_name, PARENT_TYPE,                                                  \
                            media::ImplementInterface(g_define_type_id, Core::IID, type_name##_interface)) \
    void type_name##_finalize(GObject* object) {                                                           \
        delete reinterpret_cast<Type*>(object)->core;                                                      \
        G_OBJECT_CLASS(type_name##_parent_class)->finalize(object);                                        \
    }                                                                                                      \
    void type_name##_init(Type* self) {                                                                    \
        self->core = nullptr;                                                                              \
    }                                                                                                      \
    void type_name##_class_init(Type##Class* klass) {                                                      \
        G_OBJECT_CLASS(klass)->finalize = type_name##_finalize;                                            \
        gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), #Type, "Source/Analog",            \
                                              "A capture card's analog device", "tvsuite");                \
    }

// The IID each core answers to.
struct TunerCore : TunerInterface {
    using TunerInterface::TunerInterface;
    static constexpr media::GUID IID = IAMTVTuner::IID;
};
struct TvAudioCore : TvAudioInterface {
    using TvAudioInterface::TvAudioInterface;
    static constexpr media::GUID IID = IAMTVAudio::IID;
};
struct CrossbarCore : CrossbarInterface {
    using CrossbarInterface::CrossbarInterface;
    static constexpr media::GUID IID = IAMCrossbar::IID;
};
struct InputPinsCore : InputPinsInterface {
    using InputPinsInterface::InputPinsInterface;
    static constexpr media::GUID IID = IAudioInputPins::IID;
};

// The parent struct and the parent type must agree, GstElement with GST_TYPE_ELEMENT and GstBin
// with GST_TYPE_BIN, because GObject sizes and casts the instance by them. Only the audio capture
// filter is a bin here, since it has elements to hold; the other three just answer their
// interface.
TVS_DEVICE_FILTER(TvsTunerFilter, tvs_tuner_filter, GstElement, GST_TYPE_ELEMENT, TunerCore)
TVS_DEVICE_FILTER(TvsTvAudioFilter, tvs_tv_audio_filter, GstElement, GST_TYPE_ELEMENT, TvAudioCore)
TVS_DEVICE_FILTER(TvsCrossbarFilter, tvs_crossbar_filter, GstElement, GST_TYPE_ELEMENT, CrossbarCore)
TVS_DEVICE_FILTER(TvsAudioCaptureFilter, tvs_audio_capture_filter, GstBin, GST_TYPE_BIN, InputPinsCore)

// The video capture filter answers two interfaces: its decoder and its picture controls.
struct VideoCaptureCore {
    // Both parts are held by value, so the interface pointers handed out point inside the core and
    // last exactly as long as it does.
    DecoderInterface decoder;
    ProcAmpInterface procAmp;
    explicit VideoCaptureCore(const std::shared_ptr<Card>& card) : decoder(card), procAmp(card) {}
};
struct TvsVideoCaptureFilter {
    GstBin parent;
    VideoCaptureCore* core;
};
struct TvsVideoCaptureFilterClass {
    GstBinClass parent_class;
};
// The core is null from the init function until make sets it. Null has to be tested here, unlike
// in the macro's version, because this returns the address of a member, and a member address
// formed from a null core is not a usable null pointer.
media::Interface* videoDecoder(GObject* object) {
    auto* core = reinterpret_cast<TvsVideoCaptureFilter*>(object)->core;
    return core ? &core->decoder : nullptr;
}
media::Interface* videoProcAmp(GObject* object) {
    auto* core = reinterpret_cast<TvsVideoCaptureFilter*>(object)->core;
    return core ? &core->procAmp : nullptr;
}
// Written out by hand because the macro above registers a single interface per type. Each
// registration pairs an id with the function that finds that part of the core.
G_DEFINE_TYPE_WITH_CODE(TvsVideoCaptureFilter, tvs_video_capture_filter, GST_TYPE_BIN,
                        media::ImplementInterface(g_define_type_id, IAMAnalogVideoDecoder::IID, videoDecoder);
                        media::ImplementInterface(g_define_type_id, IAMVideoProcAmp::IID, videoProcAmp))
void tvs_video_capture_filter_finalize(GObject* object) {
    // The core goes first, while the instance memory still exists; the parent's finalize must come
    // last, as it completes the teardown. Deleting a null core does nothing, so an instance that
    // never got one is fine.
    delete reinterpret_cast<TvsVideoCaptureFilter*>(object)->core;
    G_OBJECT_CLASS(tvs_video_capture_filter_parent_class)->finalize(object);
}
void tvs_video_capture_filter_init(TvsVideoCaptureFilter* self) {
    // Runs inside g_object_new, before make has a core to store, so the accessors and finalize see
    // null rather than a stray pointer.
    self->core = nullptr;
}
void tvs_video_capture_filter_class_init(TvsVideoCaptureFilterClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = tvs_video_capture_filter_finalize;
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Video capture", "Source/Video",
                                          "A capture card's video capture device", "tvsuite");
}

// Creates an element of the given registered type and builds its core from the remaining
// arguments. T must be the instance struct of that same type, since the cast is not checked. The
// core is stored before Publish is called, so the element is already able to answer its interface
// by then.
template <class T, class Core, class... Args>
GstElement* make(GType type, Args&&... args) {
    auto* self = static_cast<T*>(g_object_new(type, nullptr));
    self->core = new Core(std::forward<Args>(args)...);
    media::Publish(self);
    return GST_ELEMENT(self);
}

}  // namespace

HRESULT MakeTunerFilter(const std::shared_ptr<Card>& card, media::DeviceInstance* out) {
    out->element = make<TvsTunerFilter, TunerCore>(tvs_tuner_filter_get_type(), card);
    out->analogPins = {{kTunerVideoPin, PINDIR_OUTPUT, MEDIATYPE_AnalogVideo, nullptr},
                       {kTunerAudioPin, PINDIR_OUTPUT, MEDIATYPE_AnalogAudio, nullptr}};
    return media::S_OK;
}

HRESULT MakeTvAudioFilter(const std::shared_ptr<Card>& card, media::DeviceInstance* out) {
    out->element = make<TvsTvAudioFilter, TvAudioCore>(tvs_tv_audio_filter_get_type(), card);
    out->analogPins = {{kTvAudioInPin, PINDIR_INPUT, MEDIATYPE_AnalogAudio, nullptr},
                       {kTvAudioOutPin, PINDIR_OUTPUT, MEDIATYPE_AnalogAudio, nullptr}};
    return media::S_OK;
}

// The number in each pin name is the pin's index within its direction, so inputs run from 0 to 4
// and outputs start again at 0. This order has to match the tables in
// CrossbarInterface::get_CrossbarPinInfo, which describe the same pins by index.
HRESULT MakeCrossbarFilter(const std::shared_ptr<Card>& card, media::DeviceInstance* out) {
    out->element = make<TvsCrossbarFilter, CrossbarCore>(tvs_crossbar_filter_get_type(), card);
    // The pin callback holds the card weakly so that the pin list does not keep it alive. If the
    // card is gone by the time a connection is made, the callback accepts it; otherwise the card
    // decides and can refuse.
    std::weak_ptr<Card> weak = card;
    out->analogPins = {
        {"0: Video Composite In", PINDIR_INPUT, MEDIATYPE_AnalogVideo, nullptr},
        {"1: Video Tuner In", PINDIR_INPUT, MEDIATYPE_AnalogVideo, nullptr},
        {"2: Video SVideo In", PINDIR_INPUT, MEDIATYPE_AnalogVideo, nullptr},
        {"3: Audio Tuner In", PINDIR_INPUT, MEDIATYPE_AnalogAudio, nullptr},
        {"4: Audio Line In", PINDIR_INPUT, MEDIATYPE_AnalogAudio, nullptr},
        {"0: Video Decoder Out", PINDIR_OUTPUT, MEDIATYPE_AnalogVideo,
         [weak] {
             auto c = weak.lock();
             return c ? c->AcceptVideoOutConnection() : media::S_OK;
         }},
        {"1: Audio Decoder Out", PINDIR_OUTPUT, MEDIATYPE_AnalogAudio, nullptr},
    };
    return media::S_OK;
}

HRESULT MakeVideoCaptureFilter(const std::shared_ptr<Card>& card, media::DeviceInstance* out) {
    GstElement* bin =
        make<TvsVideoCaptureFilter, VideoCaptureCore>(tvs_video_capture_filter_get_type(), card);
    // The bin must exist before the card can add its elements, so it is created first and has to
    // be undone on failure.
    HRESULT hr = card->BuildVideoCapture(GST_BIN(bin));
    if (media::FAILED(hr)) {
        // A new GStreamer element carries a floating reference. Sinking it first turns that into
        // an owned one, which the unref then drops, and finalizing the bin also deletes its core.
        // The device instance is not touched on this path.
        gst_object_unref(gst_object_ref_sink(bin));
        return hr;
    }
    out->element = bin;
    out->analogPins = {{kVideoCaptureInPin, PINDIR_INPUT, MEDIATYPE_AnalogVideo, nullptr}};
    return media::S_OK;
}

HRESULT MakeAudioCaptureFilter(const std::shared_ptr<SoundCard>& card, media::DeviceInstance* out) {
    GstElement* bin = make<TvsAudioCaptureFilter, InputPinsCore>(tvs_audio_capture_filter_get_type(), card);
    // Same order and same cleanup as for video: the sound card fills the finished bin, and a
    // failure releases it.
    HRESULT hr = card->BuildAudioCapture(GST_BIN(bin));
    if (media::FAILED(hr)) {
        gst_object_unref(gst_object_ref_sink(bin));
        return hr;
    }
    out->element = bin;
    // Cleared because the pins below are appended, and entries already in the instance would
    // otherwise stay. One input pin is made per name from Inputs(), the same names that key the
    // mixers in InputPinsInterface, so a pin's name can be passed straight to GetInputMixer.
    out->analogPins.clear();
    for (const std::string& input : card->Inputs())
        out->analogPins.push_back({input, PINDIR_INPUT, MEDIATYPE_AnalogAudio, nullptr});
    return media::S_OK;
}

}  // namespace devices
