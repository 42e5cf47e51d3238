// The SIMD level kernels of the MPEG-2 quantisers against the scalar reference, for every
// quantiser and both default and random matrices, with guard bytes around both outputs; the
// nonzero bits they return must match the levels they wrote.

#include "quantize/quantize.h"
#include "support/checkasm.h"

using namespace quenmark;

namespace {

using checkasm::Guarded;
using checkasm::Rng;

using Fn = uint64_t (*)(int16_t*, int16_t*, const float*);

// Bit i stands for levels[i] in the order the kernel stored them, so nonzero levels at 0 and 5
// alone give 0x21.
uint64_t nonzeroOf(const int16_t* levels) {
    uint64_t bits = 0;
    for (int i = 0; i < 64; ++i)
        if (levels[i] != 0) bits |= uint64_t{1} << i;
    return bits;
}

// The intra flag must agree with the kernel passed as fn, because it alone selects the reciprocal
// table.
void check(Fn QuantKernels::*fn, bool intra, const char* name) {
    SCOPED_TRACE(name);
    const QuantKernels& ref = *quantKernelsFor(KernelIsa::scalar);
    // One generator runs on through all the instruction sets, so each tested kernel gets different
    // cases from the same seed.
    Rng r(checkasm::seed() + 20);
    QuantMatrices defaults, random;
    qmatrizes(defaultIntraMatrix, defaultNonIntraMatrix, defaults);
    uint8_t w[64];
    for (uint8_t& v : w)
        v = static_cast<uint8_t>(r.range(1, 255));
    qmatrizes(w, w, random);
    Fn tested = ref.*fn;
    for (KernelIsa isa : checkasm::simdLevels()) {
        const QuantKernels* simd = quantKernelsFor(isa);
        // A set without a table, or whose entry is the kernel last tested, is passed over so that
        // no kernel is run twice in a row.
        if (!simd || simd->*fn == tested) continue;
        tested = simd->*fn;
        SCOPED_TRACE(kernelIsaName(isa));
        Guarded ca(128), cb(128), la(128), lb(128);
        for (int it = 0; it < checkasm::iterations(100000); ++it) {
            const QuantMatrices& m = (it & 1) ? random : defaults;
            const int q = r.range(1, 31);
            const float* rcp = intra ? m.intraReciprocal[q] : m.nonIntraReciprocal[q];
            // Cases 7, 15, 23 and so on take the full int16_t range; being odd, they use the
            // random matrix.
            const bool wide = it % 8 == 7;
            ca.reset();
            checkasm::fillShorts(ca.as<int16_t>(), 64, checkasm::fillFor(it), r, wide ? -32768 : -2048,
                                 wide ? 32767 : 2047);
            // Copy before either call: the kernels may write to their coefficients, and both
            // buffers are compared afterwards.
            cb.all() = ca.all();
            la.reset();
            lb.reset();
            const uint64_t refBits = (ref.*fn)(ca.as<int16_t>(), la.as<int16_t>(), rcp);
            const uint64_t simdBits = (simd->*fn)(cb.as<int16_t>(), lb.as<int16_t>(), rcp);
            // With the reference bits proved against its own levels, equal bits and equal levels
            // below prove the SIMD bits too.
            ASSERT_EQ(refBits, nonzeroOf(la.as<int16_t>())) << "case " << it << " (reference bits)";
            ASSERT_EQ(simdBits, refBits) << "case " << it << " q " << q;
            ASSERT_EQ(checkasm::firstDifference(la.all(), lb.all()), -1) << "case " << it << " q " << q;
            ASSERT_EQ(checkasm::firstDifference(ca.all(), cb.all()), -1) << "case " << it << " (clearing)";
        }
    }
}

TEST(QuantizeCheckasm, Mpeg2Levels) {
    check(&QuantKernels::mpeg2IntraLevels, true, "mpeg2IntraLevels");
    check(&QuantKernels::mpeg2InterLevels, false, "mpeg2InterLevels");
}

}  // namespace
