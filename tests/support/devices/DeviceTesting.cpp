/*
 * Drives capture devices through a media graph and reads or sets the mixer values beside them. A
 * CaptureRun builds its graph on construction and ends each wanted pin in an appsink; after Run
 * the streaming threads fill these sinks and the test thread empties them through Next, on which
 * Drain and Sound rest. Construction stops at the first step that fails and sets ok_ only at its
 * end, so a graph may be partly built when ok_ is not set.
 */
#include "DeviceTesting.h"

#include <alsa/asoundlib.h>
#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "CardDevices.h"
#include "Mixer.h"
#include "ThreadAnnotations.h"

namespace testsupport {

bool CardInterfaces::Load(const std::string& card) {
    using media::DeviceCategory;
    tuner = DeviceInterface<devices::IAMTVTuner>(DeviceCategory::TvTuner, card + devices::kTunerSuffix);
    audio = DeviceInterface<devices::IAMTVAudio>(DeviceCategory::TvAudio, card + devices::kTvAudioSuffix);
    crossbar =
        DeviceInterface<devices::IAMCrossbar>(DeviceCategory::Crossbar, card + devices::kCrossbarSuffix);
    decoder = DeviceInterface<devices::IAMAnalogVideoDecoder>(DeviceCategory::VideoCapture,
                                                              card + devices::kCaptureSuffix);
    procAmp = DeviceInterface<devices::IAMVideoProcAmp>(DeviceCategory::VideoCapture,
                                                        card + devices::kCaptureSuffix);
    // All five must be found; after a false return the ones that were found stay held until Reset.
    return tuner && audio && crossbar && decoder && procAmp;
}

void CardInterfaces::Reset() {
    tuner.reset();
    audio.reset();
    crossbar.reset();
    decoder.reset();
    procAmp.reset();
}

// `values` is resized to channels times items, with 0 items counted as one: 2 channels and 0 items
// make 2 values. The call works directly on that storage, so a read leaves its results there, and
// a write with too few values sends zeros for the rest.
devices::MMRESULT MixerDetails(devices::HMIXER mixer, uint32_t controlId, uint32_t channels, uint32_t items,
                               std::vector<uint32_t>* values, bool write) {
    devices::MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = controlId;
    d.cChannels = channels;
    d.cMultipleItems = items;
    d.cbDetails = sizeof(devices::MIXERCONTROLDETAILS_UNSIGNED);
    values->resize(static_cast<size_t>(channels) * (items ? items : 1));
    d.paDetails = values->data();
    return write ? devices::mixerSetControlDetails(mixer, &d, devices::MIXER_SETCONTROLDETAILSF_VALUE)
                 : devices::mixerGetControlDetails(mixer, &d, devices::MIXER_GETCONTROLDETAILSF_VALUE);
}

// The type must carry a bitmap header. A positive height in an RGB header means rows stored
// bottom-up, so RGB24 with height 480 gives 480 rows and a true last argument, -480 gives 480 rows
// and false; YUY2 gives false for either sign.
devices::PictureFormat FormatOf(const media::MediaType& type) {
    const media::BITMAPINFOHEADER* bmi = type.bitmapHeader();
    const bool rgb = type.subtype == media::MEDIASUBTYPE_RGB24;
    return devices::PictureFormat::Make(rgb ? devices::PixelLayout::BGR24 : devices::PixelLayout::YUY2,
                                        std::abs(bmi->biWidth), std::abs(bmi->biHeight),
                                        rgb && bmi->biHeight > 0);
}

namespace {

GstElement* makeSink() {
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    // Without sync, buffers arrive as they come instead of waiting for the clock; max-buffers 0
    // sets no limit on the queue, so a slow test loses none; the end of the stream does not wait
    // for the queue to be emptied.
    g_object_set(sink, "sync", FALSE, "max-buffers", 0, "wait-on-eos", FALSE, nullptr);
    return sink;
}

}  // namespace

CaptureRun::CaptureRun(const std::string& videoDevice, const media::MediaType* capture,
                       const media::MediaType* preview) {
    if (media::FAILED(media::Graph::Create(&graph_))) return;
    if (media::FAILED(graph_->AddDevice(media::DeviceCategory::VideoCapture, videoDevice, &device_))) return;
    const media::MediaType* formats[2] = {capture, preview};
    const media::GUID categories[2] = {media::PIN_CATEGORY_CAPTURE, media::PIN_CATEGORY_PREVIEW};
    for (int pin = 0; pin < 2; ++pin) {
        // A null format leaves this pin unconnected and its sink null, which Next and Drain
        // accept.
        if (!formats[pin]) continue;
        media::StreamConfig* config = nullptr;
        // The format is set before the pin is linked to its sink.
        if (media::FAILED(graph_->FindStreamConfig(*device_, categories[pin], &config)) ||
            media::FAILED(config->SetFormat(*formats[pin])) || !addSink(pin, categories[pin]))
            return;
    }
    ok_ = true;
}

CaptureRun::CaptureRun(const std::string& audioDevice) {
    if (media::FAILED(media::Graph::Create(&graph_))) return;
    if (media::FAILED(graph_->AddDevice(media::DeviceCategory::AudioCapture, audioDevice, &device_))) return;
    // Sound comes through index 0, the one that Sound reads.
    ok_ = addSink(0, media::PIN_CATEGORY_CAPTURE);
}

CaptureRun::~CaptureRun() {
    // Streaming ends and the graph goes first; only then are the sinks' own references dropped.
    if (graph_) graph_->Stop();
    graph_.reset();
    for (GstElement* s : sinks_)
        if (s) gst_object_unref(s);
}

bool CaptureRun::addSink(int pin, const media::GUID& category) {
    GstElement* sink = makeSink();
    // This extra reference, taken before the graph gets the sink, keeps it usable for pulling and
    // is given back in the destructor even when adding or connecting fails.
    sinks_[pin] = GST_ELEMENT(gst_object_ref(sink));
    std::shared_ptr<media::Filter> f;
    if (media::FAILED(graph_->AddElement(sink, pin ? "preview sink" : "capture sink", &f))) return false;
    return media::SUCCEEDED(
        graph_->Connect(*device_, media::PinChoice::ByCategory(category), *f, media::PinChoice::Any()));
}

media::HRESULT CaptureRun::Run() {
    return graph_->Run();
}

media::HRESULT CaptureRun::Stop() {
    return graph_->Stop();
}

// Waits up to `timeout` for one buffer. False means no sink, no buffer in time or the end of the
// stream, and leaves `data` and `offset` untouched.
bool CaptureRun::Next(int pin, std::vector<uint8_t>* data, uint64_t* offset,
                      std::chrono::milliseconds timeout) {
    if (!sinks_[pin]) return false;
    GstSample* sample = gst_app_sink_try_pull_sample(
        GST_APP_SINK(sinks_[pin]), static_cast<GstClockTime>(timeout.count()) * GST_MSECOND);
    if (!sample) return false;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    media::Acquire(buffer);  // filled on a streaming thread
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    // Copied while mapped, since the memory may be reused once the sample is released.
    data->assign(map.data, map.data + map.size);
    gst_buffer_unmap(buffer, &map);
    if (offset) *offset = GST_BUFFER_OFFSET(buffer);
    gst_sample_unref(sample);
    return true;
}

void CaptureRun::Drain(int pin, int more) {
    if (!sinks_[pin]) return;
    // A zero timeout takes only what is already queued.
    while (GstSample* old = gst_app_sink_try_pull_sample(GST_APP_SINK(sinks_[pin]), 0))
        gst_sample_unref(old);
    std::vector<uint8_t> data;
    // These buffers arrive after the queue was emptied; one that does not come is passed over
    // silently.
    for (int i = 0; i < more; ++i)
        Next(pin, &data, nullptr);
}

std::vector<int16_t> CaptureRun::Sound(std::chrono::milliseconds duration) {
    std::vector<int16_t> out;
    // 48 frames a millisecond with two samples each: 100 ms asks for 9600 samples. Whole buffers
    // are appended, so the result can be longer, or shorter when Next fails.
    const size_t want = static_cast<size_t>(duration.count()) * 48 * 2;
    std::vector<uint8_t> data;
    while (out.size() < want && Next(0, &data, nullptr)) {
        const size_t n = data.size() / 2;
        const size_t at = out.size();
        out.resize(at + n);
        std::memcpy(out.data() + at, data.data(), n * 2);
    }
    return out;
}

void UseAlsaTestConfig() {
    ::setenv("ALSA_CONFIG_PATH", TVS_ALSA_TEST_CONFIG, 1);
    // Drops the configuration ALSA has cached, so that the next open reads the one named above.
    snd_config_update_free_global();
}

// Gives -1 when the control cannot be opened or the element cannot be read.
long AlsaTestValue(const char* element, unsigned index) {
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, kAlsaTestControl, 0) < 0) return -1;
    snd_ctl_elem_value_t* value;
    // Zeroed stack memory, so it needs no free; the element is then found by interface and name.
    snd_ctl_elem_value_alloca(&value);
    snd_ctl_elem_value_set_interface(value, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_value_set_name(value, element);
    long v = -1;
    if (snd_ctl_elem_read(ctl, value) >= 0) v = snd_ctl_elem_value_get_integer(value, index);
    snd_ctl_close(ctl);
    return v;
}

}  // namespace testsupport
