#pragma once
// The fixed sample patterns of the sub-sampled kernels, shared by every ISA level.

#include <cstdint>

namespace quenmark {

namespace dfd::pattern {

// sub32 (and the 8x8 form): the first column used by row k of each group of eight rows.
inline constexpr int kSub32Column[8] = {2, 6, 0, 4, 1, 5, 3, 7};
// sub64: the column (mod 4) used by row r of each group of four rows.
inline constexpr int kSub64Column[4] = {1, 2, 0, 3};

// Row within its group whose sample sits in column i of the gathered group.
inline constexpr int sub32RowOfColumn(int i) {
    for (int k = 0; k < 8; ++k)
        if (kSub32Column[k] == (i & 7)) return k;
    return -1;
}
inline constexpr int sub64RowOfColumn(int i) {
    for (int r = 0; r < 4; ++r)
        if (kSub64Column[r] == (i & 3)) return r;
    return -1;
}

}  // namespace dfd::pattern

}  // namespace quenmark
