/*
 * Lets a user choose the channel mode through radio buttons. Connect copies the filter's mode into
 * the page, InitDialog turns it into a checked button, Click changes only the page's copy, and
 * Apply sends that copy to the filter.
 */
#include "CChannelModePropertyPage.h"

#include "ChannelModePageResources.h"

namespace humlet {

HRESULT CChannelModePropertyPage::QueryInterface(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown) {
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CChannelModePropertyPage::Connect(IUnknown* object) {
    if (!object) return E_POINTER;
    void* found = nullptr;
    if (FAILED(object->QueryInterface(IID_IChannelMode, &found)) || !found) return E_NOINTERFACE;
    // The cast from void is valid only because QueryInterface stores an IChannelMode pointer for
    // this id.
    channelMode_ = static_cast<IChannelMode*>(found);
    _CHANNEL_MODE mode = CHANNEL_MODE_NONE;
    if (SUCCEEDED(channelMode_->GetMode(&mode))) mode_ = mode;
    dirty_ = false;
    return S_OK;
}

HRESULT CChannelModePropertyPage::Disconnect() {
    if (!channelMode_) return E_UNEXPECTED;
    channelMode_ = nullptr;
    return S_OK;
}

HRESULT CChannelModePropertyPage::InitDialog() {
    if (!channelMode_) return E_UNEXPECTED;
    uint32_t channels = 0;
    if (SUCCEEDED(channelMode_->GetChannels(&channels)) && channels == 2) {
        enabled_ = true;
        // Control ids follow the mode values: mode 2 checks kRadioFirst + 2, and Click subtracts
        // kRadioFirst to get back.
        checked_ = mode_ < kChannelModeCount ? kRadioFirst + static_cast<int>(mode_) : 0;
    } else {
        enabled_ = false;
        checked_ = kRadioFirst;
    }
    return S_OK;
}

void CChannelModePropertyPage::Click(int controlId) {
    if (!enabled_ || controlId < kRadioFirst || controlId > kRadioLast) return;
    const auto mode = static_cast<_CHANNEL_MODE>(controlId - kRadioFirst);
    // Choosing the current mode again must not mark the page dirty.
    if (mode == mode_) return;
    mode_ = mode;
    checked_ = controlId;
    dirty_ = true;
    if (site_) site_->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

HRESULT CChannelModePropertyPage::Apply() {
    if (!channelMode_) return E_UNEXPECTED;
    const HRESULT hr = channelMode_->SetMode(mode_);
    // After a failure the page stays dirty, so the choice still counts as unapplied.
    if (SUCCEEDED(hr)) dirty_ = false;
    return hr;
}

}  // namespace humlet
