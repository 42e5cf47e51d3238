#pragma once
// The stream encoder filter's settings, through its configuration interface, and the output file
// of the file writer behind it. Each method returns a code of the TV API's result table.

#include <cstdint>
#include <memory>

#include "Filter.h"
#include "Tvapi.h"

namespace tunerack {

class CMPEG2Enc {
  public:
    // Reads the reduced-precision flags and the minimum frame rate from the machine's Common key.
    CMPEG2Enc() noexcept;
    ~CMPEG2Enc();
    CMPEG2Enc(const CMPEG2Enc&) = delete;
    CMPEG2Enc& operator=(const CMPEG2Enc&) = delete;

    // The settings every recording starts from.
    uint32_t InitMPEG2Enc() noexcept;
    uint32_t GetDataRate(uint32_t* kbps) noexcept;
    uint32_t SetDataRate(uint32_t kbps) noexcept;
    uint32_t GetAudioRate(uint32_t* rate, uint32_t* channels) noexcept;
    uint32_t SetAudioRate(uint32_t rate) noexcept;
    uint32_t GetMpegType(uint32_t* type) noexcept;
    uint32_t SetMpegType(uint32_t type) noexcept;
    uint32_t GetMpegQuality(uint32_t* quality) noexcept;
    // 255 keeps the filter's quality.
    uint32_t SetMpegQuality(uint32_t quality) noexcept;
    uint32_t SetMpegDoubleLine(tvapi::BOOL doubleLine) noexcept;
    uint32_t GetMpegFDCTMode(tvapi::BOOL* mode) noexcept;
    uint32_t SetMpegFDCTMode(tvapi::BOOL mode) noexcept;
    // The writer's file; the path's bytes are passed as they are.
    uint32_t SetFileName(const char* file) noexcept;

    // Set by the owner.
    std::shared_ptr<media::Filter> pEncoder;
    std::shared_ptr<media::Filter> pFileWriter;
    // From the Common key.
    uint32_t bUltraLowQualityD1 = 0;   // reduced-precision DCT for full-width recordings
    uint32_t bUltraLowQualitySIF = 0;  // the same for 352x240 recordings
    uint32_t nMinFrameRateIndex = 0;   // the encoder's frame-rate index of "MinFrameRate"
};

}  // namespace tunerack
