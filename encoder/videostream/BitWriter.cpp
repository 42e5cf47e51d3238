/*
 * Moves accumulated bits into a bounded output block and handles byte alignment, bulk inserts and
 * the end of a picture. The bit count keeps growing when bytes are dropped, so positions stay
 * consistent while the overflow flag records the loss. That flag stays set until the writer is
 * initialised again.
 */
#include "videostream/BitWriter.h"

#include <cstdlib>
#include <cstring>

namespace quenmark {

void BitWriterState::init(uint8_t* buffer, size_t capacity) {
    buffer_ = buffer;
    capacity_ = buffer ? capacity : 0;
    wordOffset_ = 0;
    accumulator_ = 0;
    free_ = 32;
    bitsWritten_ = 0;
    overflow_ = false;
}

void BitWriterState::storeBytes(uint32_t word, size_t count) {
    // A full block must not be written past: the rest of the picture is dropped and reported
    // through overflowed() instead.
    for (size_t i = 0; i < count; ++i) {
        const size_t at = wordOffset_ + i;
        if (at >= capacity_) {
            overflow_ = true;
            return;
        }
        buffer_[at] = static_cast<uint8_t>(word >> (24 - 8 * i));
    }
}

void BitWriterState::align() {
    // After 13 bits the pad is 3; the outer mask turns 8 into 0 when already aligned.
    const int pad = static_cast<int>((8u - (bitsWritten_ & 7u)) & 7u);
    if (pad) putBits(0, pad);
}

void BitWriterState::insertBytes(const uint8_t* bytes, size_t count) {
    align();
    // Store the bytes of the word in progress, then copy behind them.
    const size_t used = static_cast<size_t>((32 - free_) / 8);
    storeBytes(accumulator_, used);
    const size_t at = static_cast<size_t>(bitsWritten_ / 8);
    size_t fits = at < capacity_ ? capacity_ - at : 0;
    if (fits < count) overflow_ = true;
    if (fits > count) fits = count;
    if (fits) std::memcpy(buffer_ + at, bytes, fits);
    // Counts dropped bytes too. With 16 bits written and 3 bytes inserted, the count becomes 40,
    // the word offset 4, and one byte is reloaded, leaving 24 bits free.
    bitsWritten_ += 8u * static_cast<uint64_t>(count);
    // Reload the bits of the word now holding the end into the accumulator.
    wordOffset_ = static_cast<size_t>(bitsWritten_ / 32) * 4;
    const int inWord = static_cast<int>(bitsWritten_ % 32);
    accumulator_ = 0;
    for (int i = 0; i < inWord / 8; ++i) {
        const size_t byteAt = wordOffset_ + static_cast<size_t>(i);
        const uint32_t b = byteAt < capacity_ ? buffer_[byteAt] : 0u;
        accumulator_ |= b << (24 - 8 * i);
    }
    free_ = 32 - inWord;
}

size_t BitWriterState::flush() {
    const size_t used = static_cast<size_t>((32 - free_ + 7) / 8);
    storeBytes(accumulator_, used);
    size_t bytes = static_cast<size_t>((bitsWritten_ + 7) / 8);
    if (bytes > capacity_) bytes = capacity_;
    // Saved because init clears the flag, which callers may still query after the flush.
    const bool overflow = overflow_;
    init(nullptr, 0);
    overflow_ = overflow;
    return bytes;
}

uint8_t* BitWriterState::take(size_t* length) {
    *length = 0;
    const size_t used = static_cast<size_t>((32 - free_ + 7) / 8);
    storeBytes(accumulator_, used);
    size_t bytes = static_cast<size_t>((bitsWritten_ + 7) / 8);
    if (bytes > capacity_) bytes = capacity_;
    // The accumulator is still intact on both null returns, so writing can continue.
    if (bytes == 0) return nullptr;
    auto* copy = static_cast<uint8_t*>(std::malloc(bytes));
    if (!copy) return nullptr;
    std::memcpy(copy, buffer_, bytes);
    *length = bytes;
    // Rewinding also clears the overflow flag, so overflowed() has to be read before this call.
    init(buffer_, capacity_);
    return copy;
}

}  // namespace quenmark
