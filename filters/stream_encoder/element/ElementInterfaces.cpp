#include "ElementInterfaces.h"

#include <new>

namespace ferrolite {
namespace {

media::GUID toMedia(const CLSID& g) {
    media::GUID m;
    m.Data1 = g.Data1;
    m.Data2 = g.Data2;
    m.Data3 = g.Data3;
    for (int i = 0; i < 8; ++i)
        m.Data4[i] = g.Data4[i];
    return m;
}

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

HRESULT ElementInterfaces::GetPages(std::vector<media::GUID>* pages) {
    if (!pages) return E_POINTER;
    std::vector<CLSID> ids;
    const HRESULT hr = f_.GetPages(&ids);
    if (FAILED(hr)) return hr;
    try {
        pages->clear();
        for (const CLSID& id : ids)
            pages->push_back(toMedia(id));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT ElementInterfaces::GetClassID(media::GUID* clsid) {
    if (!clsid) return E_POINTER;
    CLSID id{};
    const HRESULT hr = f_.GetClassID(&id);
    if (SUCCEEDED(hr)) *clsid = toMedia(id);
    return hr;
}

HRESULT ElementInterfaces::Save(media::IPropertyBag* bag, bool clearDirty, bool saveAllProperties) {
    if (!bag) return E_POINTER;
    BagBridge bridge(*bag);
    return f_.Save(&bridge, clearDirty, saveAllProperties);
}

}  // namespace ferrolite
