#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace encodeDriver {

// A source of interleaved 16-bit stereo PCM.
class AudioSource {
  public:
    virtual ~AudioSource() = default;
    // Bytes placed in block (at most its size); 0 at the end.
    virtual size_t read(std::vector<uint8_t>& block) = 0;
};

}  // namespace encodeDriver
