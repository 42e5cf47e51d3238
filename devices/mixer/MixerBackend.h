#pragma once
// What a mixer backend gives the mixer interface: its layout when opened, and the values of a
// control, all channels and items at once (channel-major: the items of channel 0 first).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MixerTypes.h"

namespace devices {

struct MixerControlModel {
    uint32_t id = 0;  // unique in its mixer
    uint32_t type = 0;
    uint32_t flags = 0;  // MIXERCONTROL_CONTROLF_*
    uint32_t items = 0;  // of a multiple control
    uint32_t minimum = 0, maximum = 0, steps = 0;
    std::string name, shortName;
};

struct MixerLineModel {
    uint32_t componentType = 0;
    std::string name, shortName;
    uint32_t channels = 1;
    std::vector<MixerControlModel> controls;
};

struct MixerDestinationModel {
    MixerLineModel line;
    std::vector<MixerLineModel> sources;
};

struct MixerModel {
    std::string productName;
    uint16_t manufacturer = 0, product = 0;
    uint32_t driverVersion = 0;
    std::vector<MixerDestinationModel> destinations;
};

// How many 32-bit values a control's details hold for all channels and items.
uint32_t ControlValueCount(const MixerLineModel& line, const MixerControlModel& control);

class MixerSession {
  public:
    virtual ~MixerSession();
    // The layout; a failure means the capabilities cannot be read.
    virtual MMRESULT Describe(const MixerModel** model) = 0;
    // Whether the line's controls can be read.
    virtual MMRESULT CheckControls(uint32_t) { return MMSYSERR_NOERROR; }
    virtual MMRESULT Read(uint32_t controlId, std::vector<uint32_t>* values) = 0;
    // Values already checked against the control's bounds.
    virtual MMRESULT Write(uint32_t controlId, const std::vector<uint32_t>& values) = 0;
};

class MixerBackend {
  public:
    virtual ~MixerBackend();
    virtual MMRESULT Open(std::unique_ptr<MixerSession>* session) = 0;
};

// The process's mixer devices in order: the simulated sound card's first (unless the simulated
// devices are hidden), then the ALSA cards'. Tests give a list of their own (several mixers, or
// none); an empty optional goes back to the process's own.
std::vector<std::shared_ptr<MixerBackend>> MixerDevices();
void SetMixerDevicesForTesting(std::vector<std::shared_ptr<MixerBackend>> devices);
void ResetMixerDevices();
// Mixers opened and not yet closed.
uint32_t OpenMixerCount();

}  // namespace devices
