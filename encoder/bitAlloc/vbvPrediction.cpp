#include <algorithm>
#include <cmath>

#include "bitAlloc/rateControl.h"
#include "dataFormat/PictureFlags.h"
#include "videoEncoder/macroblockKind.h"

namespace quenmark {

namespace {

constexpr uint8_t kClassMask = 0x7f;  // the top bit of a row-0 byte is reserved

uint32_t classAt(const VbvWindowPicture& p, int row, uint32_t mb) {
    const uint32_t c = p.information[row * p.stride + mb] & kClassMask;
    // Classes beyond the table use its last class, so the lookup stays in range.
    return c < kActivityClasses ? c : kActivityClasses - 1;
}

// Kinds other than intra and bidirectional share the one-reference floor.
uint32_t kindFloor(uint8_t kind) {
    if (kind == MB_KIND_INTRA) return kIntraMacroblockFloor;
    if (kind == MB_KIND_BIDIRECTIONAL) return kBidirectionalMacroblockFloor;
    return kForwardBackwardMacroblockFloor;
}

struct Candidate {
    uint32_t bits;
    uint32_t floor;
};

// The cheapest of the candidates; its floor is the floor of the kind it stands for. Predicted
// kinds come first, so an intra estimate wins only when strictly cheaper.
template <size_t N>
Candidate cheapest(const Candidate (&c)[N]) {
    Candidate best = c[0];
    for (size_t i = 1; i < N; ++i) {
        // The strict comparison keeps the earlier candidate on a tie: with 40, 35, 35 and 50 bits
        // the second wins and brings its own floor.
        if (c[i].bits < best.bits) best = c[i];
    }
    return best;
}

VbvPredictionEntry finish(uint32_t type, uint64_t minimum, uint64_t predicted) {
    VbvPredictionEntry e;
    e.pictureType = type;
    e.minimumBits = static_cast<uint32_t>(minimum);
    // The floors can exceed the estimates, for instance 900 against 700; raising the prediction to
    // 900 keeps predicted minus minimum from going negative.
    e.predictedBits = static_cast<uint32_t>(std::max(predicted, minimum));
    return e;
}

}  // namespace

// Needs no kinds, since every macroblock is intra and the minimum is simply the count times the
// intra floor.
VbvPredictionEntry predictFrameBitsI(const RateControl& rc, const VbvWindowPicture& picture) {
    uint64_t predicted = 0;
    for (uint32_t mb = 0; mb < picture.macroblocks; ++mb) {
        predicted += rc.tables.at(BIT_TABLE_I, classAt(picture, 0, mb), 1);
    }
    return finish(VBV_PICTURE_I, uint64_t{picture.macroblocks} * kIntraMacroblockFloor, predicted);
}

VbvPredictionEntry predictFrameBitsP(const RateControl& rc, const VbvWindowPicture& picture,
                                     const uint8_t* kinds) {
    // A B picture with only the backward reference is predicted from its backward row.
    const int interRow =
        (vbvPictureTypeOf(picture.flags) == VBV_PICTURE_B && picture.forwardDistance == 0) ? 2 : 1;
    uint64_t predicted = 0;
    uint64_t minimum = 0;
    for (uint32_t mb = 0; mb < picture.macroblocks; ++mb) {
        const Candidate c[2] = {
            {rc.tables.at(BIT_TABLE_P, classAt(picture, interRow, mb), 1), kForwardBackwardMacroblockFloor},
            {rc.tables.at(BIT_TABLE_I, classAt(picture, 0, mb), 1), kIntraMacroblockFloor},
        };
        const Candidate best = cheapest(c);
        predicted += best.bits;
        // The actual kinds change only the minimum. The predicted bits still come from the
        // cheapest candidate, even if the mode decision chose another kind.
        minimum += kinds ? kindFloor(kinds[mb]) : best.floor;
    }
    return finish(vbvPictureTypeOf(picture.flags), minimum, predicted);
}

VbvPredictionEntry predictFrameBitsB(const RateControl& rc, const VbvWindowPicture& picture,
                                     const uint8_t* kinds) {
    uint64_t predicted = 0;
    uint64_t minimum = 0;
    for (uint32_t mb = 0; mb < picture.macroblocks; ++mb) {
        // Bidirectional comes first and intra last, so ties go to the bidirectional estimate and
        // then to forward before backward.
        const Candidate c[4] = {
            {rc.tables.at(BIT_TABLE_B, classAt(picture, 3, mb), 1), kBidirectionalMacroblockFloor},
            {rc.tables.at(BIT_TABLE_P, classAt(picture, 1, mb), 1), kForwardBackwardMacroblockFloor},
            {rc.tables.at(BIT_TABLE_P, classAt(picture, 2, mb), 1), kForwardBackwardMacroblockFloor},
            {rc.tables.at(BIT_TABLE_I, classAt(picture, 0, mb), 1), kIntraMacroblockFloor},
        };
        const Candidate best = cheapest(c);
        predicted += best.bits;
        minimum += kinds ? kindFloor(kinds[mb]) : best.floor;
    }
    return finish(VBV_PICTURE_B, minimum, predicted);
}

VbvPredictionEntry predictFrameBitsDummy(const RateControl& rc) {
    const double perMacroblock = rc.mpegStandard == 1 ? 0.73 : 1.75;
    // For 1350 macroblocks this gives 2362 bits in MPEG-2 (2362.5 truncated) and 985 in MPEG-1
    // (985.5 truncated). Minimum and prediction are equal, so such a slot has no flexible bits to
    // scale.
    const auto bits = static_cast<uint32_t>(std::trunc(rc.lastIntraMacroblocks * perMacroblock));
    return VbvPredictionEntry{VBV_PICTURE_B, bits, bits};
}

void vbvPrediction(RateControl& rc, std::span<const VbvWindowPicture> window,
                   std::span<VbvPredictionEntry> entries, const uint8_t* currentKinds) {
    // The shorter span sets the count; entries beyond it are left untouched.
    const size_t k = std::min(window.size(), entries.size());
    for (size_t i = 0; i < k; ++i) {
        const VbvWindowPicture& p = window[i];
        // Only slot 0 has been through the mode decision, so later pictures take the floors of
        // their cheapest candidates.
        const uint8_t* kinds = i == 0 ? currentKinds : nullptr;
        if (p.information == nullptr || (p.flags & PICTURE_DUMMY_MASK)) {
            entries[i] = predictFrameBitsDummy(rc);
            continue;
        }
        const uint32_t type = vbvPictureTypeOf(p.flags);
        if (type == VBV_PICTURE_I) {
            entries[i] = predictFrameBitsI(rc, p);
            rc.lastIntraMacroblocks = p.macroblocks;
        } else if (type == VBV_PICTURE_B && p.forwardDistance != 0 && p.backwardDistance != 0) {
            entries[i] = predictFrameBitsB(rc, p, kinds);
        } else {
            entries[i] = predictFrameBitsP(rc, p, kinds);
        }
    }
}

}  // namespace quenmark
