#pragma once
// The bit writer that all video syntax goes through. Bits are gathered in a 32-bit
// accumulator from its most significant end; full words are stored big-endian, so the first
// bit written is the top bit of the first byte of the output block.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quenmark {

class BitWriterState {
  public:
    // Points the writer at an output block of capacity bytes; the accumulator starts empty.
    void init(uint8_t* buffer, size_t capacity);

    // Writes the low n bits (1..32) of value, most significant first. Bits above n are ignored.
    void putBits(uint32_t value, int n) {
        if (n <= 0) return;
        if (n < 32) value &= (1u << n) - 1u;
        bitsWritten_ += static_cast<uint64_t>(n);
        if (n < free_) {
            accumulator_ |= value << (free_ - n);
            free_ -= n;
        } else if (n == free_) {
            storeWord(accumulator_ | value);
            accumulator_ = 0;
            free_ = 32;
        } else {
            const int rest = n - free_;
            storeWord(accumulator_ | (value >> rest));
            accumulator_ = value << (32 - rest);
            free_ = 32 - rest;
        }
    }

    // Pads with zero bits up to the next byte boundary; an aligned writer writes nothing.
    void align();

    // Appends a prebuilt byte string at a byte boundary (the writer aligns first if needed).
    void insertBytes(const uint8_t* bytes, size_t count);

    // Stores what is left in the accumulator and returns the bytes written (whole bytes,
    // rounded up, at most the capacity); the writer is then cleared and must be initialised
    // again. overflowed() still tells whether bytes were dropped.
    size_t flush();

    // Copies the bytes written so far into a new malloc'd block (the caller frees it), sets
    // *length to their count and rewinds the writer to the start of its block. Returns null
    // (and rewinds nothing) when nothing was written or the copy cannot be allocated.
    uint8_t* take(size_t* length);

    uint64_t bitsWritten() const { return bitsWritten_; }
    bool isByteAligned() const { return (bitsWritten_ & 7u) == 0; }
    // True once a byte had to be dropped because the output block was full.
    bool overflowed() const { return overflow_; }
    uint8_t* buffer() const { return buffer_; }
    size_t capacity() const { return capacity_; }

  private:
    void storeWord(uint32_t word) {
        // Whole words inside the block go out in one big-endian store; only the last ones
        // before the end need the byte-wise bounds of storeBytes.
        if (wordOffset_ + 4 <= capacity_) {
            const uint32_t bigEndian = __builtin_bswap32(word);
            std::memcpy(buffer_ + wordOffset_, &bigEndian, 4);
        } else {
            storeBytes(word, 4);
        }
        wordOffset_ += 4;
    }
    // Stores the top count bytes of word at the current word offset, within the capacity.
    void storeBytes(uint32_t word, size_t count);

    uint8_t* buffer_ = nullptr;
    size_t capacity_ = 0;
    size_t wordOffset_ = 0;  // byte offset of the word being filled
    uint32_t accumulator_ = 0;
    int free_ = 32;
    uint64_t bitsWritten_ = 0;
    bool overflow_ = false;
};

}  // namespace quenmark
