#pragma once
// The video capture device's picture controls: brightness, contrast, hue and the rest, each with
// its range; a property the device lacks gives E_PROP_ID_UNSUPPORTED.

#include "DeviceTypes.h"
#include "Interface.h"

namespace devices {

class IAMVideoProcAmp : public media::Interface {
  public:
    static constexpr media::GUID IID = media::MakeGuid("C6E13360-30AC-11D0-A18C-00A0C9118956");

    virtual HRESULT GetRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                             int32_t* defaultValue, int32_t* capsFlags) = 0;
    // Values outside the range and flags other than manual give E_INVALIDARG.
    virtual HRESULT Set(int32_t property, int32_t value, int32_t flags) = 0;
    virtual HRESULT Get(int32_t property, int32_t* value, int32_t* flags) = 0;
};

}  // namespace devices
