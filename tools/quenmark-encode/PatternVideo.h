#pragma once

#include "VideoSource.h"

namespace encodeDriver {

// Colour bars that scroll sideways with a bright square bouncing over them, as I420; as YUY2
// fields when each pushed frame is one field (the library doubles only packed lines).
class PatternVideo : public VideoSource {
  public:
    PatternVideo(unsigned w, unsigned h, uint64_t count, bool packed)
        : w_(w), h_(h), count_(count), packed_(packed) {
        planarBytes_ = static_cast<size_t>(w) * h + 2 * (static_cast<size_t>(w / 2) * (h / 2));
        frameBytes = packed ? static_cast<size_t>(w) * h * 2 : planarBytes_;
        fourcc = fourccCode(packed ? "YUY2" : "I420");
    }
    bool next(std::vector<uint8_t>& out) override;

  private:
    unsigned w_, h_;
    uint64_t count_, n_ = 0;
    bool packed_;
    size_t planarBytes_;
    std::vector<uint8_t> planar_;
};

}  // namespace encodeDriver
