#pragma once
// What the device tests share: device filters made through the device directory and held by an
// interface, a graph that takes frames or sound from a capture filter's pins into the test, and
// the ALSA configuration with the test control device.

#include <gst/gst.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Devices.h"
#include "Graph.h"
#include "IAMAnalogVideoDecoder.h"
#include "IAMCrossbar.h"
#include "IAMTVAudio.h"
#include "IAMTVTuner.h"
#include "IAMVideoProcAmp.h"
#include "Interface.h"
#include "MediaType.h"
#include "MixerTypes.h"
#include "PictureFormat.h"

namespace testsupport {

// The interface I of a freshly made device filter; the pointer keeps the filter alive.
template <class I>
media::InterfacePtr<I> DeviceInterface(media::DeviceCategory category, const std::string& name) {
    media::DeviceInstance d;
    std::string found;
    media::InterfacePtr<I> out;
    if (media::FAILED(media::CreateDevice(category, name, &found, &d)) || !d.element) return out;
    gst_object_ref_sink(d.element);
    media::QueryInterface(G_OBJECT(d.element), &out);
    gst_object_unref(d.element);
    return out;
}

// The interfaces of a card's tuner, TV audio, crossbar and video capture filters.
struct CardInterfaces {
    media::InterfacePtr<devices::IAMTVTuner> tuner;
    media::InterfacePtr<devices::IAMTVAudio> audio;
    media::InterfacePtr<devices::IAMCrossbar> crossbar;
    media::InterfacePtr<devices::IAMAnalogVideoDecoder> decoder;
    media::InterfacePtr<devices::IAMVideoProcAmp> procAmp;
    // Made by the card's name ("Brivon"); false when one is missing.
    bool Load(const std::string& card);
    void Reset();
};

// Reads or writes a control's details, one 32-bit value a channel and item (`items` 0 for a
// control that is not multiple); `values` is sized to fit.
devices::MMRESULT MixerDetails(devices::HMIXER mixer, uint32_t controlId, uint32_t channels, uint32_t items,
                               std::vector<uint32_t>* values, bool write);

// How the picture of a video type lies in a frame.
devices::PictureFormat FormatOf(const media::MediaType& type);

// A graph of one device's capture filter with appsinks on the pins given a format; frames or
// sound are taken from the sinks while it runs.
class CaptureRun {
  public:
    // A video capture device: its capture and preview pins (a null format leaves a pin unconnected).
    CaptureRun(const std::string& videoDevice, const media::MediaType* capture,
               const media::MediaType* preview);
    // An audio capture device: its capture pin.
    explicit CaptureRun(const std::string& audioDevice);
    ~CaptureRun();

    bool ok() const { return ok_; }
    media::Graph& graph() { return *graph_; }
    std::shared_ptr<media::Filter> device() const { return device_; }
    media::HRESULT Run();
    media::HRESULT Stop();
    // The next buffer of a pin (0 capture, 1 preview) and its offset; false on timeout.
    bool Next(int pin, std::vector<uint8_t>* data, uint64_t* offset,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
    // Drops what a pin's sink holds, then `more` buffers: what follows was made after the call.
    void Drain(int pin, int more = 1);
    // Interleaved samples from the capture pin for at least `duration`.
    std::vector<int16_t> Sound(std::chrono::milliseconds duration);

  private:
    bool addSink(int pin, const media::GUID& category);
    std::unique_ptr<media::Graph> graph_;
    std::shared_ptr<media::Filter> device_;
    GstElement* sinks_[2] = {nullptr, nullptr};
    bool ok_ = false;
};

// Points ALSA at the test configuration, whose control device "tvstest" is the test plug-in.
void UseAlsaTestConfig();
inline constexpr const char* kAlsaTestControl = "tvstest";
inline constexpr const char* kAlsaTestCardName = "Loopcraft Test Audio";
// A raw element value of the test control device, channel `index`.
long AlsaTestValue(const char* element, unsigned index = 0);

}  // namespace testsupport
