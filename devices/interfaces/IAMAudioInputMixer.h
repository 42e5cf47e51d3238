#pragma once
// One input of the sound card's audio capture device: enabled inputs are what is captured.

#include "DeviceTypes.h"
#include "Interface.h"

namespace devices {

class IAMAudioInputMixer : public media::Interface {
  public:
    static constexpr media::GUID IID = media::MakeGuid("54C39221-8380-11D0-B3F0-00AA003761C5");

    virtual HRESULT put_Enable(BOOL enable) = 0;
    virtual HRESULT get_Enable(BOOL* enable) = 0;
};

// The audio capture device's inputs: its pins carry no data, so their input mixers are found
// through the filter by pin name (exactly as the pin is named). They live as long as the filter.
class IAudioInputPins : public media::Interface {
  public:
    static constexpr media::GUID IID = media::MakeGuid("5E7A2C11-4B0D-4F63-9C4E-2D8A61F0B3A7");

    // VFW_E_NOT_FOUND for a name that is not an input of the device.
    virtual HRESULT GetInputMixer(const char* pinName, IAMAudioInputMixer** mixer) = 0;
};

}  // namespace devices
