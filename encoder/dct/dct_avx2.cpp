// AVX2 versions of the 8x8 transforms: two blocks per pass, one in each 128-bit lane.

#include "dct/dctFill.h"
#include "dct/dctSimd.h"

namespace {

using dctsimd::V128;
using dctsimd::V256;

template <bool Inverse, int Outputs, bool CornerInput>
void blocks8x8(int16_t* blocks, size_t count) {
    size_t i = 0;
    for (; i + 2 <= count; i += 2)
        dctsimd::transform<V256, Inverse, Outputs, CornerInput>(blocks + 64 * i);
    if (i < count) dctsimd::transform<V128, Inverse, Outputs, CornerInput>(blocks + 64 * i);
}

}  // namespace

void fillDctKernelsAvx2(DctKernels& t) {
    t.fwddct_8x8[0] = blocks8x8<false, 8, false>;
    t.fwddct_8x8[1] = blocks8x8<false, 4, false>;
    t.revdct_8x8[0] = blocks8x8<true, 8, false>;
    t.revdct_8x8[1] = blocks8x8<true, 8, true>;
}
