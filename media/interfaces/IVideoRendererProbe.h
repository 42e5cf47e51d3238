#pragma once
// What a headless video renderer saw: frames rendered and the last frame with its type.

#include <cstdint>
#include <vector>

#include "Interface.h"
#include "MediaType.h"

namespace media {

class IVideoRendererProbe : public Interface {
  public:
    static constexpr GUID IID = MakeGuid("759C6E27-37D4-4A87-958A-FB6190E779D4");

    virtual HRESULT GetFrameCount(int64_t* frames) = 0;
    // The picture shown last (rendered, or held by a paused graph); VFW_E_WRONG_STATE before any.
    virtual HRESULT GetLastFrame(std::vector<uint8_t>* bytes, AM_MEDIA_TYPE* type) = 0;
};

}  // namespace media
