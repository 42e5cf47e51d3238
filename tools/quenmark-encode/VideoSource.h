#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace encodeDriver {

// The FOURCC code of a four-letter layout name.
inline uint32_t fourccCode(const char* f) {
    return static_cast<uint32_t>(f[0]) | static_cast<uint32_t>(f[1]) << 8 |
           static_cast<uint32_t>(f[2]) << 16 | static_cast<uint32_t>(f[3]) << 24;
}

// A source of video frames of one fixed size.
class VideoSource {
  public:
    virtual ~VideoSource() = default;
    // Fills frame (frameBytes long); false at the end.
    virtual bool next(std::vector<uint8_t>& frame) = 0;
    size_t frameBytes = 0;
    uint32_t fourcc = 0;
};

}  // namespace encodeDriver
