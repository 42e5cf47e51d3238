/*
 * Lets a host reach the encoder filter's interfaces, its property page and its class id, saves the
 * video bit rate to a property bag and stores a run's statistics. The settings object keeps the
 * values; the code here checks pointers and passes values on.
 */
#include "CStreamEncoderFilter.h"

#include <new>
#include <utility>

namespace ferrolite {

CStreamEncoderFilter::CStreamEncoderFilter(SettingsReport report) : settings_(std::move(report)) {}

HRESULT CStreamEncoderFilter::QueryInterface(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    // IUnknown is reachable through several bases, so a request for it goes through one fixed base
    // and yields the same pointer each time.
    if (iid == IID_IStreamEncoderConfig || iid == IID_IUnknown)
        *object = static_cast<IStreamEncoderConfig*>(this);
    else if (iid == IID_ISpecifyPropertyPages)
        *object = static_cast<ISpecifyPropertyPages*>(this);
    else if (iid == IID_IPersistPropertyBag)
        *object = static_cast<IPersistPropertyBag*>(this);
    else if (iid == IID_IPersist)
        *object = static_cast<IPersist*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT CStreamEncoderFilter::GetPages(std::vector<CLSID>* pages) {
    if (!pages) return E_POINTER;
    try {
        // Replaces whatever the caller's vector held; a failed allocation becomes a result code
        // instead of an exception leaving the interface.
        pages->assign(1, CLSID_StreamEncoderPropertyPage);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CStreamEncoderFilter::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_StreamEncoder;
    return S_OK;
}

HRESULT CStreamEncoderFilter::Save(IPropertyBag* bag, bool, bool) {
    if (!bag) return E_POINTER;
    VARIANT value;
    value.vt = VT_I4;
    value.lVal = static_cast<int32_t>(settings_.Values().videoBitRate);
    return bag->Write("BitRate", &value);
}

void CStreamEncoderFilter::WriteStatistics(const EncoderRunStatistics& run) {
    std::lock_guard lock(filterLock_);
    settings_.WriteStatistics(run);
}

}  // namespace ferrolite
