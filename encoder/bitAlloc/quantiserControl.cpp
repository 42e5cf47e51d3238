/*
 * Steers the quantiser within one picture by a running deviation of bits taken from bits
 * allocated. beginPictureRateControl seeds it from the carry of the picture's type; then, per
 * macroblock, getQuantiserScale must run before the coding and addMacroblockBits after it, since
 * each choice reads the counts the previous macroblock left. endPictureRateControl stores the
 * clamped result for the next picture of that type. The target, the budget, the floors and
 * atFloors must already be set in RateControl when a picture begins.
 */
#include <algorithm>

#include "bitAlloc/rateControl.h"

namespace quenmark {

namespace {

int64_t tableFloor(int table) {
    if (table == BIT_TABLE_I) return kIntraMacroblockFloor;
    if (table == BIT_TABLE_B) return kBidirectionalMacroblockFloor;
    return kForwardBackwardMacroblockFloor;
}

}  // namespace

void beginPictureRateControl(RateControl& rc, uint32_t pictureType, uint32_t headerBits) {
    rc.pictureType = pictureType;
    rc.deviationScale = deviationScale(rc, pictureType);
    // A target already at the buffer's limit leaves nothing to spend a credit on.
    const int64_t room = std::max<int64_t>(0, rc.pictureBudget - rc.targetBits);
    // A carry of -5000 with room for 2000 and a 100-bit header starts at -1900; a positive carry
    // is never cut.
    rc.deviation = std::max<int64_t>(rc.typeRate[pictureType - 1].carriedDeviation, -room) + headerBits;
    rc.pictureBitsTaken = headerBits;
    rc.overSpent = false;
    rc.coefficientLimit = rc.atFloors ? 0 : kFullCoefficientLimit;
}

int getQuantiserScale(RateControl& rc, int table, uint32_t activityClass, uint32_t allocation) {
    const int64_t floor = tableFloor(table);
    // Compared before this macroblock's floor is subtracted, so the sum still includes it; exactly
    // meeting the budget is allowed.
    const bool overBudget = rc.pictureBitsTaken + rc.floorsRemaining > rc.pictureBudget;
    rc.floorsRemaining -= floor;
    rc.macroblockAtFloors = rc.atFloors || overBudget;
    if (rc.macroblockAtFloors) {
        // Keep the rest of the picture as cheap as the syntax allows, so the buffer cannot run dry.
        if (!rc.atFloors) {
            ++rc.flooredMacroblocks;
            rc.overSpent = true;
        }
        rc.coefficientLimit = 0;
        return kQuantiserCodes;
    }
    const uint32_t c = std::min<uint32_t>(activityClass & 0x7f, kActivityClasses - 1);
    // The first code whose estimate fits the share; code 31 is what remains.
    int q = kQuantiserCodes;
    for (int code = 1; code < kQuantiserCodes; ++code) {
        if (rc.tables.at(table, c, code) <= allocation) {
            q = code;
            break;
        }
    }
    const PictureTypeRate& gains = rc.typeRate[rc.pictureType - 1];
    const int64_t d = rc.deviation;
    const int64_t s = rc.deviationScale;
    int64_t correction = 0;
    if (d > 0) correction = gains.raisingGain * d / s;
    // Division truncates toward zero. With s = 1000, d = 500 adds 10 to the code and d = -500
    // subtracts 15.
    if (d < 0) correction = d * gains.loweringGain / s;
    q += static_cast<int>(std::clamp<int64_t>(correction, -1000, 1000));  // far beyond 1..31 either way

    if (d >= s) {
        rc.overSpent = true;
        // The limit drops by 3 per macroblock while the deviation is at least s, then climbs back
        // by 1 per macroblock, because overSpent stays set until the next picture begins.
        rc.coefficientLimit = std::max(0, rc.coefficientLimit - 3);
    } else if (rc.overSpent) {
        rc.coefficientLimit = std::min(kFullCoefficientLimit, rc.coefficientLimit + 1);
    }
    return q;
}

void addMacroblockBits(RateControl& rc, uint32_t taken, uint32_t allocated) {
    rc.deviation += int64_t{taken} - int64_t{allocated};
    rc.pictureBitsTaken += taken;
}

void endPictureRateControl(RateControl& rc) {
    const int64_t s = rc.deviationScale;
    // The scale is at least 1 and fits 32 bits, so the clamp bounds are ordered and the cast loses
    // nothing.
    rc.typeRate[rc.pictureType - 1].carriedDeviation = static_cast<int32_t>(std::clamp(rc.deviation, -s, s));
}

}  // namespace quenmark
