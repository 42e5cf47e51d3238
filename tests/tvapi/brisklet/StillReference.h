#pragma once
// The still conversion written again from its description, pixel by pixel and in 64-bit
// arithmetic with floor division, to hold the library's kernel against.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace brisklettest {

inline uint8_t ReferenceByte(int64_t fixed) {
    const int64_t sum = fixed + 32768;
    const int64_t floored = sum >= 0 ? sum / 65536 : -((-sum + 65535) / 65536);
    return static_cast<uint8_t>(std::clamp<int64_t>(floored, 0, 255));
}

// B, G, R of one pixel from its own Y and the U and V it takes.
inline void ReferencePixel(int64_t y, int64_t u, int64_t v, uint8_t* bgr) {
    bgr[0] = ReferenceByte(76309 * y + 132252 * u - 18149200);
    bgr[1] = ReferenceByte(76309 * y - 53281 * v - 25625 * u + 8879024);
    bgr[2] = ReferenceByte(76309 * y + 104595 * v - 14609104);
}

// A width x height YUY2 picture (top-down) as bottom-up RGB24.
inline std::vector<uint8_t> ReferenceStill(const uint8_t* yuy2, int width, int height) {
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = yuy2 + static_cast<size_t>(y) * width * 2;
        for (int x = 0; x < width; ++x) {
            const int pair = x / 2;
            int u = row[pair * 4 + 1], v = row[pair * 4 + 3];
            if (x % 2 == 0 && pair > 0) {
                u = (row[(pair - 1) * 4 + 1] + u) / 2;
                v = (row[(pair - 1) * 4 + 3] + v) / 2;
            }
            ReferencePixel(row[x * 2], u, v, &out[(static_cast<size_t>(height - 1 - y) * width + x) * 3]);
        }
    }
    return out;
}

}  // namespace brisklettest
