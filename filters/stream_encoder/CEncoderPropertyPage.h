#pragma once
// The stream encoder's property page without its drawing: the state of every control of dialog
// 101 (EncoderPageResources.h), the page's values, and what reaches the filter when. The
// user-interface layer draws the controls from this state and forwards the user's actions here.
//
// The controls exist only while the page is active; a user action on an inactive page is ignored.

#include <cstdint>
#include <span>

#include "EncoderPageResources.h"
#include "IStreamEncoderConfig.h"
#include "common/PropertyPageSite.h"

namespace ferrolite {

// What the page holds of the filter's settings, filled from the interface at Connect.
struct EncoderPageValues {
    uint32_t videoKbps = 0;
    uint32_t audioRate = 0;  // bit/s
    uint32_t audioChannels = 0;
    uint32_t timeStamp = 0;
    uint32_t audioSync = 0;
    uint32_t mpegType = 0;
    uint32_t quality = 0;
    uint32_t dct = 0;
    uint32_t fdct = 0;
    uint32_t maxRateIndex = 0;
    uint32_t minRateIndex = 0;
    uint32_t startRateIndex = 0;
    uint32_t doubleLine = 0;  // the line choice last read from the controls
};

// The controls' state while the page is shown.
struct EncoderPageControls {
    int32_t spinMin = kVideoKbpsMin, spinMax = kVideoKbpsMax;
    int32_t spinPosition = kVideoKbpsMin;
    std::span<const char* const> audioEntries;  // the list for the channel count
    int audioSelection = -1;                    // -1: none
    int dctRadio = IDC_DCT_8X8;
    bool fdctChecked = false;
    int maxRateSelection = -1, minRateSelection = -1, startRateSelection = -1;
    int timeStampRadio = IDC_ORIGINAL_FRAME;
    int audioSyncRadio = IDC_SYNC_AUDIO;
    int mpegTypeRadio = IDC_MPEG2;
    int qualityRadio = IDC_QUALITY_LOW;
    int lineRadio = IDC_LINE_NORMAL;
};

class CEncoderPropertyPage final : public IUnknown {
  public:
    CEncoderPropertyPage() = default;
    CEncoderPropertyPage(const CEncoderPropertyPage&) = delete;
    CEncoderPropertyPage& operator=(const CEncoderPropertyPage&) = delete;

    HRESULT QueryInterface(const IID& iid, void** object) override;

    void SetPageSite(IPropertyPageSite* site) { site_ = site; }

    // Takes the object's IStreamEncoderConfig and reads every setting: E_POINTER for null,
    // E_NOINTERFACE when it has none. The object must outlive the connection.
    HRESULT Connect(IUnknown* object);
    HRESULT Disconnect();  // E_UNEXPECTED when not connected
    // Shows the page: resets the filter's double line at once, then fills the controls.
    HRESULT Activate();
    // Hides the page: reads the controls, which sets the line choice on the filter.
    HRESULT Deactivate();
    // Reads the controls when the page is shown, then sets every value on the filter.
    HRESULT Apply();

    // User actions, each followed by the control's command (which marks the page dirty).
    void SetVideoKbps(int32_t kbps);              // kept within the up-down range
    void SelectListEntry(int listId, int index);  // -1 clears the selection
    void ClickRadio(int id);
    void ClickFdct();
    void ClickDefault();
    // A command from a control while the page is active: "Default" resets the controls first;
    // every command marks the page dirty and tells the site.
    void Command(int controlId);

    bool IsActive() const { return active_; }
    bool IsDirty() const { return dirty_; }
    const EncoderPageValues& Values() const { return values_; }
    const EncoderPageControls& Controls() const { return controls_; }

  private:
    void readControls();

    IStreamEncoderConfig* config_ = nullptr;
    IPropertyPageSite* site_ = nullptr;
    EncoderPageValues values_;
    EncoderPageControls controls_;
    bool audioChosen_ = false;  // the audio list had a selection when last read
    bool active_ = false;
    bool dirty_ = false;
};

}  // namespace ferrolite
