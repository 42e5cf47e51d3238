#pragma once
// The video capture device's analog decoder: its TV format.

#include "DeviceTypes.h"
#include "Interface.h"

namespace devices {

class IAMAnalogVideoDecoder : public media::Interface {
  public:
    static constexpr media::GUID IID = media::MakeGuid("C6E13350-30AC-11D0-A18C-00A0C9118956");

    virtual HRESULT get_AvailableTVFormats(int32_t* formats) = 0;
    virtual HRESULT put_TVFormat(int32_t format) = 0;
    virtual HRESULT get_TVFormat(int32_t* format) = 0;
};

}  // namespace devices
