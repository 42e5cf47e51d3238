/*
 * Drives what a viewer sees and hears of a media graph: the video window inside an owner window,
 * the sound level and channel choice, and the caption overlay. LoadVideoWindow and InitAudio take
 * their interfaces from the graph and InitTelop takes one from the overlay filter, while the voice
 * modes query the channel-mode filter on each call. The instance methods check the pointer they
 * need and return a code while it is empty, so the loading calls come first, though each group can
 * be set up without the others. The window rectangle belongs to the process, not the object.
 */
#include "CPreview.h"

#include <algorithm>
#include <mutex>

#include "FilterInterface.h"
#include "IChannelMode.h"
#include "messagebox/MessageBox.h"
#include "messages/Window.h"

namespace tunerack {

using namespace tvapi;
using media::FAILED;
using media::HRESULT;
using media::SUCCEEDED;

namespace {

// The channel-mode filter's modes.
constexpr uint32_t kChannelModeNone = 0;
constexpr uint32_t kChannelModeLeftMono = 1;
constexpr uint32_t kChannelModeRightMono = 2;
constexpr uint32_t kChannelModeLeftToRight = 3;
constexpr uint32_t kChannelModeRightToLeft = 4;

// The caption overlay's label modes.
constexpr uint32_t kTelopModeChannel = 0;  // "%dch"
constexpr uint32_t kTelopModeSVideo = 1;   // "S1"
constexpr uint32_t kTelopModeVideo = 2;    // "V1"
constexpr uint32_t kTelopModeCable = 3;    // "C%d"

constexpr uint32_t kMaxTelopFontSize = 128;

// One rectangle per process, shared by every video window: the picture keeps its place when a
// mode library rebuilds its graph. Positions are signed (the picture may sit above the owner).
struct SavedRect {
    // Guards the four numbers as one set, so that a reader does not get x of one rectangle with
    // the width of another.
    std::mutex mutex;
    int32_t x = 0, y = 0, width = 0, height = 0;
};
// The local static is built on the first call, and C++ guarantees that this happens once even when
// threads race for it.
SavedRect& savedRect() {
    static SavedRect rect;
    return rect;
}

// Only negative results count as failures, so S_FALSE and other success codes become TVAPI_OK.
uint32_t setFailed(HRESULT hr) {
    return FAILED(hr) ? TVAPI_ERR_SET : TVAPI_OK;
}
uint32_t getFailed(HRESULT hr) {
    return FAILED(hr) ? TVAPI_ERR_GET : TVAPI_OK;
}

// A 32-bit flag read through the interface into a BOOL; a null destination is the getter's failure.
template <class I>
uint32_t getFlag(I* telop, HRESULT (I::*get)(uint32_t*), BOOL* out) {
    // Read into a local first, so *out keeps its old value when the call fails. The member pointer
    // lets the bold, wide and D1 getters share this code.
    uint32_t value = 0;
    if (!out || FAILED((telop->*get)(&value))) return TVAPI_ERR_GET;
    *out = static_cast<BOOL>(value);
    return TVAPI_OK;
}

}  // namespace

CPreview::CPreview() noexcept = default;
CPreview::~CPreview() = default;

// ---- video window

uint32_t CPreview::LoadVideoWindow(media::Graph* graph, HWND owner) noexcept {
    // A loaded window has to be released before another is taken.
    if (pVideoWindow) return TVAPI_ERR_INVALID_STATE;
    if (!graph) return TVAPI_ERR_NO_GRAPH;
    if (!owner) return TVAPI_ERR_INVALID_PARAM;
    // Held in a local until the end: a failure at one of the checks leaves pVideoWindow empty, and
    // the load can be tried again.
    media::InterfacePtr<media::IVideoWindow> window;
    if (FAILED(graph->QueryInterface(&window))) return TVAPI_ERR_INVALID_HANDLE;
    if (FAILED(window->put_Owner(owner))) return TVAPI_ERR_INVALID_PARAM;
    // The child style confines the picture to the owner and makes its position relative to the
    // owner's client area.
    window->put_WindowStyle(media::WS_CHILD | media::WS_CLIPSIBLINGS | media::WS_CLIPCHILDREN);
    int32_t x, y, width, height;
    GetSavedWindowPosition(&x, &y, &width, &height);
    // Four zeros mean that no rectangle was saved. The client rectangle starts at 0, 0, so its
    // right and bottom serve as width and height: an owner of 640 by 480 gives 0, 0, 640, 480.
    // This default is not saved, so a later window takes its own owner's size.
    if (x == 0 && y == 0 && width == 0 && height == 0) {
        platform::RECT client{};
        platform::GetClientRect(owner, &client);
        x = client.left, y = client.top, width = client.right, height = client.bottom;
    }
    window->SetWindowPosition(x, y, width, height);
    // Mouse and keyboard messages that reach the video window are passed on to the owner, which
    // would otherwise miss them over the picture.
    window->put_MessageDrain(owner);
    // The window is shown explicitly on the next line; with automatic showing on, starting the
    // graph could bring back a picture that SetVisible had hidden.
    window->put_AutoShow(media::OAFALSE);
    window->put_Visible(media::OATRUE);
    pVideoWindow = std::move(window);
    return TVAPI_OK;
}

uint32_t CPreview::ReleaseVideoWindow() noexcept {
    if (!pVideoWindow) return TVAPI_ERR_UNAVAILABLE;
    // Hidden before it loses its owner, since it could otherwise appear on the desktop as a window
    // of its own. The saved rectangle stays for the next load.
    pVideoWindow->put_Visible(media::OAFALSE);
    pVideoWindow->put_Owner(nullptr);
    pVideoWindow->put_MessageDrain(nullptr);
    pVideoWindow->put_AutoShow(media::OATRUE);
    pVideoWindow.reset();
    return TVAPI_OK;
}

uint32_t CPreview::IsVisible(BOOL* visible) noexcept {
    if (!pVideoWindow) return TVAPI_ERR_UNAVAILABLE;
    // Compared with OATRUE and not cast, as automation's true is -1 while this layer uses 1.
    int32_t v = media::OAFALSE;
    if (!visible || FAILED(pVideoWindow->get_Visible(&v))) return TVAPI_ERR_INVALID_HANDLE;
    *visible = v == media::OATRUE ? 1 : 0;
    return TVAPI_OK;
}

uint32_t CPreview::SetVisible(BOOL visible) noexcept {
    if (!pVideoWindow) return TVAPI_ERR_UNAVAILABLE;
    if (FAILED(pVideoWindow->put_Visible(visible == 1 ? media::OATRUE : media::OAFALSE)))
        return TVAPI_ERR_INVALID_HANDLE;
    return TVAPI_OK;
}

uint32_t CPreview::GetWindowPosition(int32_t* x, int32_t* y, int32_t* width, int32_t* height) noexcept {
    if (!pVideoWindow) return TVAPI_ERR_UNAVAILABLE;
    if (FAILED(pVideoWindow->GetWindowPosition(x, y, width, height))) return TVAPI_ERR_INVALID_HANDLE;
    return TVAPI_OK;
}

uint32_t CPreview::SetWindowPosition(int32_t x, int32_t y, int32_t width, int32_t height) noexcept {
    if (!pVideoWindow) return TVAPI_ERR_UNAVAILABLE;
    // Saved before the move is tried, so the rectangle is kept for later windows even when this
    // one refuses it. With no window loaded nothing is saved here; SetSavedWindowPosition works
    // without one.
    SetSavedWindowPosition(x, y, width, height);
    if (FAILED(pVideoWindow->SetWindowPosition(x, y, width, height))) return TVAPI_ERR_INVALID_HANDLE;
    return TVAPI_OK;
}

uint32_t CPreview::GetSavedWindowPosition(int32_t* x, int32_t* y, int32_t* width, int32_t* height) noexcept {
    if (!x || !y || !width || !height) return TVAPI_ERR_NULL_POINTER;
    SavedRect& r = savedRect();
    std::lock_guard lock(r.mutex);
    *x = r.x, *y = r.y, *width = r.width, *height = r.height;
    return TVAPI_OK;
}

uint32_t CPreview::SetSavedWindowPosition(int32_t x, int32_t y, int32_t width, int32_t height) noexcept {
    SavedRect& r = savedRect();
    std::lock_guard lock(r.mutex);
    r.x = x, r.y = y, r.width = width, r.height = height;
    return TVAPI_OK;
}

uint32_t CPreview::GetOwnerWindow(HWND* owner) noexcept {
    if (!pVideoWindow) return TVAPI_ERR_UNAVAILABLE;
    if (!owner) return TVAPI_ERR_INIT_FAILED;
    if (FAILED(pVideoWindow->get_Owner(owner))) return TVAPI_ERR_GET;
    return TVAPI_OK;
}

uint32_t CPreview::SetOwnerWindow(HWND owner) noexcept {
    if (!pVideoWindow) return TVAPI_ERR_UNAVAILABLE;
    if (FAILED(pVideoWindow->put_Owner(owner))) return TVAPI_ERR_SET;
    // Moves the input messages over to the new owner too; they would go on to the old one
    // otherwise.
    pVideoWindow->put_MessageDrain(owner);
    return TVAPI_OK;
}

uint32_t CPreview::GetBorderColor(uint32_t*) noexcept {
    return pVideoWindow ? TVAPI_OK : TVAPI_ERR_UNAVAILABLE;
}

uint32_t CPreview::SetBorderColor(uint32_t) noexcept {
    return pVideoWindow ? TVAPI_OK : TVAPI_ERR_UNAVAILABLE;
}

// ---- sound

uint32_t CPreview::InitAudio(media::Graph* graph) noexcept {
    if (pBasicAudio) return TVAPI_ERR_INVALID_STATE;
    if (!graph) return TVAPI_ERR_NO_GRAPH;
    if (FAILED(graph->QueryInterface(&pBasicAudio))) return TVAPI_ERR_INVALID_HANDLE;
    return TVAPI_OK;
}

uint32_t CPreview::CloseAudio() noexcept {
    if (!pBasicAudio) return TVAPI_ERR_UNAVAILABLE;
    pBasicAudio.reset();
    return TVAPI_OK;
}

uint32_t CPreview::GetAudioVolume(int32_t* volume) noexcept {
    if (!pBasicAudio) return TVAPI_ERR_UNAVAILABLE;
    return getFailed(pBasicAudio->get_Volume(volume));
}

uint32_t CPreview::SetAudioVolume(int32_t volume) noexcept {
    if (!pBasicAudio) return TVAPI_ERR_UNAVAILABLE;
    // Hundredths of a decibel: 0 is full volume, -600 is 6 dB below it and -10000 is silence.
    // There is no amplification, so positive values are refused.
    if (volume < -10000 || volume > 0) return TVAPI_ERR_INVALID_PARAM;
    return FAILED(pBasicAudio->put_Volume(volume)) ? TVAPI_ERR_GET : TVAPI_OK;
}

uint32_t CPreview::GetAudioBalance(int32_t* balance) noexcept {
    if (!pBasicAudio) return TVAPI_ERR_UNAVAILABLE;
    return getFailed(pBasicAudio->get_Balance(balance));
}

uint32_t CPreview::SetAudioBalance(int32_t balance) noexcept {
    if (!pBasicAudio) return TVAPI_ERR_UNAVAILABLE;
    // 0 is centred; negative values quieten the right channel and positive ones the left, by up to
    // 100 dB.
    if (balance < -10000 || balance > 10000) return TVAPI_ERR_INVALID_PARAM;
    return setFailed(pBasicAudio->put_Balance(balance));
}

uint32_t CPreview::GetVoiceMode2(_VOICE_MODE* mode) noexcept {
    if (!pChannelModeFilter) return TVAPI_ERR_UNAVAILABLE;
    auto channelMode = FilterInterface<media::IChannelMode>(pChannelModeFilter);
    uint32_t value = 0;
    if (!channelMode || !mode || FAILED(channelMode->GetMode(&value))) return TVAPI_ERR_GET;
    // Modes 1 and 3 both read as main, and 2 and 4 both as sub, though SetVoiceMode2 writes 3 and
    // 4 for those choices.
    switch (value) {
        case kChannelModeNone:
            *mode = VOICE_MODE_MAIN_SUB;
            break;
        case kChannelModeLeftMono:
        case kChannelModeLeftToRight:
            *mode = VOICE_MODE_MAIN;
            break;
        case kChannelModeRightMono:
        case kChannelModeRightToLeft:
            *mode = VOICE_MODE_SUB;
            break;
        default:
            return TVAPI_ERR_GET;  // not a mode of the filter
    }
    return TVAPI_OK;
}

uint32_t CPreview::SetVoiceMode2(_VOICE_MODE mode) noexcept {
    if (!pChannelModeFilter) return TVAPI_ERR_UNAVAILABLE;
    auto channelMode = FilterInterface<media::IChannelMode>(pChannelModeFilter);
    if (!channelMode) return TVAPI_ERR_SET;
    uint32_t value = static_cast<uint32_t>(mode);  // anything else goes to the filter as it is
    // Five choices fold into three modes, so a read may not return what was set: mono comes back
    // as main, and stereo as main/sub.
    switch (mode) {
        case VOICE_MODE_MAIN:
        case VOICE_MODE_MONO:
            value = kChannelModeLeftToRight;
            break;
        case VOICE_MODE_SUB:
            value = kChannelModeRightToLeft;
            break;
        case VOICE_MODE_MAIN_SUB:
        case VOICE_MODE_STEREO:
            value = kChannelModeNone;
            break;
    }
    return setFailed(channelMode->SetMode(value));
}

// ---- channel label and title

uint32_t CPreview::InitTelop(_INPUT_SOURCE input, int32_t channel) noexcept {
    if (!pTelopFilter) return TVAPI_ERR_UNAVAILABLE;
    pTelopInPlace = FilterInterface<media::ITelopInPlace>(pTelopFilter);
    if (!pTelopInPlace) return TVAPI_ERR_INVALID_HANDLE;
    // An input that SetTelop does not know leaves the label mode as it was, and set-up goes on.
    // The label starts switched off until EnableTelop is called again with another value.
    SetTelop(input, channel);
    EnableTelop(0);
    return TVAPI_OK;
}

uint32_t CPreview::SetTelop(_INPUT_SOURCE input, int32_t channel) noexcept {
    if (!pTelopInPlace) return TVAPI_ERR_INIT_FAILED;
    // Only the tuner inputs carry a number: antenna channel 8 is labelled "8ch" and cable channel
    // 13 "C13". For composite and S-Video the channel is ignored.
    switch (input) {
        case INPUT_SOURCE_ANTENNA:
            pTelopInPlace->SetTelopMode(kTelopModeChannel);
            pTelopInPlace->SetTelopChannel(static_cast<uint32_t>(channel));
            break;
        case INPUT_SOURCE_COMPOSITE:
            pTelopInPlace->SetTelopMode(kTelopModeVideo);
            break;
        case INPUT_SOURCE_SVIDEO:
            pTelopInPlace->SetTelopMode(kTelopModeSVideo);
            break;
        case INPUT_SOURCE_CABLE:
            pTelopInPlace->SetTelopMode(kTelopModeCable);
            pTelopInPlace->SetTelopChannel(static_cast<uint32_t>(channel));
            break;
        default:
            return TVAPI_ERR_INVALID_PARAM;
    }
    return TVAPI_OK;
}

uint32_t CPreview::EnableTelop(BOOL enable) noexcept {
    if (!pTelopInPlace) return TVAPI_ERR_INIT_FAILED;
    // A refusal is told to the user and not to the caller: a failure here would end the main
    // program at every mode start.
    if (FAILED(pTelopInPlace->EnableTelop(static_cast<uint32_t>(enable))))
        platform::messageBox("Error", "Can't Enable Telop", platform::MB_OK | platform::MB_ICONERROR);
    return TVAPI_OK;
}

uint32_t CPreview::DisplayTitle(const char* title) noexcept {
    if (!pTelopInPlace) return TVAPI_ERR_INIT_FAILED;
    return setFailed(title ? pTelopInPlace->SetTitle(title) : pTelopInPlace->ClearTitle());
}

uint32_t CPreview::GetTitleFontSize(uint32_t* size) noexcept {
    if (!pTelopInPlace) return TVAPI_ERR_INIT_FAILED;
    return getFailed(pTelopInPlace->GetTitleFontSize(size));
}

uint32_t CPreview::SetTitleFontSize(uint32_t size) noexcept {
    if (!pTelopInPlace) return TVAPI_ERR_INIT_FAILED;
    return getFailed(pTelopInPlace->SetTitleFontSize(size));
}

uint32_t CPreview::GetTitleBGColor(COLORREF* colour) noexcept {
    if (!pTelopInPlace || !colour) return TVAPI_ERR_INIT_FAILED;
    return getFailed(pTelopInPlace->GetTitleBGColor(colour));
}

uint32_t CPreview::SetTitleBGColor(const COLORREF* colour) noexcept {
    if (!pTelopInPlace) return TVAPI_ERR_INIT_FAILED;
    if (!colour) {
        // The filter's answer is not passed on here, so a null colour gives TVAPI_OK once the
        // caption interface is held.
        pTelopInPlace->DisableTitleBG(0);
        return TVAPI_OK;
    }
    return setFailed(pTelopInPlace->SetTitleBGColor(*colour));
}

uint32_t CPreview::IsBoldTitle(BOOL* bold) noexcept {
    if (!pTelopInPlace) return TVAPI_ERR_INIT_FAILED;
    return getFlag(pTelopInPlace.get(), &media::ITelopInPlace::IsBoldTitle, bold);
}

uint32_t CPreview::SetBoldTitle(BOOL bold) noexcept {
    if (!pTelopInPlace) return TVAPI_ERR_INIT_FAILED;
    return getFailed(pTelopInPlace->SetBoldTitle(static_cast<uint32_t>(bold)));
}

uint32_t CPreview::GetTelopFontSize(uint32_t* size) noexcept {
    if (!pTelopInPlace) return TVAPI_ERR_INIT_FAILED;
    return getFailed(pTelopInPlace->GetTelopFontSize(size));
}

uint32_t CPreview::SetTelopFontSize(uint32_t size) noexcept {
    if (!pTelopInPlace) return TVAPI_ERR_INIT_FAILED;
    // Larger sizes are cut rather than refused: 200 goes to the filter as 128.
    return setFailed(pTelopInPlace->SetTelopFontSize(std::min(size, kMaxTelopFontSize)));
}

uint32_t CPreview::IsWide(BOOL* wide) noexcept {
    if (!pTelopInPlace) return TVAPI_ERR_INIT_FAILED;
    return getFlag(pTelopInPlace.get(), &media::ITelopInPlace::IsWide, wide);
}

uint32_t CPreview::SetWide(BOOL wide) noexcept {
    if (!pTelopInPlace) return TVAPI_ERR_INIT_FAILED;
    return setFailed(pTelopInPlace->SetWide(static_cast<uint32_t>(wide)));
}

uint32_t CPreview::IsD1(BOOL* d1) noexcept {
    if (!pTelopInPlace) return TVAPI_ERR_INIT_FAILED;
    return getFlag(pTelopInPlace.get(), &media::ITelopInPlace::IsD1, d1);
}

uint32_t CPreview::SetD1(BOOL d1) noexcept {
    if (!pTelopInPlace) return TVAPI_ERR_INIT_FAILED;
    return setFailed(pTelopInPlace->SetD1(static_cast<uint32_t>(d1)));
}

}  // namespace tunerack
