#pragma once
// A byte stream over memory for persistence tests: reads from the front, counts what is read.
// Stream is the byte-stream interface it serves (the filter's or the media layer's); both answer
// S_OK as 0.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

template <class Stream>
class MemoryStreamOf final : public Stream {
  public:
    MemoryStreamOf() = default;
    explicit MemoryStreamOf(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    int32_t Read(void* buffer, uint32_t size, uint32_t* read) override {
        const size_t n = std::min<size_t>(size, bytes_.size() - position_);
        if (n) std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        *read = static_cast<uint32_t>(n);
        return 0;
    }
    int32_t Write(const void* data, uint32_t size, uint32_t* written) override {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
        *written = size;
        return 0;
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    size_t position() const { return position_; }

  private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};
