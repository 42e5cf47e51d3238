#pragma once
// The filters of a player and the file its source filter reads.

#include <cstdint>
#include <memory>

#include "Filter.h"
#include "Tvapi.h"

namespace tunerack {

class CMPEG2Dec {
  public:
    CMPEG2Dec() noexcept;
    ~CMPEG2Dec();
    CMPEG2Dec(const CMPEG2Dec&) = delete;
    CMPEG2Dec& operator=(const CMPEG2Dec&) = delete;

    // Loads the file into the source; the path's bytes are passed as they are.
    uint32_t SetFileName(const char* file) noexcept;

    // Set by the owner.
    std::shared_ptr<media::Filter> pVideoDecoder;
    std::shared_ptr<media::Filter> pSplitter;
    std::shared_ptr<media::Filter> pSource;
    std::shared_ptr<media::Filter> pAudioDecoder;
};

}  // namespace tunerack
