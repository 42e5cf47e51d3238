#pragma once
// The channel-mode property page without its drawing: which radio is checked, whether the
// radios are enabled, the mode chosen and whether it is applied yet. The user-interface layer
// draws the dialog from ChannelModePageResources.h and forwards its events here.

#include <cstdint>

#include "IChannelMode.h"
#include "common/PropertyPageSite.h"

namespace humlet {

class CChannelModePropertyPage final : public IUnknown {
  public:
    CChannelModePropertyPage() = default;
    CChannelModePropertyPage(const CChannelModePropertyPage&) = delete;
    CChannelModePropertyPage& operator=(const CChannelModePropertyPage&) = delete;

    HRESULT QueryInterface(const IID& iid, void** object) override;

    void SetPageSite(IPropertyPageSite* site) { site_ = site; }

    // Takes the object's IChannelMode and reads its mode: E_POINTER for null, E_NOINTERFACE
    // when it has none. The object must outlive the connection.
    HRESULT Connect(IUnknown* object);
    // E_UNEXPECTED when not connected.
    HRESULT Disconnect();
    // Dialog initialisation: two channels check the mode's radio; any other count checks
    // "No Function" and disables all five.
    HRESULT InitDialog();
    // A click on one of the radios (by control id); other ids and disabled radios are ignored.
    void Click(int controlId);
    // Sets the page's mode on the filter.
    HRESULT Apply();

    int CheckedRadio() const { return checked_; }  // 0: none
    bool RadiosEnabled() const { return enabled_; }
    bool IsDirty() const { return dirty_; }

  private:
    IChannelMode* channelMode_ = nullptr;
    IPropertyPageSite* site_ = nullptr;
    _CHANNEL_MODE mode_ = CHANNEL_MODE_NONE;
    int checked_ = 0;
    bool enabled_ = true;
    bool dirty_ = false;
};

}  // namespace humlet
