/*
 * Sets up the rate control state and holds the small helpers the other steps share.
 * initRateControl must run first, because the scales, the predictions and the buffer update all
 * read the rates, limits and tables it fills. The remaining functions map picture flags to a type,
 * turn a picture into a window entry and charge header bits to the occupancy.
 */
#include <cmath>

#include "bitAlloc/rateControl.h"
#include "dataFormat/PictureFlags.h"
#include "dataFormat/YuvPicture.h"

namespace quenmark {

void initRateControl(RateControl& rc, const RateControlConfig& config) {
    rc = RateControl{};
    rc.mpegStandard = config.mpegStandard;
    rc.bitRate = config.bitRate;
    rc.vbvSize = config.vbvBufferSize;
    rc.upperLimit = config.vbvLowWaterMark;
    rc.lowerLimit = config.vbvHighWaterMark;
    rc.occupancy = config.vbvStartValue != 0 ? config.vbvStartValue : config.vbvLowWaterMark;
    rc.bitsPerPicture = config.pictureRate > 0.0 ? config.bitRate / config.pictureRate : 0.0;
    rc.lastIntraMacroblocks = config.macroblocks;
    // The first pictures of each type start with some credit: the buffer starts nearly full.
    rc.typeRate[0].carriedDeviation = static_cast<int32_t>(std::trunc(-rc.bitsPerPicture / 4.0));
    rc.typeRate[1].carriedDeviation = static_cast<int32_t>(std::trunc(-rc.bitsPerPicture / 16.0));
    rc.typeRate[2].carriedDeviation = 0;
    loadDefaultBitTables(rc.tables);
}

int32_t deviationScale(const RateControl& rc, uint32_t pictureType) {
    const double divisor = pictureType == VBV_PICTURE_I ? 4.0 : pictureType == VBV_PICTURE_P ? 8.0 : 16.0;
    const auto scale = static_cast<int32_t>(std::trunc(rc.bitsPerPicture / divisor));
    return scale > 0 ? scale : 1;  // a zero scale would divide by zero in the correction
}

uint32_t vbvPictureTypeOf(uint32_t flags) {
    // Tested first, so a dummy flag makes the picture B even when the P flag is set too.
    if (flags & (PICTURE_B | PICTURE_DUMMY_MASK)) return VBV_PICTURE_B;
    if (flags & PICTURE_P) return VBV_PICTURE_P;
    return VBV_PICTURE_I;
}

VbvWindowPicture vbvWindowPictureOf(const YuvPicture* information) {
    VbvWindowPicture w;
    // The default entry has null information, which the prediction treats as an empty slot.
    if (information == nullptr || information->lumaOffset == 0 || information->lumaHeight < 4) return w;
    w.flags = information->flags;
    if (w.flags & PICTURE_DUMMY_MASK) return VbvWindowPicture{nullptr, 0, 0, w.flags, 0, 0};
    w.information = information->luma();
    w.stride = information->lumaStride();
    w.macroblocks = information->lumaWidth;
    w.forwardDistance = information->forwardDistance;
    w.backwardDistance = information->backwardDistance;
    return w;
}

void vbvTakeHeaderBits(RateControl& rc, uint32_t bits) {
    // These bits lie before the picture header, so the count taken at the picture's end does not
    // include them.
    rc.occupancy -= bits;
}

}  // namespace quenmark
