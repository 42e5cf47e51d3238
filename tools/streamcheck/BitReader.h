#pragma once
// Reads a byte string bit by bit, most significant bit first. Reading past the end yields zero
// bits and marks the reader overrun instead of touching memory outside the data.

#include <cstddef>
#include <cstdint>

class BitReader {
  public:
    BitReader(const uint8_t* data, size_t size) : data_(data), sizeBits_(static_cast<uint64_t>(size) * 8) {}

    uint32_t peek(int n) const {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | bitAt(position_ + static_cast<uint64_t>(i));
        return v;
    }
    uint32_t read(int n) {
        const uint32_t v = peek(n);
        skip(n);
        return v;
    }
    void skip(int n) {
        position_ += static_cast<uint64_t>(n);
        if (position_ > sizeBits_) overrun_ = true;
    }
    void alignToByte() { position_ = (position_ + 7) & ~static_cast<uint64_t>(7); }
    uint64_t position() const { return position_; }
    uint64_t bitsLeft() const { return position_ >= sizeBits_ ? 0 : sizeBits_ - position_; }
    bool overrun() const { return overrun_; }

  private:
    uint32_t bitAt(uint64_t bit) const {
        if (bit >= sizeBits_) return 0;
        return (data_[bit >> 3] >> (7 - (bit & 7))) & 1u;
    }

    const uint8_t* data_;
    uint64_t sizeBits_;
    uint64_t position_ = 0;
    bool overrun_ = false;
};
