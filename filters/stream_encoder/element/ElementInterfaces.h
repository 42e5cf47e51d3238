/*
 * Passes each host call to the filter and returns the filter's own HRESULT, so pointer checks,
 * defaults and repairs are left to it. One object answers for three interfaces and keeps nothing
 * but a reference to the filter. The property bag calls differ from the rest: Load hides the
 * host's bag from the filter, and Save first wraps it in the filter's own bag type.
 */
#pragma once
// The filter's interfaces as the media layer carries them across the plug-in boundary: each
// method forwards to the CStreamEncoderFilter the element owns.

#include "CStreamEncoderFilter.h"
#include "IPersistPropertyBag.h"
#include "IPropertyPages.h"
#include "interfaces/IStreamEncoderConfig.h"  // the media layer's, not the filter's

namespace ferrolite {

// Each base is a separate subobject, so a pointer to this class must be converted to the wanted
// interface before it is handed out as an untyped or common one.
class ElementInterfaces final : public media::IStreamEncoderConfig,
                                public media::ISpecifyPropertyPages,
                                public media::IPersistPropertyBag {
  public:
    // The filter is borrowed: it must be built before this object and outlive it.
    explicit ElementInterfaces(CStreamEncoderFilter& filter) : f_(filter) {}

    HRESULT GetDataRate(uint32_t* v) override { return f_.GetDataRate(v); }
    HRESULT SetDataRate(uint32_t v) override { return f_.SetDataRate(v); }
    HRESULT GetDCT(uint32_t* v) override { return f_.GetDCT(v); }
    HRESULT SetDCT(uint32_t v) override { return f_.SetDCT(v); }
    HRESULT GetMpegFDCTMode(uint32_t* v) override { return f_.GetMpegFDCTMode(v); }
    HRESULT SetMpegFDCTMode(uint32_t v) override { return f_.SetMpegFDCTMode(v); }
    HRESULT GetVideoTimeStampFlg(uint32_t* v) override { return f_.GetVideoTimeStampFlg(v); }
    HRESULT SetVideoTimeStampFlg(uint32_t v) override { return f_.SetVideoTimeStampFlg(v); }
    HRESULT GetAudioSyncFlg(uint32_t* v) override { return f_.GetAudioSyncFlg(v); }
    HRESULT SetAudioSyncFlg(uint32_t v) override { return f_.SetAudioSyncFlg(v); }
    HRESULT GetMpegType(uint32_t* v) override { return f_.GetMpegType(v); }
    HRESULT SetMpegType(uint32_t v) override { return f_.SetMpegType(v); }
    HRESULT GetMpegQuality(uint32_t* v) override { return f_.GetMpegQuality(v); }
    HRESULT SetMpegQuality(uint32_t v) override { return f_.SetMpegQuality(v); }
    HRESULT GetFrameMaxRate(uint32_t* v) override { return f_.GetFrameMaxRate(v); }
    HRESULT SetFrameMaxRate(uint32_t v) override { return f_.SetFrameMaxRate(v); }
    HRESULT GetFrameMinRate(uint32_t* v) override { return f_.GetFrameMinRate(v); }
    HRESULT SetFrameMinRate(uint32_t v) override { return f_.SetFrameMinRate(v); }
    HRESULT GetFrameRate(uint32_t* v) override { return f_.GetFrameRate(v); }
    HRESULT SetFrameRate(uint32_t v) override { return f_.SetFrameRate(v); }
    HRESULT GetAudioRate(uint32_t* rate, uint32_t* channels) override {
        return f_.GetAudioRate(rate, channels);
    }
    HRESULT SetAudioRate(uint32_t v) override { return f_.SetAudioRate(v); }
    HRESULT SetMpegDoubleLine(uint32_t v) override { return f_.SetMpegDoubleLine(v); }

    HRESULT GetPages(std::vector<media::GUID>* pages) override { return f_.GetPages(pages); }

    HRESULT GetClassID(media::GUID* clsid) override { return f_.GetClassID(clsid); }
    HRESULT InitNew() override { return f_.InitNew(); }
    // The filter's Load gets null whatever bag the host passes, so nothing is read from the host's
    // bag here.
    HRESULT Load(media::IPropertyBag*) override { return f_.Load(nullptr); }
    // Defined in the source file because the two bag types differ and need a bridge between them.
    HRESULT Save(media::IPropertyBag* bag, bool clearDirty, bool saveAllProperties) override;

  private:
    CStreamEncoderFilter& f_;
};

}  // namespace ferrolite
