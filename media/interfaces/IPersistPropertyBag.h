#pragma once
// Saving an element's settings as named 32-bit integer properties (a host writing a graph out), and
// the class id it is made again from.

#include <cstdint>

#include "Interface.h"

namespace media {

// The host's store of named properties.
class IPropertyBag {
  public:
    virtual ~IPropertyBag() = default;
    virtual HRESULT Read(const char* name, int32_t* value) = 0;
    virtual HRESULT Write(const char* name, int32_t value) = 0;
};

class IPersistPropertyBag : public Interface {
  public:
    static constexpr GUID IID = MakeGuid("37D84F60-42CB-11CE-8135-00AA004BB851");

    virtual HRESULT GetClassID(GUID* clsid) = 0;
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* bag) = 0;
    virtual HRESULT Save(IPropertyBag* bag, bool clearDirty, bool saveAllProperties) = 0;
};

}  // namespace media
