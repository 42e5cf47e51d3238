#pragma once
// The card's TV sound decoder: the mode (AMTVAUDIO_MODE_* flags) and the modes the hardware has
// and the tuned broadcast offers.

#include "DeviceTypes.h"
#include "Interface.h"

namespace devices {

class IAMTVAudio : public media::Interface {
  public:
    static constexpr media::GUID IID = media::MakeGuid("83EC1C30-23D1-11D1-99E6-00A0C9560266");

    virtual HRESULT GetHardwareSupportedTVAudioModes(int32_t* modes) = 0;
    virtual HRESULT GetAvailableTVAudioModes(int32_t* modes) = 0;
    virtual HRESULT get_TVAudioMode(int32_t* mode) = 0;
    // Mono or stereo with at most one language: E_INVALIDARG for anything else.
    virtual HRESULT put_TVAudioMode(int32_t mode) = 0;
};

}  // namespace devices
