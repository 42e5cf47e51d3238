#pragma once
// The device filters' elements: the tuner, TV audio and crossbar carry no data (elements without
// pads that answer their interfaces; the graph holds their analog pins), the video capture filter
// is a bin with the capture and preview pins, the audio capture filter a bin with its capture pin.

#include <gst/gst.h>

#include <memory>

#include "Card.h"
#include "Devices.h"
#include "SoundCard.h"

namespace devices {

// Names of the analog pins.
inline constexpr const char* kTunerVideoPin = "Analog Video";
inline constexpr const char* kTunerAudioPin = "Analog Audio";
inline constexpr const char* kTvAudioInPin = "TVAudio In";
inline constexpr const char* kTvAudioOutPin = "TVAudio Out";
inline constexpr const char* kVideoCaptureInPin = "Analog Video In";

HRESULT MakeTunerFilter(const std::shared_ptr<Card>& card, media::DeviceInstance* out);
HRESULT MakeTvAudioFilter(const std::shared_ptr<Card>& card, media::DeviceInstance* out);
HRESULT MakeCrossbarFilter(const std::shared_ptr<Card>& card, media::DeviceInstance* out);
HRESULT MakeVideoCaptureFilter(const std::shared_ptr<Card>& card, media::DeviceInstance* out);
HRESULT MakeAudioCaptureFilter(const std::shared_ptr<SoundCard>& card, media::DeviceInstance* out);

}  // namespace devices
