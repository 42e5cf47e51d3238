#pragma once
// The video coding stage with the reduced 4x4 coder: half-size input pictures coded as an MPEG-2
// stream of twice their size. The coder runs its rate control always (no fixed quantiser).

#include "CEncodeMpegVideo/CEncodeMpegVideo.h"

namespace quenmark {

class CEncodeMpegVideo4x4 : public CEncodeMpegVideo {
  protected:
    uint32_t InitEncoder(uint32_t width, uint32_t height) override;
    uint32_t EncodeFrame(uint8_t* frameBuffer, uint8_t* picture, uint8_t* const* infoPlanes, uint32_t count,
                         uint8_t* output, uint32_t capacity, uint32_t* written) override;
    void ExitEncoder() override;
};

}  // namespace quenmark
