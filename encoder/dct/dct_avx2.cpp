// AVX2 versions of the 8x8 transforms: two blocks per pass, one in each 128-bit lane; an
// all-zero block is skipped and its partner goes alone.

#include "dct/dctFill.h"
#include "dct/dctSimd.h"

// Built by tvs_isa_sources: TVS_ISA_NAMESPACE is quenmark::sse2 or quenmark::avx2.
namespace TVS_ISA_NAMESPACE {

namespace {

using dctsimd::V128;
using dctsimd::V256;

template <bool Inverse, int Outputs, bool CornerInput>
void blocks8x8(int16_t* blocks, size_t count) {
    size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        int16_t* p = blocks + 64 * i;
        const bool first = dctsimd::allZero(p, 1), second = dctsimd::allZero(p + 64, 1);
        if (first && second) continue;
        if (first)
            dctsimd::transform<V128, Inverse, Outputs, CornerInput>(p + 64);
        else if (second)
            dctsimd::transform<V128, Inverse, Outputs, CornerInput>(p);
        else
            dctsimd::transform<V256, Inverse, Outputs, CornerInput>(p);
    }
    if (i < count && !dctsimd::allZero(blocks + 64 * i, 1))
        dctsimd::transform<V128, Inverse, Outputs, CornerInput>(blocks + 64 * i);
}

}  // namespace

void fillDctKernelsAvx2(DctKernels& t) {
    t.fwddct_8x8[0] = blocks8x8<false, 8, false>;
    t.fwddct_8x8[1] = blocks8x8<false, 4, false>;
    t.revdct_8x8[0] = blocks8x8<true, 8, false>;
    t.revdct_8x8[1] = blocks8x8<true, 8, true>;
}

}  // namespace TVS_ISA_NAMESPACE
