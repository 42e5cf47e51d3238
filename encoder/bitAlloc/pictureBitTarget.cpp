#include <algorithm>
#include <cmath>

#include "bitAlloc/rateControl.h"

namespace quenmark {

namespace {

// Walks the window with every picture at its predicted size, tracking the flexible bits S.
VbvTrajectory trajectoryOver(const RateControl& rc, std::span<const VbvPredictionEntry> entries,
                             bool& starved) {
    VbvTrajectory t;
    double a = rc.occupancy;
    double flexible = 0.0;
    starved = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        flexible +=
            static_cast<double>(entries[i].predictedBits) - static_cast<double>(entries[i].minimumBits);
        a -= entries[i].predictedBits;
        // a + S is where the occupancy would be with every picture at its minimum.
        if (a + flexible < rc.lowerLimit) starved = true;
        const double u = flexible != 0.0 ? 1.0 - (rc.lowerLimit - a) / flexible : 1.0;
        if (i == 0 || u < t.U) {
            t.U = u;
            t.occupancyU = a;
            t.positionU = static_cast<uint32_t>(i);
        }
        a += rc.bitsPerPicture;
        const double o = flexible != 0.0 ? 1.0 - (rc.upperLimit - a) / flexible : 1.0;
        if (i == 0 || o >= t.O) {
            t.O = o;
            t.occupancyO = a;
            t.positionO = static_cast<uint32_t>(i);
        }
    }
    return t;
}

double chooseScale(const RateControl& rc, const VbvTrajectory& t) {
    const bool over = t.occupancyO > rc.upperLimit;
    const bool under = t.occupancyU < rc.lowerLimit;
    if (!over && !under) return t.U;
    if (under && !over) return t.positionU >= t.positionO ? std::max(t.O, t.U) : t.U;
    if (over && !under) return std::max(t.O, t.U);
    return t.positionU < t.positionO ? t.U : t.O;
}

}  // namespace

int32_t pictureBitTargetAlloc(RateControl& rc, std::span<VbvPredictionEntry> entries) {
    const double delaySeconds = rc.bitRate != 0 ? (rc.occupancy - 32.0) / rc.bitRate : 0.0;
    rc.vbvDelay = static_cast<int32_t>(std::trunc(delaySeconds * 90000.0));
    const auto f = static_cast<int64_t>(std::trunc(rc.occupancy));
    // The most the picture may take: the next occupancy F + BPP - b stays at the lower limit and
    // the picture never takes more than the decoder holds, less room for the headers that follow.
    // P and B pictures also leave the floors of an I picture in the buffer: an I picture cannot be
    // coded below them, and the window may see the next one too late to save for it.
    const bool intra = !entries.empty() && entries[0].pictureType == VBV_PICTURE_I;
    const int64_t intraReserve = intra ? 0 : int64_t{rc.lastIntraMacroblocks} * kIntraMacroblockFloor;
    const int64_t keep = std::max<int64_t>(rc.lowerLimit, intraReserve);
    const int64_t keepsLowerLimit = f + static_cast<int64_t>(std::trunc(rc.bitsPerPicture)) - keep;
    rc.pictureBudget = std::min(keepsLowerLimit, f) - kBudgetHeaderMargin;
    rc.windowStarved = false;
    if (entries.empty()) {
        rc.targetBits = 0;
        return 0;
    }

    // Scale the window so that it asks for exactly k pictures' worth of bits.
    double sum = 0.0;
    for (const VbvPredictionEntry& e : entries)
        sum += e.predictedBits;
    if (sum > 0.0) {
        const double x = entries.size() * rc.bitsPerPicture / sum;
        for (VbvPredictionEntry& e : entries) {
            const double scaled = std::trunc(0.5 + x * e.predictedBits);
            e.predictedBits = std::max(e.minimumBits, static_cast<uint32_t>(std::min(scaled, 4294967295.0)));
        }
    }

    bool starved = false;
    rc.trajectory = trajectoryOver(rc, entries, starved);
    const double s = chooseScale(rc, rc.trajectory);
    rc.windowStarved = starved;

    const double p = entries[0].predictedBits;
    const double m = entries[0].minimumBits;
    int64_t t;
    if (s >= 1.0) {
        t = static_cast<int64_t>(std::trunc(s * p));
    } else if (s > 0.0) {
        t = static_cast<int64_t>(std::trunc(m + s * (p - m)));
    } else {
        t = static_cast<int64_t>(m);
    }

    // Guards: spend enough that the buffer cannot overflow, and never so much that the occupancy
    // falls below the lower limit when the picture is removed.
    const int64_t overflowFloor = static_cast<int64_t>(std::trunc(rc.bitsPerPicture)) + f - rc.vbvSize;
    if (t < overflowFloor) {
        t = overflowFloor;
    } else {
        t = std::min<int64_t>(t, f - rc.lowerLimit);
    }
    // A negative target would wrap in the allocation; zero already means "code at the floors".
    t = std::clamp<int64_t>(t, 0, INT32_MAX - 7);
    t = (t + 7) & ~int64_t{7};
    rc.targetBits = static_cast<int32_t>(t);
    return rc.targetBits;
}

}  // namespace quenmark
