// Every SIMD level of the block kernels against the scalar reference: random and extreme
// inputs, odd strides and offsets, and guard bytes that must stay untouched. Output planes are
// compared whole against the reference's (which writes only its block) and checked against
// their prefill outside the block.

#include "block/blockKernels.h"
#include "support/checkasm.h"

using namespace quenmark;

namespace {

using checkasm::Fill;
using checkasm::Guarded;
using checkasm::Rng;

// This is a nominal count. Each checker passes it through checkasm::iterations(), whose result is
// the number of cases actually run for a kernel and level.
constexpr int kCases = 100000;
// The widest block (16), the extra half-pel column and the largest random surplus from
// randomPlane() give 57. If the range in randomPlane() grows, this must grow with it, or reads and
// writes leave the buffers.
constexpr int kMaxStride = 16 + 1 + 40;
// Sized for the worst placement randomPlane() can return. A 16x16 half-pel fetch at offset 31 and
// stride 57 touches 17 rows of 17 samples, so its last byte is 31 + 16 * 57 + 16 = 959, inside the
// 1090 bytes here.
constexpr size_t kPlaneBytes = 32 + 18 * kMaxStride + 32;

// Placement only, with no pointer, so that the same stride and offset can be applied to the
// reference's buffer and to the SIMD level's buffer in one case.
struct Plane {
    int stride;
    int offset;  // of the block's top-left sample inside the usable area
};

// A stride at least width + 1 (half-pel reads), often odd, and an arbitrary start offset.
Plane randomPlane(Rng& r, int width) {
    // Width 16 gives strides 17 to 57 and width 4 gives 5 to 45. Offsets 0 to 31 move the block
    // through every position relative to a 32-byte vector.
    return {width + 1 + r.range(0, 40), r.range(0, 31)};
}

::testing::AssertionResult onlyBlockWritten(const Guarded& g, const Plane& p, int rows, int width,
                                            uint8_t prefill) {
    // The scan covers the whole allocation, guards included, so a stray write before or after the
    // usable area is found as well as one between the rows.
    const auto& all = g.all();
    // Callers place the block at base() + offset, while all() begins with the leading guard, so
    // the guard length is added to get an index into all().
    const size_t start = Guarded::kGuard + p.offset;
    for (size_t i = 0; i < all.size(); ++i) {
        // Bytes before the block skip the row and column test: i - start is unsigned and would
        // wrap to a huge value.
        if (i >= start) {
            const size_t rel = i - start;
            // Division gives the row and the remainder gives the column. With stride 20 and an 8x8
            // block, rel 47 is row 2, column 7 and belongs to the block, while rel 48 is column 8
            // and must still hold the prefill.
            if (rel / p.stride < static_cast<size_t>(rows) && rel % p.stride < static_cast<size_t>(width))
                continue;
        }
        if (all[i] != prefill)
            return ::testing::AssertionFailure() << "write outside the block at byte " << i;
    }
    return ::testing::AssertionSuccess();
}

// Runs body(ref, simd) for every SIMD level that brings its own version of the kernel.
template <typename Fn, typename Body>
void forEachLevel(Fn BlockKernels::*fn, const char* name, Body&& body) {
    SCOPED_TRACE(name);
    const BlockKernels& ref = *blockKernelsFor(KernelIsa::scalar);
    // Starting from the scalar entry makes the loop skip a level whose table simply reuses the
    // scalar function.
    Fn tested = ref.*fn;
    for (KernelIsa isa : checkasm::simdLevels()) {
        const BlockKernels& simd = *blockKernelsFor(isa);
        // Only the most recently tested function is remembered. If two neighbouring levels share
        // one function, the body runs for the first and is skipped for the second, so the same
        // code isn't run twice.
        if (simd.*fn == tested) continue;
        tested = simd.*fn;
        SCOPED_TRACE(kernelIsaName(isa));
        // An ASSERT inside the body returns from the body alone, so a mismatch at one level ends
        // that level's cases and the loop still goes on to the next level.
        body(ref, simd);
    }
}

using GetFn = void (*)(const uint8_t*, uint8_t*, int);

// Checks kernels that copy or average an n x n block out of a strided plane into a packed block.
// The stride belongs to the source only; the output rows follow each other without gaps.
void checkGet(GetFn BlockKernels::*fn, int n, const char* name) {
    forEachLevel(fn, name, [&](const BlockKernels& ref, const BlockKernels& simd) {
        // The generator is created inside the body, so every level starts from the same seed and
        // sees the same sequence of strides, offsets and samples.
        Rng r(checkasm::seed());
        std::vector<uint8_t> src(kPlaneBytes);
        // The usable area is exactly the n * n output bytes, so a store that runs past the last
        // row lands in the guard.
        Guarded a(n * n), b(n * n);
        for (int it = 0; it < checkasm::iterations(kCases); ++it) {
            const Plane p = randomPlane(r, n);
            checkasm::fillBytes(src.data(), src.size(), checkasm::fillFor(it), r);
            // Both outputs return to the same state before each case. Otherwise a byte that a
            // kernel fails to write could still hold the matching result of the previous case.
            a.reset();
            b.reset();
            (ref.*fn)(src.data() + p.offset, a.base(), p.stride);
            (simd.*fn)(src.data() + p.offset, b.base(), p.stride);
            // The result -1 means that no byte differs. all() takes in the guards, so this one
            // comparison covers both wrong samples and writes outside the block.
            ASSERT_EQ(checkasm::firstDifference(a.all(), b.all()), -1)
                << "case " << it << " stride " << p.stride;
        }
    });
}

// The size argument must agree with the kernel, because it sets both the guarded output size and
// the smallest stride. The string only labels failures.
TEST(BlockKernelsCheckasm, PredictionFetch) {
    checkGet(&BlockKernels::get16x16_fp, 16, "get16x16_fp");
    checkGet(&BlockKernels::get16x16_hpX, 16, "get16x16_hpX");
    checkGet(&BlockKernels::get16x16_hpY, 16, "get16x16_hpY");
    checkGet(&BlockKernels::get16x16_hpXY, 16, "get16x16_hpXY");
    checkGet(&BlockKernels::get8x8_fp, 8, "get8x8_fp");
    checkGet(&BlockKernels::get8x8_hpX, 8, "get8x8_hpX");
    checkGet(&BlockKernels::get8x8_hpY, 8, "get8x8_hpY");
    checkGet(&BlockKernels::get8x8_hpXY, 8, "get8x8_hpXY");
    checkGet(&BlockKernels::get4x4_fp, 4, "get4x4_fp");
    checkGet(&BlockKernels::get4x4_hpX, 4, "get4x4_hpX");
    checkGet(&BlockKernels::get4x4_hpY, 4, "get4x4_hpY");
    checkGet(&BlockKernels::get4x4_hpXY, 4, "get4x4_hpXY");
}

using DiffFn = uint32_t (*)(const uint8_t*, const uint8_t*, int16_t*);
using DiffIFn = uint32_t (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int16_t*);

// Inputs of the residual kernels; the predictions often sit at the opposite extreme.
struct DiffInputs {
    // The blocks are packed n x n arrays, since the residual kernels take no stride.
    std::vector<uint8_t> cur, p1, p2;
    explicit DiffInputs(int n) : cur(n * n), p1(n * n), p2(n * n) {}
    void fill(int it, Rng& r) {
        checkasm::fillBytes(cur.data(), cur.size(), checkasm::fillFor(it), r);
        // Different multipliers and offsets keep the three fill choices from moving in step: case
        // 1 asks fillFor() for 1, 4 and 7.
        checkasm::fillBytes(p1.data(), p1.size(), checkasm::fillFor(it * 3 + 1), r);
        checkasm::fillBytes(p2.data(), p2.size(), checkasm::fillFor(it * 5 + 2), r);
    }
};

// Two results are checked: the returned energy and the residual block. A kernel could get either
// right while the other is wrong.
void checkDiff(DiffFn BlockKernels::*fn, int n, const char* name) {
    forEachLevel(fn, name, [&](const BlockKernels& ref, const BlockKernels& simd) {
        // Each checker adds its own constant to the seed, so the checkers draw different sequences
        // while each stays repeatable for a given seed.
        Rng r(checkasm::seed() + 1);
        DiffInputs in(n);
        // Guarded counts bytes, so n * n residuals of 16 bits need 2 * n * n, which is 512 for a
        // 16x16 block.
        Guarded ra(2 * n * n), rb(2 * n * n);
        for (int it = 0; it < checkasm::iterations(kCases); ++it) {
            in.fill(it, r);
            ra.reset();
            rb.reset();
            const uint32_t sa = (ref.*fn)(in.cur.data(), in.p1.data(), ra.as<int16_t>());
            const uint32_t sb = (simd.*fn)(in.cur.data(), in.p1.data(), rb.as<int16_t>());
            // The largest energy of a 16x16 block is 256 * 255 * 255 = 16646400, which fits the
            // 32-bit result, so exact equality can be required.
            ASSERT_EQ(sa, sb) << "case " << it;
            ASSERT_EQ(checkasm::firstDifference(ra.all(), rb.all()), -1) << "case " << it;
        }
    });
}

void checkDiffInterpolated(DiffIFn BlockKernels::*fn, int n, const char* name) {
    forEachLevel(fn, name, [&](const BlockKernels& ref, const BlockKernels& simd) {
        Rng r(checkasm::seed() + 2);
        DiffInputs in(n);
        // These kernels take two predictions and write a byte block besides the residual. aa and
        // ab receive that block, with guards of their own, and are compared just as strictly as ra
        // and rb.
        Guarded ra(2 * n * n), rb(2 * n * n), aa(n * n), ab(n * n);
        for (int it = 0; it < checkasm::iterations(kCases); ++it) {
            in.fill(it, r);
            ra.reset();
            rb.reset();
            aa.reset();
            ab.reset();
            const uint32_t sa =
                (ref.*fn)(in.cur.data(), in.p1.data(), in.p2.data(), aa.base(), ra.as<int16_t>());
            const uint32_t sb =
                (simd.*fn)(in.cur.data(), in.p1.data(), in.p2.data(), ab.base(), rb.as<int16_t>());
            ASSERT_EQ(sa, sb) << "case " << it;
            ASSERT_EQ(checkasm::firstDifference(ra.all(), rb.all()), -1) << "case " << it;
            ASSERT_EQ(checkasm::firstDifference(aa.all(), ab.all()), -1) << "case " << it;
        }
    });
}

TEST(BlockKernelsCheckasm, ResidualAndEnergy) {
    checkDiff(&BlockKernels::diff16x16_SE, 16, "diff16x16_SE");
    checkDiff(&BlockKernels::diff8x8_SE, 8, "diff8x8_SE");
    checkDiffInterpolated(&BlockKernels::diffInterpolated16x16_SE, 16, "diffInterpolated16x16_SE");
    checkDiffInterpolated(&BlockKernels::diffInterpolated8x8_SE, 8, "diffInterpolated8x8_SE");
}

using PutFn = void (*)(const uint8_t*, int16_t*);
using MadFn = uint32_t (*)(const int16_t*, int16_t*);

// Checks the widening of packed samples to shorts. Comparing in memory order means that the order
// in which a kernel stores its sub-blocks is checked along with the values.
void checkPut(PutFn BlockKernels::*fn, int n, const char* name) {
    forEachLevel(fn, name, [&](const BlockKernels& ref, const BlockKernels& simd) {
        Rng r(checkasm::seed() + 3);
        std::vector<uint8_t> bytes(n * n);
        Guarded a(2 * n * n), b(2 * n * n);
        for (int it = 0; it < checkasm::iterations(kCases); ++it) {
            checkasm::fillBytes(bytes.data(), bytes.size(), checkasm::fillFor(it), r);
            a.reset();
            b.reset();
            (ref.*fn)(bytes.data(), a.as<int16_t>());
            (simd.*fn)(bytes.data(), b.as<int16_t>());
            ASSERT_EQ(checkasm::firstDifference(a.all(), b.all()), -1) << "case " << it;
        }
    });
}

void checkMad(MadFn BlockKernels::*fn, int n, const char* name) {
    forEachLevel(fn, name, [&](const BlockKernels& ref, const BlockKernels& simd) {
        Rng r(checkasm::seed() + 4);
        std::vector<int16_t> residual(n * n);
        Guarded a(2 * n * n), b(2 * n * n);
        for (int it = 0; it < checkasm::iterations(kCases); ++it) {
            // Residuals of 8-bit samples, and now and then the whole 16-bit range.
            const bool wide = it % 8 == 7;
            // The difference of two 8-bit samples lies in -255..255. Every eighth case uses the
            // full range, including -32768, whose magnitude doesn't fit in 16 signed bits, so the
            // SIMD code must agree with the scalar code there too.
            checkasm::fillShorts(residual.data(), residual.size(), checkasm::fillFor(it), r,
                                 wide ? -32768 : -255, wide ? 32767 : 255);
            a.reset();
            b.reset();
            const uint32_t sa = (ref.*fn)(residual.data(), a.as<int16_t>());
            const uint32_t sb = (simd.*fn)(residual.data(), b.as<int16_t>());
            // The returned sum is compared as well as the stored shorts, because the kernel
            // produces both in one call.
            ASSERT_EQ(sa, sb) << "case " << it;
            ASSERT_EQ(checkasm::firstDifference(a.all(), b.all()), -1) << "case " << it;
        }
    });
}

TEST(BlockKernelsCheckasm, ToCoefficientBlocks) {
    checkPut(&BlockKernels::put16x16_byte2short, 16, "put16x16_byte2short");
    checkPut(&BlockKernels::put8x8_byte2short, 8, "put8x8_byte2short");
    checkMad(&BlockKernels::put16x16_MAD, 16, "put16x16_MAD");
    checkMad(&BlockKernels::put8x8_MAD, 8, "put8x8_MAD");
}

using GetShortFn = void (*)(const uint8_t*, int16_t*, int);
using DiffShortFn = void (*)(const uint8_t*, const uint8_t*, int16_t*, int);

// Like checkGet(), but the samples are widened, so the packed output takes two bytes per sample.
void checkGetShort(GetShortFn BlockKernels::*fn, int n, const char* name) {
    forEachLevel(fn, name, [&](const BlockKernels& ref, const BlockKernels& simd) {
        Rng r(checkasm::seed() + 5);
        std::vector<uint8_t> src(kPlaneBytes);
        Guarded a(2 * n * n), b(2 * n * n);
        for (int it = 0; it < checkasm::iterations(kCases); ++it) {
            const Plane p = randomPlane(r, n);
            checkasm::fillBytes(src.data(), src.size(), checkasm::fillFor(it), r);
            a.reset();
            b.reset();
            (ref.*fn)(src.data() + p.offset, a.as<int16_t>(), p.stride);
            (simd.*fn)(src.data() + p.offset, b.as<int16_t>(), p.stride);
            ASSERT_EQ(checkasm::firstDifference(a.all(), b.all()), -1) << "case " << it;
        }
    });
}

void checkDiffShort(DiffShortFn BlockKernels::*fn, int n, const char* name) {
    forEachLevel(fn, name, [&](const BlockKernels& ref, const BlockKernels& simd) {
        Rng r(checkasm::seed() + 6);
        std::vector<uint8_t> cur(kPlaneBytes), pred(kPlaneBytes);
        Guarded a(2 * n * n), b(2 * n * n);
        for (int it = 0; it < checkasm::iterations(kCases); ++it) {
            // One placement serves both planes, because the kernel takes a single stride for the
            // current and the predicted samples.
            const Plane p = randomPlane(r, n);
            checkasm::fillBytes(cur.data(), cur.size(), checkasm::fillFor(it), r);
            checkasm::fillBytes(pred.data(), pred.size(), checkasm::fillFor(it * 3 + 2), r);
            a.reset();
            b.reset();
            (ref.*fn)(cur.data() + p.offset, pred.data() + p.offset, a.as<int16_t>(), p.stride);
            (simd.*fn)(cur.data() + p.offset, pred.data() + p.offset, b.as<int16_t>(), p.stride);
            ASSERT_EQ(checkasm::firstDifference(a.all(), b.all()), -1) << "case " << it;
        }
    });
}

TEST(BlockKernelsCheckasm, PlaneToShorts) {
    checkGetShort(&BlockKernels::get8x8_byte2short, 8, "get8x8_byte2short");
    checkGetShort(&BlockKernels::get4x4_byte2short, 4, "get4x4_byte2short");
    checkDiffShort(&BlockKernels::diff8x8_byte2short, 8, "diff8x8_byte2short");
    checkDiffShort(&BlockKernels::diff4x4_byte2short, 4, "diff4x4_byte2short");
}

// A plane writer under test: the call, and whether the kernel reads the plane it writes.
template <typename Fn, typename Call>
void checkWriter(Fn BlockKernels::*fn, int n, const char* name, bool readsPlane, Call&& call) {
    // The call argument adapts each kernel's own signature to one common argument list, so this
    // body can feed bytes, a second byte block or shorts without knowing which of them the kernel
    // uses.
    forEachLevel(fn, name, [&](const BlockKernels& ref, const BlockKernels& simd) {
        Rng r(checkasm::seed() + 7);
        constexpr uint8_t prefill = 0x5A;
        std::vector<uint8_t> pb(n * n), qb(n * n), init(kPlaneBytes);
        std::vector<int16_t> shorts(n * n);
        // The usable area is a whole plane here, not just a block, so that strided writes have
        // neighbours that can be damaged.
        Guarded a(kPlaneBytes), b(kPlaneBytes), alone(kPlaneBytes);
        for (int it = 0; it < checkasm::iterations(kCases); ++it) {
            const Fill f = checkasm::fillFor(it);
            const Plane p = randomPlane(r, n);
            checkasm::fillBytes(pb.data(), pb.size(), f, r);
            checkasm::fillBytes(qb.data(), qb.size(), checkasm::fillFor(it * 7 + 3), r);
            const bool wide = it % 4 == 3;
            // The usual range goes a little beyond 0..255 on both sides, so clamping occurs often.
            // Every fourth case uses the full 16-bit range, where a sum with a sample can overflow
            // 16 bits.
            checkasm::fillShorts(shorts.data(), shorts.size(), f, r, wide ? -32768 : -300,
                                 wide ? 32767 : 300);
            a.reset(prefill);
            b.reset(prefill);
            // A kernel that adds to the plane needs varied samples under it, the same ones for
            // both versions. The copy replaces the prefill in the usable area but leaves the
            // guards as they are.
            if (readsPlane) {
                checkasm::fillBytes(init.data(), init.size(), checkasm::fillFor(it * 11 + 1), r);
                std::memcpy(a.base(), init.data(), kPlaneBytes);
                std::memcpy(b.base(), init.data(), kPlaneBytes);
            }
            call(ref.*fn, pb.data(), qb.data(), shorts.data(), a.base() + p.offset, p.stride);
            call(simd.*fn, pb.data(), qb.data(), shorts.data(), b.base() + p.offset, p.stride);
            ASSERT_EQ(checkasm::firstDifference(a.all(), b.all()), -1) << "case " << it;
            // When init has been copied in, the prefill is gone and a stray write can't be
            // recognised by value. A third plane that keeps the prefill allows that check, here on
            // every sixteenth case.
            if (it % 16 == 0) {
                alone.reset(prefill);
                call(simd.*fn, pb.data(), qb.data(), shorts.data(), alone.base() + p.offset, p.stride);
                ASSERT_TRUE(onlyBlockWritten(alone, p, n, n, prefill)) << "case " << it;
            }
        }
    });
}

TEST(BlockKernelsCheckasm, PlaneWriters) {
    using Z = void (*)(uint8_t*, int);
    using B = void (*)(const uint8_t*, uint8_t*, int);
    using I = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int);
    using S = void (*)(const int16_t*, uint8_t*, int);
    // The four adapters share one parameter list: kernel, two byte blocks, a block of shorts,
    // destination and stride. Each passes on only what its kernel type accepts.
    auto zap = [](Z k, const uint8_t*, const uint8_t*, const int16_t*, uint8_t* d, int s) { k(d, s); };
    auto put = [](B k, const uint8_t* p, const uint8_t*, const int16_t*, uint8_t* d, int s) { k(p, d, s); };
    auto avg = [](I k, const uint8_t* p, const uint8_t* q, const int16_t*, uint8_t* d, int s) {
        k(p, q, d, s);
    };
    auto sh = [](S k, const uint8_t*, const uint8_t*, const int16_t* v, uint8_t* d, int s) { k(v, d, s); };
    checkWriter(&BlockKernels::zap16x16, 16, "zap16x16", false, zap);
    checkWriter(&BlockKernels::zap8x8, 8, "zap8x8", false, zap);
    checkWriter(&BlockKernels::zap4x4, 4, "zap4x4", false, zap);
    checkWriter(&BlockKernels::put16x16_byte, 16, "put16x16_byte", false, put);
    checkWriter(&BlockKernels::put8x8_byte, 8, "put8x8_byte", false, put);
    checkWriter(&BlockKernels::put4x4_byte, 4, "put4x4_byte", false, put);
    checkWriter(&BlockKernels::interpolate8x8, 8, "interpolate8x8", false, avg);
    checkWriter(&BlockKernels::interpolate4x4, 4, "interpolate4x4", false, avg);
    checkWriter(&BlockKernels::put8x8_short2byte, 8, "put8x8_short2byte", false, sh);
    checkWriter(&BlockKernels::put4x4_short2byte, 4, "put4x4_short2byte", false, sh);
    // Only the two add kernels read their destination, so only they ask for a randomly filled
    // plane.
    checkWriter(&BlockKernels::add8x8_short2byte, 8, "add8x8_short2byte", true, sh);
    checkWriter(&BlockKernels::add4x4_short2byte, 4, "add4x4_short2byte", true, sh);
}

using VarFn = uint32_t (*)(const uint8_t*, int);

// These kernels write nothing, so there are no guarded buffers and the returned value is the whole
// result.
void checkVar(VarFn BlockKernels::*fn, int n, const char* name) {
    forEachLevel(fn, name, [&](const BlockKernels& ref, const BlockKernels& simd) {
        Rng r(checkasm::seed() + 8);
        std::vector<uint8_t> src(kPlaneBytes);
        for (int it = 0; it < checkasm::iterations(kCases); ++it) {
            const Plane p = randomPlane(r, n);
            checkasm::fillBytes(src.data(), src.size(), checkasm::fillFor(it), r);
            ASSERT_EQ((ref.*fn)(src.data() + p.offset, p.stride), (simd.*fn)(src.data() + p.offset, p.stride))
                << "case " << it;
        }
    });
}

TEST(BlockKernelsCheckasm, Variance) {
    checkVar(&BlockKernels::varFrame16x16, 16, "varFrame16x16");
    checkVar(&BlockKernels::varFrame8x8, 8, "varFrame8x8");
}

}  // namespace
