/*
 * Declares the abstract interface through which a host controls the caption overlay: its mode and
 * channel, the title, and the fonts and colors. A host obtains it by its IID through
 * QueryInterface. The small results 0, 1 and 9 are not negative, so SUCCEEDED is true for all
 * three and a caller must compare the value itself to tell them apart.
 */
#pragma once
// The caption overlay filter's interface, methods in slot order. Some setters answer the small
// result values 0, 1 and 9 instead of an HRESULT code, as the filter defines them.

#include <cstdint>

#include "Interface.h"
#include "MediaType.h"

namespace media {

class ITelopInPlace : public Interface {
  public:
    static constexpr GUID IID = MakeGuid("F21A6740-3265-11D5-B4F8-00902751CABA");

    // The reserved methods hold their places in the virtual table: removing one would move each
    // later method up a slot and break callers compiled with this order.
    virtual HRESULT Reserved1() = 0;
    virtual HRESULT Reserved2() = 0;
    virtual HRESULT Reserved3() = 0;
    virtual HRESULT Reserved4() = 0;
    virtual HRESULT GetTelopMode(uint32_t* mode) = 0;
    virtual HRESULT SetTelopMode(uint32_t mode) = 0;
    virtual HRESULT GetTelopChannel(uint32_t* channel) = 0;
    virtual HRESULT SetTelopChannel(uint32_t channel) = 0;
    virtual HRESULT IsTelopEnabled(uint32_t* enabled) = 0;
    virtual HRESULT EnableTelop(uint32_t enable) = 0;
    virtual HRESULT Reserved5() = 0;
    virtual HRESULT SetTitleColor(COLORREF color) = 0;
    virtual HRESULT GetTitleColor(COLORREF* color) = 0;
    // A Shift-JIS character can take two bytes, so the byte length is not the character count, and
    // text in another encoding must be converted before the call.
    virtual HRESULT SetTitle(const char* text) = 0;  // Shift-JIS
    virtual HRESULT ClearTitle() = 0;
    virtual HRESULT GetTitleFontSize(uint32_t* size) = 0;
    virtual HRESULT SetTitleFontSize(uint32_t size) = 0;
    virtual HRESULT GetTitleBGColor(COLORREF* color) = 0;
    virtual HRESULT DisableTitleBG(uint32_t ignored) = 0;
    virtual HRESULT SetTitleBGColor(COLORREF color) = 0;
    virtual HRESULT IsBoldTitle(uint32_t* bold) = 0;
    virtual HRESULT SetBoldTitle(uint32_t bold) = 0;
    virtual HRESULT GetTelopFontSize(uint32_t* size) = 0;
    virtual HRESULT SetTelopFontSize(uint32_t size) = 0;
    virtual HRESULT IsWide(uint32_t* lines) = 0;
    virtual HRESULT SetWide(uint32_t flag) = 0;
    virtual HRESULT IsD1(uint32_t* flag) = 0;
    virtual HRESULT SetD1(uint32_t flag) = 0;
    virtual HRESULT GetTelopColor(COLORREF* color) = 0;
    virtual HRESULT SetTelopColor(COLORREF color) = 0;
};

}  // namespace media
