// Every SIMD level of the transforms against the scalar reference on random and extreme
// blocks, in runs of 1 to 7 blocks (odd counts reach the single-block tails; all-zero blocks
// beside others reach the skips), with guard bytes around the run.

#include "dct/dct.h"
#include "support/checkasm.h"

using namespace quenmark;

namespace {

using checkasm::Guarded;
using checkasm::Rng;

constexpr int kBlocks = 100000;

using Fn = void (*)(int16_t*, size_t);

// Inputs of a transform: sample-like (lo..hi), and now and then the whole 16-bit range.
void check(Fn DctKernels::*entry, int index, int values, int lo, int hi, const char* name) {
    SCOPED_TRACE(name);
    const DctKernels& ref = *dctKernelsFor(KernelIsa::scalar);
    auto fnOf = [&](const DctKernels& k) { return entry ? k.*entry : nullptr; };
    Fn tested = nullptr;
    for (KernelIsa isa : checkasm::simdLevels()) {
        const DctKernels& simd = *dctKernelsFor(isa);
        Fn a = index < 0 ? fnOf(ref) : nullptr, b = index < 0 ? fnOf(simd) : nullptr;
        if (index >= 0) {
            // fwddct_8x8[0..1] and revdct_8x8[0..1] are addressed by index 0..3.
            a = index < 2 ? ref.fwddct_8x8[index] : ref.revdct_8x8[index - 2];
            b = index < 2 ? simd.fwddct_8x8[index] : simd.revdct_8x8[index - 2];
        }
        if (a == b || b == tested) continue;  // no own version at this level
        tested = b;
        SCOPED_TRACE(kernelIsaName(isa));
        Rng r(checkasm::seed() + index + 10);
        Guarded ga(7 * values * 2), gb(7 * values * 2);
        int done = 0;
        for (int it = 0; done < checkasm::iterations(kBlocks); ++it) {
            const int count = r.range(1, 7);
            const bool wide = it % 8 == 7;
            int16_t* in = ga.as<int16_t>();
            ga.reset();
            checkasm::fillShorts(in, static_cast<size_t>(count) * values, checkasm::fillFor(it), r,
                                 wide ? -32768 : lo, wide ? 32767 : hi);
            if (it % 16 == 5)  // sparse: a few large coefficients, the rest 0
                for (int i = 0; i < count * values; ++i)
                    in[i] = (r.range(0, 15) == 0) ? in[i] : 0;
            if (it % 16 == 9)  // whole blocks 0 beside others, or 0 but for one value
                for (int blk = 0; blk < count; ++blk) {
                    const int kind = r.range(0, 2);
                    if (kind == 0) continue;
                    int16_t* b0 = in + blk * values;
                    const int keep = r.range(0, values - 1);
                    for (int i = 0; i < values; ++i)
                        if (kind == 1 || i != keep) b0[i] = 0;
                    if (kind == 2 && b0[keep] == 0) b0[keep] = 1;
                }
            gb.all() = ga.all();
            a(ga.as<int16_t>(), count);
            b(gb.as<int16_t>(), count);
            ASSERT_EQ(checkasm::firstDifference(ga.all(), gb.all()), -1)
                << "case " << it << " count " << count;
            done += count;
        }
    }
}

TEST(DctCheckasm, Forward8x8) {
    check(nullptr, 0, 64, -255, 255, "fwddct_8x8 mode 0");
    check(nullptr, 1, 64, -255, 255, "fwddct_8x8 mode 1");
}

TEST(DctCheckasm, Inverse8x8) {
    check(nullptr, 2, 64, -2048, 2047, "revdct_8x8 mode 0");
    check(nullptr, 3, 64, -2048, 2047, "revdct_8x8 mode 1");
}

TEST(DctCheckasm, Transforms4x4) {
    check(&DctKernels::fwddct_4x4, -1, 16, -255, 255, "fwddct_4x4");
    check(&DctKernels::revdct_4x4, -1, 16, -4096, 4095, "revdct_4x4");
}

}  // namespace
