/*
 * Lets the filter save its settings into the host's property bag, by wrapping that bag in the bag
 * type the filter knows for the length of one Save call.
 */
#include "ElementInterfaces.h"

namespace ferrolite {
namespace {

// The filter's bag calls reach the host's bag.
class BagBridge final : public IPropertyBag {
  public:
    explicit BagBridge(media::IPropertyBag& host) : host_(host) {}
    HRESULT Read(const char* name, VARIANT* value) override {
        if (!value) return E_POINTER;
        int32_t v = 0;
        const HRESULT hr = host_.Read(name, &v);
        if (SUCCEEDED(hr)) {
            value->vt = VT_I4;
            // The value is written only on success, so a failed read leaves the caller's VARIANT
            // as it was.
            value->lVal = v;
        }
        return hr;
    }
    HRESULT Write(const char* name, const VARIANT* value) override {
        if (!value) return E_POINTER;
        if (value->vt != VT_I4) return E_INVALIDARG;
        return host_.Write(name, value->lVal);
    }

  private:
    media::IPropertyBag& host_;
};

}  // namespace

HRESULT ElementInterfaces::Save(media::IPropertyBag* bag, bool clearDirty, bool saveAllProperties) {
    if (!bag) return E_POINTER;
    // The bridge lives on the stack, so it is valid only until Save returns.
    BagBridge bridge(*bag);
    return f_.Save(&bridge, clearDirty, saveAllProperties);
}

}  // namespace ferrolite
