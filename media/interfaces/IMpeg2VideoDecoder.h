#pragma once
// The MPEG-2 video decoder's settings interface: the players give it 1 through its second method
// after loading. The value is kept and reported; this decoder has a single mode.

#include <cstdint>

#include "Interface.h"

namespace media {

class IMpeg2VideoDecoder : public Interface {
  public:
    static constexpr GUID IID = MakeGuid("D57EA8C7-994F-45CA-A659-FD713EAD036B");

    virtual HRESULT GetMode(int32_t* mode) = 0;
    virtual HRESULT SetMode(int32_t mode) = 0;
};

}  // namespace media
