// Reference versions of the SAD kernels: plain loops over the documented sample patterns.

#include <cstdlib>

#include "dfd/dfd.h"
#include "dfd/dfdPattern.h"

namespace quenmark {

namespace dfd {
namespace {

using pattern::kSub32Column;
using pattern::kSub64Column;

// Row within its group of the gathered sample in each column.
struct RowTables {
    int sub32[16];
    int sub64[16];
};
// Inverts the row-to-column patterns. Columns 2, 6, 0, 4, 1, 5, 3, 7 for rows 0..7 become rows 2,
// 4, 0, 6, 3, 5, 1, 7 for columns 0..7, repeated for 8..15. Each pattern is a permutation, so the
// lookups' -1 does not occur.
constexpr RowTables makeRowTables() {
    RowTables t{};
    for (int i = 0; i < 16; ++i) {
        t.sub32[i] = pattern::sub32RowOfColumn(i);
        t.sub64[i] = pattern::sub64RowOfColumn(i);
    }
    return t;
}
constexpr RowTables kRows = makeRowTables();

inline uint32_t absDiff(uint8_t a, uint8_t b) {
    return static_cast<uint32_t>(std::abs(int(a) - int(b)));
}

// Only ref advances by stride; block is packed at 16 bytes a row. The largest sum is 256 * 255 =
// 65280.
uint32_t dfd16x16_c(const uint8_t* block, const uint8_t* ref, ptrdiff_t stride) {
    uint32_t sum = 0;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            sum += absDiff(block[r * 16 + c], ref[r * stride + c]);
    return sum;
}

uint32_t dfd16x16_sub32_c(const uint8_t* cur, const uint8_t* ref, ptrdiff_t stride) {
    uint32_t sum = 0;
    for (int r = 0; r < 16; ++r) {
        const int c = kSub32Column[r & 7];
        sum += absDiff(cur[r * stride + c], ref[r * stride + c]);
        sum += absDiff(cur[r * stride + c + 8], ref[r * stride + c + 8]);
    }
    return sum * 8;
}

// A sample keeps its column and only its row is looked up: g = 1, i = 9 takes row 8 + 4 = 12,
// column 9, and stores it at gathered[25].
void setInput_sub32_c(const uint8_t* cur, ptrdiff_t stride, uint8_t* gathered) {
    for (int g = 0; g < 2; ++g)
        for (int i = 0; i < 16; ++i)
            gathered[g * 16 + i] = cur[(8 * g + kRows.sub32[i]) * stride + i];
}

// Visits the samples of dfd16x16_sub32_c in column order, so the result is the same for a block
// gathered by setInput_sub32_c.
uint32_t dfd16x16_sub32_MB_c(const uint8_t* gathered, const uint8_t* ref, ptrdiff_t stride) {
    uint32_t sum = 0;
    for (int g = 0; g < 2; ++g)
        for (int i = 0; i < 16; ++i)
            sum += absDiff(gathered[g * 16 + i], ref[(8 * g + kRows.sub32[i]) * stride + i]);
    return sum * 8;
}

void setInput_sub64_c(const uint8_t* cur, ptrdiff_t stride, uint8_t* gathered) {
    for (int g = 0; g < 4; ++g)
        for (int i = 0; i < 16; ++i)
            gathered[g * 16 + i] = cur[(4 * g + kRows.sub64[i]) * stride + i];
}

uint32_t dfd16x16_sub64_MB_c(const uint8_t* gathered, const uint8_t* ref, ptrdiff_t stride) {
    uint32_t sum = 0;
    // Walks rows where setInput_sub64_c walks columns, yet meets the same samples: row 6 uses
    // columns 0, 4, 8 and 12, which are bytes 16, 20, 24 and 28.
    for (int r = 0; r < 16; ++r)
        for (int c = kSub64Column[r & 3]; c < 16; c += 4)
            sum += absDiff(gathered[(r / 4) * 16 + c], ref[r * stride + c]);
    return sum * 4;
}

uint32_t did16x16_sub64_MB_c(const uint8_t* gathered, const uint8_t* refA, const uint8_t* refB,
                             ptrdiff_t stride) {
    uint32_t sum = 0;
    for (int r = 0; r < 16; ++r)
        for (int c = kSub64Column[r & 3]; c < 16; c += 4) {
            // The sum is formed in int, so 255 + 255 + 1 does not wrap. Halves round up, 3 and 4
            // giving 4, which matches _mm_avg_epu8 in the SIMD versions.
            const uint8_t average =
                static_cast<uint8_t>((refA[r * stride + c] + refB[r * stride + c] + 1) / 2);
            sum += absDiff(gathered[(r / 4) * 16 + c], average);
        }
    return sum * 4;
}

uint32_t dfd8x8_sub32_c(const uint8_t* cur, const uint8_t* ref, ptrdiff_t stride) {
    uint32_t sum = 0;
    for (int r = 0; r < 8; ++r) {
        const int c0 = kSub32Column[r];
        // Wraps within the 8 columns: c0 = 6 pairs with 2, not with column 10 outside the area.
        const int c1 = (c0 + 4) & 7;
        sum += absDiff(cur[r * stride + c0], ref[r * stride + c0]);
        sum += absDiff(cur[r * stride + c1], ref[r * stride + c1]);
    }
    return sum * 8;
}

void dfd16x16_many_c(const uint8_t* cur, const uint8_t* const* refs, int count, ptrdiff_t stride,
                     uint32_t* errors) {
    // Unlike in dfd16x16_c, cur is read at stride too. A count of 0 leaves errors untouched.
    for (int i = 0; i < count; ++i) {
        uint32_t sum = 0;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                sum += absDiff(cur[r * stride + c], refs[i][r * stride + c]);
        errors[i] = sum;
    }
}

}  // namespace

const DfdKernels& dfdScalarKernels() {
    // The entries are positional and must follow the field order of DfdKernels. Five of them share
    // one signature, so the compiler would accept a swap.
    static const DfdKernels table = {
        dfd16x16_c,          dfd16x16_sub32_c,    setInput_sub32_c, dfd16x16_sub32_MB_c, setInput_sub64_c,
        dfd16x16_sub64_MB_c, did16x16_sub64_MB_c, dfd8x8_sub32_c,   dfd16x16_many_c,
    };
    return table;
}

}  // namespace dfd

}  // namespace quenmark
