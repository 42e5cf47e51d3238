#pragma once
// One media sample as a filter's callback sees it: its bytes and its times.

#include <cstdint>

#include "MediaType.h"

namespace media {

struct Sample {
    const uint8_t* data = nullptr;
    int32_t length = 0;  // actual length in bytes
    bool hasTime = false;
    REFERENCE_TIME start = 0;  // running time in 100 ns
    REFERENCE_TIME stop = 0;
    bool hasMediaTime = false;
    int64_t mediaStart = 0;  // frame number or sample position
    int64_t mediaStop = 0;
    bool discontinuity = false;
};

}  // namespace media
