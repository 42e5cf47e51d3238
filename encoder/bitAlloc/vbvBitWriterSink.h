#pragma once
// The VBV update's view of the video bit writer: bits of the current picture and zero stuffing.

#include <cstdint>

#include "bitAlloc/rateControl.h"
#include "videostream/BitWriter.h"

namespace quenmark {

class VbvBitWriterSink : public VbvBitSink {
  public:
    // pictureStart: the writer's bit count where the picture header began.
    VbvBitWriterSink(BitWriterState& writer, uint64_t pictureStart) : writer_(writer), start_(pictureStart) {}

    uint64_t alignedPictureBits() override {
        writer_.align();
        return writer_.bitsWritten() - start_;
    }
    void putZeroBits(uint32_t n) override {
        for (; n >= 32; n -= 32)
            writer_.putBits(0, 32);
        if (n) writer_.putBits(0, static_cast<int>(n));
    }

  private:
    BitWriterState& writer_;
    uint64_t start_;
};

}  // namespace quenmark
