/*
 * Adapts the overlay filter to the media layer's interface by forwarding each call on the caller's
 * thread. It keeps no state beyond a reference to the filter, so a setting made here is at once
 * the filter's own. It neither locks nor checks arguments: null pointers and out-of-range values
 * reach the filter as given, and the filter's result goes back unchanged.
 */
#pragma once
// The caption overlay filter as the media layer hands it out by interface id: ITelopInPlace with
// the same slots, arguments and results, each call passed to the filter.

#include "CTelopInPlaceFilter.h"
#include "interfaces/ITelopInPlace.h"  // the media layer's, not the filter's

namespace scrivlet::element {

class TelopInterface final : public media::ITelopInPlace {
  public:
    // The filter must outlive this object. TelopObject ensures that by declaring the filter before
    // the interface, so it is built first and destroyed last.
    explicit TelopInterface(CTelopInPlaceFilter& filter) : f_(filter) {}

    // The base class fixes the slot order, so moving these overrides about does not change what
    // callers see. The reserved slots are forwarded too, which leaves their result to the filter.
    media::HRESULT Reserved1() override { return f_.Reserved1(); }
    media::HRESULT Reserved2() override { return f_.Reserved2(); }
    media::HRESULT Reserved3() override { return f_.Reserved3(); }
    media::HRESULT Reserved4() override { return f_.Reserved4(); }
    media::HRESULT GetTelopMode(uint32_t* mode) override { return f_.GetTelopMode(mode); }
    media::HRESULT SetTelopMode(uint32_t mode) override { return f_.SetTelopMode(mode); }
    media::HRESULT GetTelopChannel(uint32_t* channel) override { return f_.GetTelopChannel(channel); }
    media::HRESULT SetTelopChannel(uint32_t channel) override { return f_.SetTelopChannel(channel); }
    media::HRESULT IsTelopEnabled(uint32_t* enabled) override { return f_.IsTelopEnabled(enabled); }
    media::HRESULT EnableTelop(uint32_t enable) override { return f_.EnableTelop(enable); }
    media::HRESULT Reserved5() override { return f_.Reserved5(); }
    // Colours are 0x00BBGGRR, so pure red is 0x000000FF and pure blue 0x00FF0000. They pass
    // through without any swap of bytes.
    media::HRESULT SetTitleColor(media::COLORREF color) override { return f_.SetTitleColor(color); }
    media::HRESULT GetTitleColor(media::COLORREF* color) override { return f_.GetTitleColor(color); }
    // No character conversion happens here: the caller must already supply Shift-JIS text within
    // the length the filter's interface states.
    media::HRESULT SetTitle(const char* text) override { return f_.SetTitle(text); }
    media::HRESULT ClearTitle() override { return f_.ClearTitle(); }
    media::HRESULT GetTitleFontSize(uint32_t* size) override { return f_.GetTitleFontSize(size); }
    media::HRESULT SetTitleFontSize(uint32_t size) override { return f_.SetTitleFontSize(size); }
    media::HRESULT GetTitleBGColor(media::COLORREF* color) override { return f_.GetTitleBGColor(color); }
    media::HRESULT DisableTitleBG(uint32_t ignored) override { return f_.DisableTitleBG(ignored); }
    media::HRESULT SetTitleBGColor(media::COLORREF color) override { return f_.SetTitleBGColor(color); }
    media::HRESULT IsBoldTitle(uint32_t* bold) override { return f_.IsBoldTitle(bold); }
    media::HRESULT SetBoldTitle(uint32_t bold) override { return f_.SetBoldTitle(bold); }
    media::HRESULT GetTelopFontSize(uint32_t* size) override { return f_.GetTelopFontSize(size); }
    media::HRESULT SetTelopFontSize(uint32_t size) override { return f_.SetTelopFontSize(size); }
    // The filter's own interface calls this value an offset, so pass it on whole and do not reduce
    // it to 0 or 1.
    media::HRESULT IsWide(uint32_t* lines) override { return f_.IsWide(lines); }
    media::HRESULT SetWide(uint32_t flag) override { return f_.SetWide(flag); }
    media::HRESULT IsD1(uint32_t* flag) override { return f_.IsD1(flag); }
    media::HRESULT SetD1(uint32_t flag) override { return f_.SetD1(flag); }
    media::HRESULT GetTelopColor(media::COLORREF* color) override { return f_.GetTelopColor(color); }
    media::HRESULT SetTelopColor(media::COLORREF color) override { return f_.SetTelopColor(color); }

  private:
    CTelopInPlaceFilter& f_;
};

}  // namespace scrivlet::element
