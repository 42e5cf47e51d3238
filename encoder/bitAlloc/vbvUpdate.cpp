/*
 * Closes the buffer model after each picture: the picture's bits leave the occupancy, one picture
 * period of bits enters, and zero bits are stuffed where the result would pass the upper limit.
 * Both public updates share one routine and differ only in the name they log.
 */
#include <cmath>

#include "bitAlloc/rateControl.h"
#include "systemCalls/logfile.h"

namespace quenmark {

namespace {

int update(RateControl& rc, VbvBitSink& sink, const char* function) {
    uint64_t b = sink.alignedPictureBits();
    // Fractions of a bit do not count; a picture of exactly this size still passes.
    const auto f = static_cast<int64_t>(std::trunc(rc.occupancy));
    if (static_cast<int64_t>(b) - f > 0) {
        // The decoder would have to remove the picture before all of it arrived: the stream
        // would not conform, so the run must not go on as if it did.
        printError(function, "Video buffer overflow with %d bits",
                   static_cast<int>(static_cast<int64_t>(b) - f));
        rc.actualBits = static_cast<int32_t>(b);
        // On either error the occupancy keeps its old value, while actualBits records the size
        // reached.
        return kRateControlBufferError;
    }
    double next = rc.occupancy + rc.bitsPerPicture - static_cast<double>(b);
    // Rounded up, so an excess of 0.4 bits still stuffs one bit.
    const double excess = std::ceil(next) - rc.upperLimit;
    if (excess > 0) {
        const auto stuffing = static_cast<uint32_t>(excess);
        sink.putZeroBits(stuffing);
        const uint64_t before = b;
        // Measured again because alignment may pad the stuffing: 3 bits grow to a full byte, and
        // the occupancy must pay for all 8.
        b = sink.alignedPictureBits();
        rc.stuffedBits += b - before;
        next = rc.occupancy + rc.bitsPerPicture - static_cast<double>(b);
        const double still = std::ceil(next) - rc.upperLimit;
        if (still > 0) {
            printError(function, "Stuffing error (stuffingBits = %d, should be zero).",
                       static_cast<int>(still));
            rc.actualBits = static_cast<int32_t>(b);
            return kRateControlStuffingError;
        }
    }
    rc.actualBits = static_cast<int32_t>(b);
    rc.occupancy = next;
    return kRateControlOk;
}

}  // namespace

int updateBitrateControl(RateControl& rc, VbvBitSink& sink) {
    return update(rc, sink, "updateBitrateControl");
}

int updateBitrateControlDummyB(RateControl& rc, VbvBitSink& sink) {
    return update(rc, sink, "updateBitrateControlDummyB");
}

int64_t dummyVbvDelay(const RateControl& rc) {
    if (rc.bitRate == 0) return 0;
    // An occupancy of 1000032 bits at 4000000 bits per second gives 22500.
    return static_cast<int64_t>(std::trunc((rc.occupancy - 32.0) * 90000.0 / rc.bitRate));
}

}  // namespace quenmark
