#include "bitAlloc/rateControl.h"
#include "videoEncoder/macroblockKind.h"

namespace quenmark {

namespace {

constexpr uint8_t kClassMask = 0x7f;

uint32_t classAt(const uint8_t* information, uint32_t stride, int row, uint32_t mb) {
    const uint32_t c = information[row * stride + mb] & kClassMask;
    return c < kActivityClasses ? c : kActivityClasses - 1;
}

struct Share {
    uint32_t predicted;
    uint32_t floor;
};

Share shareOf(const RateControl& rc, uint8_t kind, const uint8_t* information, uint32_t stride, uint32_t mb) {
    uint32_t table, row, floor;
    switch (kind) {
        case MB_KIND_INTRA:
            table = BIT_TABLE_I, row = 0, floor = kIntraMacroblockFloor;
            break;
        case MB_KIND_BIDIRECTIONAL:
            table = BIT_TABLE_B, row = 3, floor = kBidirectionalMacroblockFloor;
            break;
        case MB_KIND_BACKWARD:
            table = BIT_TABLE_P, row = 2, floor = kForwardBackwardMacroblockFloor;
            break;
        default:
            table = BIT_TABLE_P, row = 1, floor = kForwardBackwardMacroblockFloor;
            break;
    }
    const uint32_t bits = rc.tables.at(table, classAt(information, stride, row, mb), 1);
    return Share{bits > floor ? bits : floor, floor};
}

}  // namespace

int bitAllocation(RateControl& rc, const uint8_t* kinds, const uint8_t* information, uint32_t stride,
                  uint32_t macroblocks, int32_t target, uint32_t* bits) {
    int64_t E = 0, G = 0;
    for (uint32_t mb = 0; mb < macroblocks; ++mb) {
        const Share s = shareOf(rc, kinds[mb], information, stride, mb);
        E += s.predicted;
        G += s.floor;
    }
    int64_t T = target;
    rc.floorsRemaining = G;
    rc.atFloors = T < G || rc.windowStarved;
    if (rc.atFloors) {
        // The buffer cannot pay for the floors, now or within the window: code the picture as
        // cheaply as the syntax allows rather than giving up the recording.
        ++rc.flooredPictures;
        for (uint32_t mb = 0; mb < macroblocks; ++mb)
            bits[mb] = shareOf(rc, kinds[mb], information, stride, mb).floor;
        return kRateControlOk;
    }
    // Each macroblock gets its floor plus its part of what is left above the floors, in
    // proportion to its flexible bits; what is left is recomputed as the picture goes on.
    for (uint32_t mb = 0; mb < macroblocks; ++mb) {
        const Share s = shareOf(rc, kinds[mb], information, stride, mb);
        int64_t a = s.floor;
        if (E != G && s.predicted > s.floor && T > G) {
            a = s.floor + ((int64_t{s.predicted} - s.floor) * (T - G) + (E - G)) / (E - G);
        }
        bits[mb] = static_cast<uint32_t>(a);
        E -= s.predicted;
        G -= s.floor;
        T -= a;
    }
    return kRateControlOk;
}

}  // namespace quenmark
