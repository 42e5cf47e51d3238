#pragma once
// The root of every interface of the filter servers: asking an object for another of its interfaces.
// Lifetime is the owner's (a unique_ptr here, the GObject reference count in the element), so
// there is no reference counting of our own.

#include "common/Guid.h"
#include "common/HResult.h"

namespace filtercom {

// {00000000-0000-0000-C000-000000000046}
constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
  public:
    virtual ~IUnknown() = default;
    // S_OK with *object set, or E_NOINTERFACE with *object null; E_POINTER for a null object.
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
};

}  // namespace filtercom
