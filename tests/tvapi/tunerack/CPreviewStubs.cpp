/*
 * Builds the filters that the preview tests plug into a media graph. Two GObject element types
 * carry C++ interface objects behind a pointer: an accessor registered with the type hands out the
 * object, the instance init creates it and finalize deletes it. One type answers E_FAIL
 * everywhere, the other appends the name of each call to a list owned by the test. The tone source
 * is an appsrc whose callback computes the next block of samples whenever data is wanted. The
 * functions in testsupport create an element, finish its setup and only then give it to the graph.
 */
#include "CPreviewStubs.h"

#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "IBasicAudio.h"
#include "IChannelMode.h"
#include "IStreamEncoderConfig.h"
#include "ITelopInPlace.h"
#include "IVideoWindow.h"
#include "ThreadAnnotations.h"

namespace {

using media::COLORREF;
using media::E_FAIL;
using media::HRESULT;

// Fails without writing through the pointers, so a caller's output variable keeps the value it had
// before the call.
struct RefusingWindow final : media::IVideoWindow {
    HRESULT put_Owner(platform::HWND) override { return E_FAIL; }
    HRESULT get_Owner(platform::HWND*) override { return E_FAIL; }
    HRESULT put_WindowStyle(int32_t) override { return E_FAIL; }
    HRESULT get_WindowStyle(int32_t*) override { return E_FAIL; }
    HRESULT SetWindowPosition(int32_t, int32_t, int32_t, int32_t) override { return E_FAIL; }
    HRESULT GetWindowPosition(int32_t*, int32_t*, int32_t*, int32_t*) override { return E_FAIL; }
    HRESULT put_Visible(int32_t) override { return E_FAIL; }
    HRESULT get_Visible(int32_t*) override { return E_FAIL; }
    HRESULT put_AutoShow(int32_t) override { return E_FAIL; }
    HRESULT get_AutoShow(int32_t*) override { return E_FAIL; }
    HRESULT put_MessageDrain(platform::HWND) override { return E_FAIL; }
    HRESULT get_MessageDrain(platform::HWND*) override { return E_FAIL; }
};

struct RefusingTelop final : media::ITelopInPlace {
    HRESULT Reserved1() override { return E_FAIL; }
    HRESULT Reserved2() override { return E_FAIL; }
    HRESULT Reserved3() override { return E_FAIL; }
    HRESULT Reserved4() override { return E_FAIL; }
    HRESULT GetTelopMode(uint32_t*) override { return E_FAIL; }
    HRESULT SetTelopMode(uint32_t) override { return E_FAIL; }
    HRESULT GetTelopChannel(uint32_t*) override { return E_FAIL; }
    HRESULT SetTelopChannel(uint32_t) override { return E_FAIL; }
    HRESULT IsTelopEnabled(uint32_t*) override { return E_FAIL; }
    HRESULT EnableTelop(uint32_t) override { return E_FAIL; }
    HRESULT Reserved5() override { return E_FAIL; }
    HRESULT SetTitleColor(COLORREF) override { return E_FAIL; }
    HRESULT GetTitleColor(COLORREF*) override { return E_FAIL; }
    HRESULT SetTitle(const char*) override { return E_FAIL; }
    HRESULT ClearTitle() override { return E_FAIL; }
    HRESULT GetTitleFontSize(uint32_t*) override { return E_FAIL; }
    HRESULT SetTitleFontSize(uint32_t) override { return E_FAIL; }
    HRESULT GetTitleBGColor(COLORREF*) override { return E_FAIL; }
    HRESULT DisableTitleBG(uint32_t) override { return E_FAIL; }
    HRESULT SetTitleBGColor(COLORREF) override { return E_FAIL; }
    HRESULT IsBoldTitle(uint32_t*) override { return E_FAIL; }
    HRESULT SetBoldTitle(uint32_t) override { return E_FAIL; }
    HRESULT GetTelopFontSize(uint32_t*) override { return E_FAIL; }
    HRESULT SetTelopFontSize(uint32_t) override { return E_FAIL; }
    HRESULT IsWide(uint32_t*) override { return E_FAIL; }
    HRESULT SetWide(uint32_t) override { return E_FAIL; }
    HRESULT IsD1(uint32_t*) override { return E_FAIL; }
    HRESULT SetD1(uint32_t) override { return E_FAIL; }
    HRESULT GetTelopColor(COLORREF*) override { return E_FAIL; }
    HRESULT SetTelopColor(COLORREF) override { return E_FAIL; }
};

struct RefusingChannelMode final : media::IChannelMode {
    HRESULT GetMode(uint32_t*) override { return E_FAIL; }
    HRESULT SetMode(uint32_t) override { return E_FAIL; }
    HRESULT GetChannels(uint32_t*) override { return E_FAIL; }
};

struct RefusingAudio final : media::IBasicAudio {
    HRESULT put_Volume(int32_t) override { return E_FAIL; }
    HRESULT get_Volume(int32_t*) override { return E_FAIL; }
    HRESULT put_Balance(int32_t) override { return E_FAIL; }
    HRESULT get_Balance(int32_t*) override { return E_FAIL; }
};

// The interface objects have virtual functions and need real C++ construction. GObject only hands
// out zero-filled instance memory and runs no constructors, so they are grouped here and allocated
// with new rather than embedded in the element.
struct Refusals {
    RefusingAudio audio;
    RefusingWindow window;
    RefusingTelop telop;
    RefusingChannelMode channelMode;
};

// The parent must stay the first member: GObject treats a pointer to the instance as a pointer to
// its parent, and the reinterpret_casts below rely on the same address.
struct TunerackRefusing {
    GstElement parent;
    // Owned by the element, from the instance init until finalize.
    Refusals* refusals;
};
// As with the instance, the parent's class structure has to come first.
struct TunerackRefusingClass {
    GstElementClass parent_class;
};

// The accessors return the address of a member inside Refusals, so the pointer is good only as
// long as the element lives.
media::Interface* audioOf(GObject* o) {
    return &reinterpret_cast<TunerackRefusing*>(o)->refusals->audio;
}
media::Interface* windowOf(GObject* o) {
    return &reinterpret_cast<TunerackRefusing*>(o)->refusals->window;
}
media::Interface* telopOf(GObject* o) {
    return &reinterpret_cast<TunerackRefusing*>(o)->refusals->telop;
}
media::Interface* channelModeOf(GObject* o) {
    return &reinterpret_cast<TunerackRefusing*>(o)->refusals->channelMode;
}

// The macro writes tunerack_refusing_get_type and the parent_class pointer used in finalize. The
// four registrations run once, when the type is first asked for, and so before any instance
// exists. A further interface needs a member in Refusals, an accessor and a line here.
G_DEFINE_TYPE_WITH_CODE(TunerackRefusing, tunerack_refusing, GST_TYPE_ELEMENT,
                        media::ImplementInterface(g_define_type_id, media::IBasicAudio::IID, audioOf);
                        media::ImplementInterface(g_define_type_id, media::IVideoWindow::IID, windowOf);
                        media::ImplementInterface(g_define_type_id, media::ITelopInPlace::IID, telopOf);
                        media::ImplementInterface(g_define_type_id, media::IChannelMode::IID, channelModeOf))

void tunerack_refusing_init(TunerackRefusing* self) {
    self->refusals = new Refusals;
}
void finalize(GObject* object) {
    // The element's own objects go first, then the call is passed up; without that GstElement and
    // GObject would not release what they hold.
    delete reinterpret_cast<TunerackRefusing*>(object)->refusals;
    G_OBJECT_CLASS(tunerack_refusing_parent_class)->finalize(object);
}
void tunerack_refusing_class_init(TunerackRefusingClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
}

// Getters succeed without filling in their output, so code under test that reads a value back sees
// whatever it had put there.
struct RecordingConfig final : media::IStreamEncoderConfig {
    // Borrowed, and null until AddRecordingEncoder sets it. Both note overloads dereference it
    // unchecked, so no interface method may run before that.
    std::vector<std::string>* calls = nullptr;
    // Setters add the value in decimal after one space: SetMpegType(2) is recorded as "SetMpegType
    // 2". Tests compare these strings, so the format is part of the contract.
    HRESULT note(const char* method, uint32_t value) {
        calls->push_back(std::string(method) + " " + std::to_string(value));
        return media::S_OK;
    }
    // Getters are recorded by name alone, since their pointer arguments say nothing that a test
    // could compare.
    HRESULT note(const char* method) {
        calls->push_back(method);
        return media::S_OK;
    }
    HRESULT GetDataRate(uint32_t*) override { return note("GetDataRate"); }
    HRESULT SetDataRate(uint32_t v) override { return note("SetDataRate", v); }
    HRESULT GetDCT(uint32_t*) override { return note("GetDCT"); }
    HRESULT SetDCT(uint32_t v) override { return note("SetDCT", v); }
    HRESULT GetMpegFDCTMode(uint32_t*) override { return note("GetMpegFDCTMode"); }
    HRESULT SetMpegFDCTMode(uint32_t v) override { return note("SetMpegFDCTMode", v); }
    HRESULT GetVideoTimeStampFlg(uint32_t*) override { return note("GetVideoTimeStampFlg"); }
    HRESULT SetVideoTimeStampFlg(uint32_t v) override { return note("SetVideoTimeStampFlg", v); }
    HRESULT GetAudioSyncFlg(uint32_t*) override { return note("GetAudioSyncFlg"); }
    HRESULT SetAudioSyncFlg(uint32_t v) override { return note("SetAudioSyncFlg", v); }
    HRESULT GetMpegType(uint32_t*) override { return note("GetMpegType"); }
    HRESULT SetMpegType(uint32_t v) override { return note("SetMpegType", v); }
    HRESULT GetMpegQuality(uint32_t*) override { return note("GetMpegQuality"); }
    HRESULT SetMpegQuality(uint32_t v) override { return note("SetMpegQuality", v); }
    HRESULT GetFrameMaxRate(uint32_t*) override { return note("GetFrameMaxRate"); }
    HRESULT SetFrameMaxRate(uint32_t v) override { return note("SetFrameMaxRate", v); }
    HRESULT GetFrameMinRate(uint32_t*) override { return note("GetFrameMinRate"); }
    HRESULT SetFrameMinRate(uint32_t v) override { return note("SetFrameMinRate", v); }
    HRESULT GetFrameRate(uint32_t*) override { return note("GetFrameRate"); }
    HRESULT SetFrameRate(uint32_t v) override { return note("SetFrameRate", v); }
    HRESULT GetAudioRate(uint32_t*, uint32_t*) override { return note("GetAudioRate"); }
    HRESULT SetAudioRate(uint32_t v) override { return note("SetAudioRate", v); }
    HRESULT SetMpegDoubleLine(uint32_t v) override { return note("SetMpegDoubleLine", v); }
};

struct TunerackRecording {
    GstElement parent;
    RecordingConfig* config;
};
struct TunerackRecordingClass {
    GstElementClass parent_class;
};

media::Interface* configOf(GObject* o) {
    return reinterpret_cast<TunerackRecording*>(o)->config;
}

// Same pattern as the refusing type, with a single interface.
G_DEFINE_TYPE_WITH_CODE(TunerackRecording, tunerack_recording, GST_TYPE_ELEMENT,
                        media::ImplementInterface(g_define_type_id, media::IStreamEncoderConfig::IID,
                                                  configOf))

void tunerack_recording_init(TunerackRecording* self) {
    // The object exists from here on, but its list is still missing.
    self->config = new RecordingConfig;
}
void finalizeRecording(GObject* object) {
    delete reinterpret_cast<TunerackRecording*>(object)->config;
    G_OBJECT_CLASS(tunerack_recording_parent_class)->finalize(object);
}
void tunerack_recording_class_init(TunerackRecordingClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalizeRecording;
}

// The tone generator: state used on the source's streaming thread only.
struct Tone {
    // Frames counts the sample pairs produced so far. It gives both the phase of the sines and the
    // timestamps, so blocks join without a jump.
    double leftHz, rightHz;
    uint64_t frames = 0;
};
// Must agree with the rate written out in the caps string of AddStereoTone; otherwise pitch and
// timestamps would both be off.
constexpr int kRate = 48000;
// Sample pairs per buffer, about 21.3 ms at 48 kHz.
constexpr int kBlock = 1024;

// Called by appsrc when its queue wants data; each call makes and pushes exactly one block.
void needData(GstAppSrc* src, guint, gpointer data) {
    // The counterpart of media::Publish in AddStereoTone; it comes before the first read of the
    // tone.
    media::Acquire(data);  // made on the test thread
    auto* tone = static_cast<Tone*>(data);
    // Four bytes per frame, two channels of 16 bits, which makes 4096 bytes a block.
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, kBlock * 4, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    auto* s = reinterpret_cast<int16_t*>(map.data);
    for (int i = 0; i < kBlock; ++i) {
        // Time is taken from the running total and not from the block start: in the second block i
        // = 0 gives 1024 / 48000 s, right after the last sample of the first.
        const double t = double(tone->frames + i) / kRate;
        // Left samples have even indices and right ones odd. The peak of 16384 is half of 32768,
        // which for a sine is an RMS level of about -9 dB, the figure the audio test expects.
        s[2 * i] = static_cast<int16_t>(16384 * std::sin(2 * M_PI * tone->leftHz * t));
        s[2 * i + 1] = static_cast<int16_t>(16384 * std::sin(2 * M_PI * tone->rightHz * t));
    }
    gst_buffer_unmap(buffer, &map);
    // Scaled from the total each time, so rounding does not add up: the second block starts at
    // 21333333 ns.
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(tone->frames, GST_SECOND, kRate);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(kBlock, GST_SECOND, kRate);
    // Only after the timestamp is set, because that needs the number of the block's first frame.
    tone->frames += kBlock;
    // The push takes over the buffer reference, so there is no unref here.
    gst_app_src_push_buffer(src, buffer);
}

// The destroy notification given to appsrc together with the callbacks; it ends the life of the
// Tone.
void freeTone(gpointer data) {
    delete static_cast<Tone*>(data);
}

// A gtest ASSERT needs a function returning void, so a failed add is only recorded and whatever is
// in f, possibly null, goes back to the test.
std::shared_ptr<media::Filter> add(media::Graph& graph, GstElement* element, const std::string& name) {
    std::shared_ptr<media::Filter> f;
    EXPECT_EQ(graph.AddElement(element, name, &f), media::S_OK) << name;
    return f;
}

}  // namespace

namespace testsupport {

std::shared_ptr<media::Filter> AddRefusingFilter(media::Graph& graph, const std::string& name) {
    return add(graph, GST_ELEMENT(g_object_new(tunerack_refusing_get_type(), nullptr)), name);
}

std::shared_ptr<media::Filter> AddRecordingEncoder(media::Graph& graph, std::vector<std::string>* calls) {
    auto* element =
        reinterpret_cast<TunerackRecording*>(g_object_new(tunerack_recording_get_type(), nullptr));
    // Set before the element joins the graph, so that no call through the interface can meet a
    // null list.
    element->config->calls = calls;
    return add(graph, GST_ELEMENT(element), "Recording Encoder");
}

std::shared_ptr<media::Filter> AddPlainFilter(media::Graph& graph, const std::string& name) {
    return add(graph, gst_element_factory_make("fakesink", nullptr), name);
}

std::shared_ptr<media::Filter> AddStereoTone(media::Graph& graph, double leftHz, double rightHz) {
    GstElement* src = gst_element_factory_make("appsrc", nullptr);
    // Rate, channel count and sample format describe what needData writes; change them together.
    GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2");
    // Time format makes appsrc work with the buffer timestamps. Without blocking, a push from
    // needData never waits on a full queue. The limit of 16384 bytes is four blocks, about 85 ms
    // of sound; the cast matters because g_object_set reads a 64-bit value from its variable
    // arguments.
    g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, "block", FALSE, "max-bytes",
                 guint64{kBlock * 4 * 4}, nullptr);
    // The property holds its own reference, so ours is dropped.
    gst_caps_unref(caps);
    // Zeroed so that the callbacks not used here are null. Appsrc copies the structure, which may
    // therefore live on the stack.
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = needData;
    auto* tone = new Tone{leftHz, rightHz};
    // Must come before the callbacks are set, since from then on the streaming thread may reach
    // the tone.
    media::Publish(tone);
    gst_app_src_set_callbacks(GST_APP_SRC(src), &callbacks, tone, freeTone);
    return add(graph, src, "Stereo Tone");
}

}  // namespace testsupport
