#pragma once
// The class id under which an object's saved settings can be made again.

#include "common/Unknown.h"

namespace filtercom {

// {0000010C-0000-0000-C000-000000000046}
constexpr IID IID_IPersist{0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IPersist : public IUnknown {
  public:
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

}  // namespace filtercom
