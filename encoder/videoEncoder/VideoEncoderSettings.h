#pragma once
// The settings of the video coding stage and its coder: one struct from the configuration call
// through the stage factory and the stage's checks to the coder. The defaults are the values the
// pipeline passes for everything the configuration call does not set (progressive frames, 8-bit
// intra DC, default matrices, linear quantiser scale, zigzag scan, constant bit rate).

#include <cstdint>

namespace quenmark {

struct VideoEncoderSettings {
    uint32_t mpegStandard = 2;  // 1 MPEG-1, 2 MPEG-2
    uint32_t progressiveSequence = 1;
    uint32_t progressiveFrame = 1;
    uint32_t topFieldFirst = 0;
    uint32_t bitRate = 4000000;  // bit/s
    uint32_t upperBitRate = 0;   // 0 = constant bit rate (MPEG-2 only)
    uint32_t aspectRatioCode = 2;
    uint32_t frameRateCode = 4;
    uint32_t dropFrameFlag = 0;  // kept only with frameRateCode 4
    uint32_t mpeg1PictureOption1 = 0;
    uint32_t mpeg1PictureOption2 = 0;
    uint32_t intraDcPrecision = 8;  // bits
    uint32_t intraVlcFormat = 0;
    uint32_t intraMatrixSelection = 0;  // 0 = the default matrices
    uint32_t nonIntraMatrixSelection = 0;
    uint32_t qScaleType = 0;
    uint32_t vbvBufferSize = 0;     // bits
    uint32_t vbvLowWaterMark = 0;   // upper limit of the modelled occupancy
    uint32_t vbvHighWaterMark = 0;  // lower limit of the modelled occupancy
    uint32_t vbvTarget = 0;         // 0 = free
    uint32_t vbvStartValue = 0;     // modelled occupancy at the start; 0 = vbvLowWaterMark
    uint32_t lookAheadPictures = 3;
    uint32_t alternateScan = 0;
    uint32_t fixedQuantiser = 0;  // 0 rate control, 1..31 every macroblock's quantiser_scale_code
};

}  // namespace quenmark
