#pragma once
// The viewing side of a graph: its video window, its sound (volume, balance, and the channel-mode
// filter's sound channel), and the channel label and programme title that the caption overlay
// draws into the picture. The owning graph class sets the filters and calls the methods; each
// returns a code of the TV API's result table. The filters belong to the owner.

#include <cstdint>
#include <memory>

#include "Filter.h"
#include "Graph.h"
#include "IBasicAudio.h"
#include "ITelopInPlace.h"
#include "IVideoWindow.h"
#include "Interface.h"
#include "Tvapi.h"

namespace tunerack {

using tvapi::BOOL;
using tvapi::COLORREF;
using tvapi::HWND;

class CPreview {
  public:
    CPreview() noexcept;
    ~CPreview();
    CPreview(const CPreview&) = delete;
    CPreview& operator=(const CPreview&) = delete;

    // Video window (TVAPI_ERR_UNAVAILABLE while none is loaded).
    uint32_t LoadVideoWindow(media::Graph* graph, HWND owner) noexcept;
    uint32_t ReleaseVideoWindow() noexcept;
    uint32_t IsVisible(BOOL* visible) noexcept;
    uint32_t SetVisible(BOOL visible) noexcept;
    uint32_t GetWindowPosition(int32_t* x, int32_t* y, int32_t* width, int32_t* height) noexcept;
    uint32_t SetWindowPosition(int32_t x, int32_t y, int32_t width, int32_t height) noexcept;
    // The rectangle every video window of the process opens at (all 0: the owner's client area).
    static uint32_t GetSavedWindowPosition(int32_t* x, int32_t* y, int32_t* width, int32_t* height) noexcept;
    static uint32_t SetSavedWindowPosition(int32_t x, int32_t y, int32_t width, int32_t height) noexcept;
    uint32_t GetOwnerWindow(HWND* owner) noexcept;
    uint32_t SetOwnerWindow(HWND owner) noexcept;
    uint32_t GetBorderColor(uint32_t* colour) noexcept;
    uint32_t SetBorderColor(uint32_t colour) noexcept;

    // Sound (TVAPI_ERR_UNAVAILABLE without basic audio, or for the voice modes without the
    // channel-mode filter).
    uint32_t InitAudio(media::Graph* graph) noexcept;
    uint32_t CloseAudio() noexcept;
    uint32_t GetAudioVolume(int32_t* volume) noexcept;
    uint32_t SetAudioVolume(int32_t volume) noexcept;
    uint32_t GetAudioBalance(int32_t* balance) noexcept;
    uint32_t SetAudioBalance(int32_t balance) noexcept;
    uint32_t GetVoiceMode2(tvapi::_VOICE_MODE* mode) noexcept;
    uint32_t SetVoiceMode2(tvapi::_VOICE_MODE mode) noexcept;

    // Channel label and title (TVAPI_ERR_INIT_FAILED while no caption interface is held).
    uint32_t InitTelop(tvapi::_INPUT_SOURCE input, int32_t channel) noexcept;
    uint32_t SetTelop(tvapi::_INPUT_SOURCE input, int32_t channel) noexcept;
    uint32_t EnableTelop(BOOL enable) noexcept;
    // The caller's bytes as they are: the filter's text encoding (Shift-JIS); null clears it.
    uint32_t DisplayTitle(const char* title) noexcept;
    uint32_t GetTitleFontSize(uint32_t* size) noexcept;
    uint32_t SetTitleFontSize(uint32_t size) noexcept;
    uint32_t GetTitleBGColor(COLORREF* colour) noexcept;
    // Null turns the title box off.
    uint32_t SetTitleBGColor(const COLORREF* colour) noexcept;
    uint32_t IsBoldTitle(BOOL* bold) noexcept;
    uint32_t SetBoldTitle(BOOL bold) noexcept;
    uint32_t GetTelopFontSize(uint32_t* size) noexcept;
    uint32_t SetTelopFontSize(uint32_t size) noexcept;
    uint32_t IsWide(BOOL* wide) noexcept;
    uint32_t SetWide(BOOL wide) noexcept;
    uint32_t IsD1(BOOL* d1) noexcept;
    uint32_t SetD1(BOOL d1) noexcept;

    // Set by the owner.
    std::shared_ptr<media::Filter> pVideoRenderer;
    // Set by the players.
    std::shared_ptr<media::Filter> pAudioRenderer;
    std::shared_ptr<media::Filter> pChannelModeFilter;
    // Taken by LoadVideoWindow and InitAudio.
    media::InterfacePtr<media::IVideoWindow> pVideoWindow;
    media::InterfacePtr<media::IBasicAudio> pBasicAudio;
    // Set by the capture and surf graphs; its interface is taken by InitTelop.
    std::shared_ptr<media::Filter> pTelopFilter;
    media::InterfacePtr<media::ITelopInPlace> pTelopInPlace;
};

}  // namespace tunerack
