#pragma once
// The custom interface through which the players read and set how a stereo stream is heard.

#include <cstdint>

#include "ChannelModeIds.h"
#include "common/Unknown.h"

namespace humlet {

enum _CHANNEL_MODE : uint32_t {
    CHANNEL_MODE_NONE = 0,    // "No Function"
    CHANNEL_MODE_L_MONO = 1,  // "L Mono": right channel silenced
    CHANNEL_MODE_R_MONO = 2,  // "R Mono": left channel silenced
    CHANNEL_MODE_L_TO_R = 3,  // "L-->R Copy"
    CHANNEL_MODE_R_TO_L = 4,  // "R-->L Copy"
};
constexpr uint32_t kChannelModeCount = 5;

class IChannelMode : public IUnknown {
  public:
    virtual HRESULT GetMode(_CHANNEL_MODE* mode) = 0;
    // 0..4 stored; anything else E_INVALIDARG and the mode is kept.
    virtual HRESULT SetMode(_CHANNEL_MODE mode) = 0;
    // The channel count of the negotiated format; 0 before the first negotiation.
    virtual HRESULT GetChannels(uint32_t* channels) = 0;
};

}  // namespace humlet
