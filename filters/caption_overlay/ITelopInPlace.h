#pragma once
// The caption overlay's custom interface, IID {F21A6740-3265-11D5-B4F8-00902751CABA}. The methods
// are in slot order; a COM-shaped wrapper puts IUnknown's three slots in front of them. Every value
// is 32-bit; getters return E_POINTER for a null out pointer.

#include "TelopTypes.h"

namespace scrivlet {

class ITelopInPlace {
  public:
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
    virtual HRESULT SetTitleColor(COLORREF colour) = 0;
    virtual HRESULT GetTitleColor(COLORREF* colour) = 0;
    virtual HRESULT SetTitle(const char* text) = 0;  // Shift-JIS, NUL-terminated, at most 259 bytes
    virtual HRESULT ClearTitle() = 0;
    virtual HRESULT GetTitleFontSize(uint32_t* size) = 0;
    virtual HRESULT SetTitleFontSize(uint32_t size) = 0;
    virtual HRESULT GetTitleBGColor(COLORREF* colour) = 0;
    virtual HRESULT DisableTitleBG(uint32_t ignored) = 0;
    virtual HRESULT SetTitleBGColor(COLORREF colour) = 0;
    virtual HRESULT IsBoldTitle(uint32_t* bold) = 0;
    virtual HRESULT SetBoldTitle(uint32_t bold) = 0;
    virtual HRESULT GetTelopFontSize(uint32_t* size) = 0;
    virtual HRESULT SetTelopFontSize(uint32_t size) = 0;
    virtual HRESULT IsWide(uint32_t* offset) = 0;
    virtual HRESULT SetWide(uint32_t wide) = 0;
    virtual HRESULT IsD1(uint32_t* halfHeight) = 0;
    virtual HRESULT SetD1(uint32_t halfHeight) = 0;
    virtual HRESULT GetTelopColor(COLORREF* colour) = 0;
    virtual HRESULT SetTelopColor(COLORREF colour) = 0;

  protected:
    ~ITelopInPlace() = default;
};

}  // namespace scrivlet
