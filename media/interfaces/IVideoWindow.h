/*
 * Declares the abstract interface that places and shows the renderer's window, with the style bits
 * and the boolean values its methods take.
 */
#pragma once
// The video renderer's window: owner, style, position, visibility, auto-show and message drain.

#include <cstdint>

#include "Interface.h"
#include "messages/WindowTypes.h"

namespace media {

// Each style is a separate bit, so styles combine with a bitwise or: WS_CHILD with WS_CLIPSIBLINGS
// gives 0x44000000.
inline constexpr int32_t WS_CHILD = 0x40000000;
inline constexpr int32_t WS_CLIPSIBLINGS = 0x04000000;
inline constexpr int32_t WS_CLIPCHILDREN = 0x02000000;

class IVideoWindow : public Interface {
  public:
    static constexpr GUID IID = MakeGuid("770CEBE9-8DE8-4829-BAE2-145E4E1B1A82");

    virtual HRESULT put_Owner(platform::HWND owner) = 0;
    virtual HRESULT get_Owner(platform::HWND* owner) = 0;
    virtual HRESULT put_WindowStyle(int32_t style) = 0;
    virtual HRESULT get_WindowStyle(int32_t* style) = 0;
    // Takes a size, not a right and bottom edge: left 10 with width 320 ends at 330.
    virtual HRESULT SetWindowPosition(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
    virtual HRESULT GetWindowPosition(int32_t* left, int32_t* top, int32_t* width, int32_t* height) = 0;
    virtual HRESULT put_Visible(int32_t visible) = 0;  // OATRUE -1 / OAFALSE 0; non-zero shows
    virtual HRESULT get_Visible(int32_t* visible) = 0;
    virtual HRESULT put_AutoShow(int32_t autoShow) = 0;
    virtual HRESULT get_AutoShow(int32_t* autoShow) = 0;
    virtual HRESULT put_MessageDrain(platform::HWND drain) = 0;
    virtual HRESULT get_MessageDrain(platform::HWND* drain) = 0;
};

// True has all bits set, so test a visibility value against zero; a comparison with 1 would miss
// it.
inline constexpr int32_t OATRUE = -1;
inline constexpr int32_t OAFALSE = 0;

}  // namespace media
