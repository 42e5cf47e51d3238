#pragma once
// The parameters of a YUV4MPEG2 stream header. Only 8-bit 4:2:0 streams can be pushed (as I420).

#include <cstdint>
#include <string_view>

namespace encodeDriver {

struct Y4mHeader {
    static constexpr unsigned kMaxSide = 4096;
    unsigned width = 0, height = 0;
    uint32_t rateNumerator = 0, rateDenominator = 0;  // 0 when the header gives no rate
    char interlace = 'p';                             // p, t, b, m or ? as given
};

// Reads the parameters that follow "YUV4MPEG2" on the header line (without its line end).
// Throws InputError for a header that is malformed or cannot be pushed.
Y4mHeader parseY4mParameters(std::string_view parameters);

}  // namespace encodeDriver
