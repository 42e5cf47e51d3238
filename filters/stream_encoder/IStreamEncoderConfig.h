#pragma once
// The custom interface through which hosts and the property page read and change the stream
// encoder's settings. The methods keep their slot order: the media layer's interface maps them
// one to one. Getters answer E_POINTER for a null out pointer; everything else answers S_OK.

#include <cstdint>

#include "StreamEncoderIds.h"
#include "common/Unknown.h"

namespace ferrolite {

class IStreamEncoderConfig : public IUnknown {
  public:
    virtual HRESULT GetDataRate(uint32_t* kbps) = 0;
    virtual HRESULT SetDataRate(uint32_t kbps) = 0;  // not range-checked
    virtual HRESULT GetDCT(uint32_t* flag) = 0;      // 1 "4X4", 0 "8X8"
    virtual HRESULT SetDCT(uint32_t flag) = 0;
    virtual HRESULT GetMpegFDCTMode(uint32_t* flag) = 0;  // in memory only
    virtual HRESULT SetMpegFDCTMode(uint32_t flag) = 0;
    virtual HRESULT GetVideoTimeStampFlg(uint32_t* flag) = 0;
    virtual HRESULT SetVideoTimeStampFlg(uint32_t flag) = 0;
    virtual HRESULT GetAudioSyncFlg(uint32_t* flag) = 0;
    virtual HRESULT SetAudioSyncFlg(uint32_t flag) = 0;
    virtual HRESULT GetMpegType(uint32_t* type) = 0;  // 1 MPEG-1 system, 2 MPEG-2 program stream
    virtual HRESULT SetMpegType(uint32_t type) = 0;
    virtual HRESULT GetMpegQuality(uint32_t* quality) = 0;  // 0 "LOW", 2 "HIGH"
    virtual HRESULT SetMpegQuality(uint32_t quality) = 0;
    // The frame rates travel as indexes 0..9 (30, 15, 10, 7, 6, 5, 4, 3, 2, 1 frames per second).
    virtual HRESULT GetFrameMaxRate(uint32_t* index) = 0;
    virtual HRESULT SetFrameMaxRate(uint32_t index) = 0;
    virtual HRESULT GetFrameMinRate(uint32_t* index) = 0;
    virtual HRESULT SetFrameMinRate(uint32_t index) = 0;
    virtual HRESULT GetFrameRate(uint32_t* index) = 0;
    virtual HRESULT SetFrameRate(uint32_t index) = 0;
    virtual HRESULT GetAudioRate(uint32_t* rate, uint32_t* channels) = 0;  // bit/s
    virtual HRESULT SetAudioRate(uint32_t rate) = 0;                       // not checked against the tables
    virtual HRESULT SetMpegDoubleLine(uint32_t flag) = 0;                  // in memory only
};

}  // namespace ferrolite
