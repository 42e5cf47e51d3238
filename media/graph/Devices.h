#pragma once
// Devices by category and friendly name: the card's and the sound card's filters. Whoever provides
// devices (the simulated card, a V4L2 or ALSA backend, a test) registers a factory per device.

#include <functional>
#include <string>
#include <vector>

#include <gst/gst.h>

#include "HResult.h"
#include "Pin.h"

namespace media {

enum class DeviceCategory : int32_t {
    VideoCapture = 0,
    AudioCapture = 1,
    Crossbar = 2,
    TvTuner = 3,
    TvAudio = 4,
    AudioRenderer = 5,
};

// One device filter: an element for the pins that carry data (null for a purely analog device),
// and the analog pins the graph holds beside it.
struct DeviceInstance {
    GstElement* element = nullptr;  // the graph takes it (floating references are sunk)
    std::vector<AnalogPin> analogPins;
};

using DeviceFactory = std::function<HRESULT(DeviceInstance* out)>;

void RegisterDevice(DeviceCategory category, const std::string& friendlyName, DeviceFactory factory);
bool UnregisterDevice(DeviceCategory category, const std::string& friendlyName);
std::vector<std::string> EnumerateDevices(DeviceCategory category);

// The first device of the category whose friendly name begins with `name` (case-insensitive: the
// names come from settings slots that may cut a long name short). VFW_E_NOT_FOUND when none.
HRESULT CreateDevice(DeviceCategory category, const std::string& name, std::string* friendlyName,
                     DeviceInstance* out);

}  // namespace media
