#pragma once
// The coefficient scan orders of ISO/IEC 13818-2 (7.3.1, also MPEG-1's zigzag): entry k is the
// natural (row-major, 8 * v + u) position of the k-th coefficient in scan order.

#include <array>
#include <cstdint>

namespace quenmark {

inline constexpr uint32_t zigzagScan[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                            12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                            35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                            58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

inline constexpr uint32_t alternateScan[64] = {0,  8,  16, 24, 1, 9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49,
                                               41, 33, 26, 18, 3, 11, 4,  12, 19, 27, 34, 42, 50, 58, 35, 43,
                                               51, 59, 20, 28, 5, 13, 6,  14, 21, 29, 36, 44, 52, 60, 37, 45,
                                               53, 61, 22, 30, 7, 15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63};

// The scan of alternate_scan 0 or 1.
inline const uint32_t* scanPattern(int alternate) {
    return alternate ? alternateScan : zigzagScan;
}

// Zigzag scan positions that fall in the 4x4 low-frequency corner, in scan order: where the
// reduced transforms put their coefficients. Derived from zigzagScan, not a table of its own.
inline constexpr std::array<uint8_t, 16> cornerZigzagPositions = [] {
    std::array<uint8_t, 16> t{};
    size_t n = 0;
    for (uint32_t k = 0; k < 64; ++k)
        if (zigzagScan[k] % 8 < 4 && zigzagScan[k] / 8 < 4) t[n++] = static_cast<uint8_t>(k);
    return t;
}();
static_assert(cornerZigzagPositions[10] == 11 && cornerZigzagPositions[15] == 24);

}  // namespace quenmark
