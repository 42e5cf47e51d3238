/*
 * Declares the abstract settings interface of the stream encoder, which a host obtains by its IID
 * through QueryInterface; getters write through pointers and setters take plain values.
 */
#pragma once
// The stream encoder filter's configuration interface, methods in slot order; frame rates are
// passed as frame-rate indexes (0..9 for 30, 15, 10, 7, 6, 5, 4, 3, 2, 1 frames per second).

#include <cstdint>

#include "Interface.h"

namespace media {

// The order of declaration fixes the virtual table, so inserting or moving a method would make
// callers compiled with another order reach the wrong one.
class IStreamEncoderConfig : public Interface {
  public:
    static constexpr GUID IID = MakeGuid("1031DC40-109D-11D4-933D-0040265A156B");

    virtual HRESULT GetDataRate(uint32_t* kbps) = 0;
    virtual HRESULT SetDataRate(uint32_t kbps) = 0;
    virtual HRESULT GetDCT(uint32_t* flag) = 0;
    virtual HRESULT SetDCT(uint32_t flag) = 0;
    virtual HRESULT GetMpegFDCTMode(uint32_t* flag) = 0;
    virtual HRESULT SetMpegFDCTMode(uint32_t flag) = 0;
    virtual HRESULT GetVideoTimeStampFlg(uint32_t* flag) = 0;
    virtual HRESULT SetVideoTimeStampFlg(uint32_t flag) = 0;
    virtual HRESULT GetAudioSyncFlg(uint32_t* flag) = 0;
    virtual HRESULT SetAudioSyncFlg(uint32_t flag) = 0;
    virtual HRESULT GetMpegType(uint32_t* type) = 0;
    virtual HRESULT SetMpegType(uint32_t type) = 0;
    virtual HRESULT GetMpegQuality(uint32_t* quality) = 0;
    virtual HRESULT SetMpegQuality(uint32_t quality) = 0;
    // A higher index is a lower rate: limits of 15 and 5 frames per second are a maximum index of
    // 1 and a minimum index of 5.
    virtual HRESULT GetFrameMaxRate(uint32_t* index) = 0;
    virtual HRESULT SetFrameMaxRate(uint32_t index) = 0;
    virtual HRESULT GetFrameMinRate(uint32_t* index) = 0;
    virtual HRESULT SetFrameMinRate(uint32_t index) = 0;
    virtual HRESULT GetFrameRate(uint32_t* index) = 0;
    virtual HRESULT SetFrameRate(uint32_t index) = 0;
    // Reads the rate and the channel count together, while SetAudioRate takes the rate alone.
    virtual HRESULT GetAudioRate(uint32_t* rate, uint32_t* channels) = 0;
    virtual HRESULT SetAudioRate(uint32_t rate) = 0;
    virtual HRESULT SetMpegDoubleLine(uint32_t flag) = 0;
};

}  // namespace media
