#pragma once
// Saving an object's settings as named properties: the persistence a host uses when it writes
// a graph's filters out as text. Only what the filters here read and write is kept: 32-bit
// integer properties named in UTF-8.

#include <cstdint>

#include "common/Persist.h"

namespace ferrolite {

using namespace filtercom;  // the COM shapes all filter servers share

enum VARENUM : uint16_t { VT_EMPTY = 0, VT_I4 = 3 };

struct VARIANT {
    uint16_t vt = VT_EMPTY;
    int32_t lVal = 0;  // VT_I4
};

// The host's store of named properties.
class IPropertyBag {
  public:
    virtual ~IPropertyBag() = default;
    virtual HRESULT Read(const char* name, VARIANT* value) = 0;
    virtual HRESULT Write(const char* name, const VARIANT* value) = 0;
};

// {37D84F60-42CB-11CE-8135-00AA004BB851}
constexpr IID IID_IPersistPropertyBag{
    0x37D84F60, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

class IPersistPropertyBag : public IPersist {
  public:
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* bag) = 0;
    virtual HRESULT Save(IPropertyBag* bag, bool clearDirty, bool saveAllProperties) = 0;
};

}  // namespace ferrolite
