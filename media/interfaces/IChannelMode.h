#pragma once
// The channel-mode audio filter's interface, methods in slot order.

#include <cstdint>

#include "Interface.h"

namespace media {

class IChannelMode : public Interface {
  public:
    static constexpr GUID IID = MakeGuid("5BA4A660-39A2-11D5-B4F8-00902751CABA");

    virtual HRESULT GetMode(uint32_t* mode) = 0;
    virtual HRESULT SetMode(uint32_t mode) = 0;
    virtual HRESULT GetChannels(uint32_t* count) = 0;
};

}  // namespace media
