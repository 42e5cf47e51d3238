/*
 * Moves the encoder's settings between the filter and the state of a dialog, without drawing
 * anything. Connecting reads the filter into the page's values, activating turns those into
 * control states, and user events change only the control states. Applying, or deactivating, reads
 * the controls back into the values; applying then sends the values to the filter. Event handlers
 * do nothing until the page is active, and each accepted event ends in one command routine that
 * marks the page dirty and tells its site.
 */
#include "CEncoderPropertyPage.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace ferrolite {
namespace {

// Every count except one gets the stereo list, the same rule as the rate table uses.
std::span<const char* const> audioEntriesFor(uint32_t channels) {
    return channels == 1 ? std::span<const char* const>(kMonoAudioTexts)
                         : std::span<const char* const>(kStereoAudioTexts);
}

// Parsing stops at the first character that is not a digit, so text after the number is ignored;
// text with no leading digit gives 0.
uint32_t numberOf(const char* text) {
    uint32_t value = 0;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

// A list selection for an index, none when the list has no such entry.
int selectionOf(uint32_t index, size_t entries) {
    return index < entries ? static_cast<int>(index) : -1;
}

const RadioPair* pairOf(int id) {
    for (const RadioPair& pair : kEncoderPageRadioPairs)
        if (pair.first == id || pair.second == id) return &pair;
    return nullptr;
}

}  // namespace

HRESULT CEncoderPropertyPage::QueryInterface(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown) {
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CEncoderPropertyPage::Connect(IUnknown* object) {
    if (!object) return E_POINTER;
    void* found = nullptr;
    // A refused object leaves any earlier connection and its values as they were, since nothing is
    // assigned before this check.
    if (FAILED(object->QueryInterface(IID_IStreamEncoderConfig, &found)) || !found) return E_NOINTERFACE;
    // The page keeps a plain pointer and takes no ownership, so the object must stay alive until
    // the page is disconnected.
    config_ = static_cast<IStreamEncoderConfig*>(found);
    EncoderPageValues& v = values_;
    config_->GetDataRate(&v.videoKbps);
    config_->GetVideoTimeStampFlg(&v.timeStamp);
    config_->GetAudioSyncFlg(&v.audioSync);
    config_->GetMpegType(&v.mpegType);
    config_->GetMpegQuality(&v.quality);
    config_->GetAudioRate(&v.audioRate, &v.audioChannels);
    config_->GetDCT(&v.dct);
    config_->GetMpegFDCTMode(&v.fdct);
    config_->GetFrameMaxRate(&v.maxRateIndex);
    config_->GetFrameMinRate(&v.minRateIndex);
    config_->GetFrameRate(&v.startRateIndex);
    active_ = false;
    dirty_ = false;
    return S_OK;
}

HRESULT CEncoderPropertyPage::Disconnect() {
    if (!config_) return E_UNEXPECTED;
    config_ = nullptr;
    active_ = false;
    return S_OK;
}

HRESULT CEncoderPropertyPage::Activate() {
    if (!config_) return E_UNEXPECTED;
    // Connecting does not read the line setting. Activation sets it to zero on the filter, in step
    // with the Normal radio chosen below.
    config_->SetMpegDoubleLine(0);
    const EncoderPageValues& v = values_;
    EncoderPageControls& c = controls_;
    c.spinMin = kVideoKbpsMin;
    c.spinMax = kVideoKbpsMax;
    // Clamped in 64 bits before narrowing: a rate of 3000000000 would turn negative as int32_t and
    // land on the minimum instead of the maximum.
    c.spinPosition = static_cast<int32_t>(std::clamp<int64_t>(v.videoKbps, c.spinMin, c.spinMax));
    c.audioEntries = audioEntriesFor(v.audioChannels);
    // Stays -1, no selection, when the filter's rate matches no entry. Entries count in thousands,
    // so 224000 matches a text that starts with 224.
    c.audioSelection = -1;
    for (size_t i = 0; i < c.audioEntries.size(); ++i)
        if (numberOf(c.audioEntries[i]) == v.audioRate / 1000) c.audioSelection = static_cast<int>(i);
    c.timeStampRadio = v.timeStamp != 0 ? IDC_CALC_TIMESTAMP : IDC_ORIGINAL_FRAME;
    // A value outside the expected ones falls to the second radio of its choice, and reading back
    // stores that radio's value: a quality of 1 shows as Low and returns as 0, an MPEG type of 3
    // shows as MPEG-2 and returns as 2.
    c.audioSyncRadio = v.audioSync == 1 ? IDC_SYNC_AUDIO : IDC_SYNC_ORIGINAL;
    c.mpegTypeRadio = v.mpegType == 1 ? IDC_MPEG1 : IDC_MPEG2;
    c.qualityRadio = v.quality == 2 ? IDC_QUALITY_HIGH : IDC_QUALITY_LOW;
    c.dctRadio = v.dct != 0 ? IDC_DCT_4X4 : IDC_DCT_8X8;
    c.fdctChecked = v.fdct == 1;
    c.lineRadio = IDC_LINE_NORMAL;
    c.maxRateSelection = selectionOf(v.maxRateIndex, kFrameRateTexts.size());
    c.minRateSelection = selectionOf(v.minRateIndex, kFrameRateTexts.size());
    c.startRateSelection = selectionOf(v.startRateIndex, kFrameRateTexts.size());
    // Set once the controls are filled, because the event handlers and the read-back rely on them.
    active_ = true;
    return S_OK;
}

HRESULT CEncoderPropertyPage::Deactivate() {
    if (!config_) return E_UNEXPECTED;
    // Controls are read only if the page was active; before activation they do not yet reflect the
    // filter, and reading them would overwrite the values taken on connecting. A second call
    // therefore succeeds and changes nothing.
    const bool wasActive = active_;
    active_ = false;
    if (wasActive) readControls();
    return S_OK;
}

void CEncoderPropertyPage::readControls() {
    EncoderPageValues& v = values_;
    const EncoderPageControls& c = controls_;
    v.videoKbps = static_cast<uint32_t>(c.spinPosition);
    // Without a selection the rate stays as read from the filter, and Apply leaves it alone.
    audioChosen_ = c.audioSelection >= 0 && static_cast<size_t>(c.audioSelection) < c.audioEntries.size();
    // Turns the list's thousands back into bit/s, so an entry of 224 gives 224000.
    if (audioChosen_) v.audioRate = numberOf(c.audioEntries[static_cast<size_t>(c.audioSelection)]) * 1000;
    v.timeStamp = c.timeStampRadio == IDC_CALC_TIMESTAMP ? 1 : 0;
    v.audioSync = c.audioSyncRadio == IDC_SYNC_ORIGINAL ? 0 : 1;
    v.mpegType = c.mpegTypeRadio == IDC_MPEG1 ? 1 : 2;
    v.quality = c.qualityRadio == IDC_QUALITY_LOW ? 0 : 2;
    v.dct = c.dctRadio == IDC_DCT_4X4 ? 1 : 0;
    v.fdct = c.fdctChecked ? 1 : 0;
    // No selection reads as an index above 9: the filter keeps the rate it holds.
    v.maxRateIndex = static_cast<uint32_t>(c.maxRateSelection);
    v.minRateIndex = static_cast<uint32_t>(c.minRateSelection);
    v.startRateIndex = static_cast<uint32_t>(c.startRateSelection);
    v.doubleLine = c.lineRadio == IDC_LINE_NORMAL ? 0 : 1;
    config_->SetMpegDoubleLine(v.doubleLine);
}

HRESULT CEncoderPropertyPage::Apply() {
    if (!config_) return E_UNEXPECTED;
    // On an inactive page the values are sent as they stand, from the last deactivation or from
    // connecting.
    if (active_) readControls();
    const EncoderPageValues& v = values_;
    HRESULT result = S_OK;
    // Remembers the first failure while the remaining setters still run, so one refused setting
    // does not hold back the others.
    auto keep = [&](HRESULT hr) {
        if (SUCCEEDED(result) && FAILED(hr)) result = hr;
    };
    if (audioChosen_) keep(config_->SetAudioRate(v.audioRate));
    keep(config_->SetDataRate(v.videoKbps));
    keep(config_->SetVideoTimeStampFlg(v.timeStamp));
    keep(config_->SetAudioSyncFlg(v.audioSync));
    keep(config_->SetMpegType(v.mpegType));
    keep(config_->SetMpegQuality(v.quality));
    keep(config_->SetDCT(v.dct));
    keep(config_->SetMpegFDCTMode(v.fdct));
    // Maximum, minimum, then start: each limit uses the one set before it.
    keep(config_->SetFrameMaxRate(v.maxRateIndex));
    keep(config_->SetFrameMinRate(v.minRateIndex));
    keep(config_->SetFrameRate(v.startRateIndex));
    keep(config_->SetMpegDoubleLine(v.doubleLine));
    dirty_ = false;
    return result;
}

void CEncoderPropertyPage::SetVideoKbps(int32_t kbps) {
    if (!active_) return;
    // The limits are filled in by activation, which is why the active check has to come first.
    controls_.spinPosition = std::clamp(kbps, controls_.spinMin, controls_.spinMax);
    Command(IDC_VIDEO_KBPS);
}

void CEncoderPropertyPage::SelectListEntry(int listId, int index) {
    if (!active_) return;
    EncoderPageControls& c = controls_;
    const size_t entries = listId == IDC_AUDIO_KBPS ? c.audioEntries.size() : kFrameRateTexts.size();
    // An index outside the list clears the selection instead of being refused, and the page still
    // becomes dirty. An unknown list id leaves through the default case with nothing changed.
    const int selection = index >= 0 && static_cast<size_t>(index) < entries ? index : -1;
    switch (listId) {
        case IDC_AUDIO_KBPS:
            c.audioSelection = selection;
            break;
        case IDC_MAX_FRAME_RATE:
            c.maxRateSelection = selection;
            break;
        case IDC_MIN_FRAME_RATE:
            c.minRateSelection = selection;
            break;
        case IDC_START_FRAME_RATE:
            c.startRateSelection = selection;
            break;
        default:
            return;
    }
    Command(listId);
}

void CEncoderPropertyPage::ClickRadio(int id) {
    if (!active_) return;
    const RadioPair* pair = pairOf(id);
    if (!pair) return;
    EncoderPageControls& c = controls_;
    // Finds the choice the id belongs to by looking for the field that now holds either member of
    // its pair, then stores the id there, which also unchecks the partner. With MPEG-2 checked, a
    // click on MPEG-1 replaces only the MPEG type. This works only while each field holds a member
    // of its own pair.
    for (int* radio :
         {&c.dctRadio, &c.timeStampRadio, &c.audioSyncRadio, &c.mpegTypeRadio, &c.qualityRadio, &c.lineRadio})
        if (*radio == pair->first || *radio == pair->second) *radio = id;
    Command(id);
}

void CEncoderPropertyPage::ClickFdct() {
    if (!active_) return;
    controls_.fdctChecked = !controls_.fdctChecked;
    Command(IDC_FDCT_MODE);
}

// Needs no active check of its own, as the command routine makes it.
void CEncoderPropertyPage::ClickDefault() {
    Command(IDC_DEFAULT);
}

// Handlers call this after changing their control, so the site hears of a change already in place.
// The default button is the one id that changes controls here.
void CEncoderPropertyPage::Command(int controlId) {
    if (!active_) return;
    if (controlId == IDC_DEFAULT) {
        // "Quality" and "Line" keep their state.
        EncoderPageControls& c = controls_;
        c.spinPosition = 4000;
        // This is a position, not a rate, so the bit rate it stands for depends on whether the
        // mono or the stereo list is loaded.
        c.audioSelection = kDefaultAudioEntry;
        c.dctRadio = IDC_DCT_8X8;
        c.fdctChecked = false;
        c.timeStampRadio = IDC_ORIGINAL_FRAME;
        c.audioSyncRadio = IDC_SYNC_AUDIO;
        c.mpegTypeRadio = IDC_MPEG2;
        // Selects the first entry in all three frame-rate lists; -1 would mean no selection.
        c.maxRateSelection = c.minRateSelection = c.startRateSelection = 0;
    }
    dirty_ = true;
    // The site is optional; without one the page still records that it is dirty.
    if (site_) site_->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

}  // namespace ferrolite
