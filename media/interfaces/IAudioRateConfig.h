#pragma once
// The audio rate filter's interface: the second method sets the output sampling rate.

#include <cstdint>

#include "Interface.h"

namespace media {

class IAudioRateConfig : public Interface {
  public:
    static constexpr GUID IID = MakeGuid("7D5F8BBE-735B-41C4-A097-3064AA591A56");

    // 0 while no rate was set (the input rate passes through).
    virtual HRESULT GetSampleRate(uint32_t* rate) = 0;
    // 8000..192000 Hz, else E_INVALIDARG.
    virtual HRESULT SetSampleRate(uint32_t rate) = 0;
};

}  // namespace media
