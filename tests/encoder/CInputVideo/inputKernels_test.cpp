// Every SIMD level of the input row kernels against the scalar reference, on random and
// extreme rows, with guard bytes around every output and sources that end exactly where
// their allocation ends (an over-read shows under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "CInputVideo/inputKernels.h"

using namespace quenmark;

namespace {

// As wide as one AVX2 register, so a full vector stored directly behind the output lands in the
// guard and is noticed.
constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xA5;

// Heap bytes of exactly the requested size.
struct Exact {
    // The bytes are uninitialised until fill() has run over them.
    explicit Exact(size_t n) : data(new uint8_t[n]), size(n) {}
    std::unique_ptr<uint8_t[]> data;
    size_t size;
};

// Output bytes with guards on both sides; shift moves the output off its alignment.
struct Guarded {
    // The layout is a guard of 32 + shift bytes, then n output bytes, then 32 guard bytes. With n
    // = 2 and shift = 2 that makes 68 bytes, with the output at 34 and 35.
    explicit Guarded(size_t n, size_t shift = 0)
        : bytes(n + 2 * kGuard + shift, kGuardByte), n(n), at(kGuard + shift) {}
    uint8_t* out() { return bytes.data() + at; }
    // Compares all bytes outside the output, including those added by the shift. A stray write of
    // the guard value itself can't be seen.
    bool guardsIntact() const {
        for (size_t i = 0; i < at; ++i)
            if (bytes[i] != kGuardByte) return false;
        for (size_t i = at + n; i < bytes.size(); ++i)
            if (bytes[i] != kGuardByte) return false;
        return true;
    }
    std::vector<uint8_t> body() const { return {bytes.begin() + at, bytes.begin() + at + n}; }
    std::vector<uint8_t> bytes;
    size_t n, at;
};

enum class Fill { Random, Zero, Full, Alternate, Ramp };

void fill(Exact& e, Fill how, std::mt19937& rng) {
    for (size_t i = 0; i < e.size; ++i) {
        switch (how) {
            case Fill::Random:
                e.data[i] = static_cast<uint8_t>(rng());
                break;
            case Fill::Zero:
                e.data[i] = 0;
                break;
            case Fill::Full:
                e.data[i] = 255;
                break;
            case Fill::Alternate:
                // Yields 0, 255, 0 with a period of three bytes. In a 24-bit row each pixel
                // therefore has the same extreme colour, while in 2-byte and 4-byte layouts the
                // pattern moves from pixel to pixel.
                e.data[i] = (i / 3 + i) & 1 ? 255 : 0;
                break;
            case Fill::Ramp:
                // Wraps modulo 256: i = 37 gives 259, stored as 3.
                e.data[i] = static_cast<uint8_t>(i * 7);
                break;
        }
    }
}

// All even, since two pixels share a chroma sample. They include widths below one vector, exact
// multiples of 8, 16 and 32, and widths that leave a remainder for the tail code.
const uint32_t kWidths[] = {2,  6,  8,  14, 16,  18,  24,  30,  32,  40, 48,
                            56, 64, 72, 96, 104, 352, 360, 712, 720, 728};
const Fill kFills[] = {Fill::Random, Fill::Zero, Fill::Full, Fill::Alternate, Fill::Ramp};

std::vector<KernelIsa> simdLevels() {
    std::vector<KernelIsa> levels;
    // A level for which inputKernelsFor returns null is left out, so the tests can dereference the
    // table of each level in the list.
    for (KernelIsa l : {KernelIsa::sse2, KernelIsa::avx2})
        if (inputKernelsFor(l)) levels.push_back(l);
    return levels;
}

const char* levelName(KernelIsa l) {
    return l == KernelIsa::avx2 ? "avx2" : "sse2";
}

using PackedPick = const PackedRowKernels& (*)(const InputKernels&);
// Returns a reference into the table it is given, so that table has to outlive the result. The
// tests hold their tables in locals for this reason.
const PackedRowKernels& pickYuy2(const InputKernels& t) {
    return t.yuy2;
}
const PackedRowKernels& pickUyvy(const InputKernels& t) {
    return t.uyvy;
}

TEST(InputKernels, PackedRowsEqualReference) {
    const InputKernels ref = *inputKernelsFor(KernelIsa::scalar);
    // A fixed seed, so that a failing row comes back on the next run.
    std::mt19937 rng(4);
    for (KernelIsa level : simdLevels()) {
        const InputKernels simd = *inputKernelsFor(level);
        for (PackedPick pick : {pickYuy2, pickUyvy}) {
            const PackedRowKernels& r = pick(ref);
            const PackedRowKernels& s = pick(simd);
            for (uint32_t w : kWidths) {
                for (Fill f : kFills) {
                    SCOPED_TRACE(testing::Message()
                                 << levelName(level) << (pick == pickYuy2 ? " yuy2" : " uyvy") << " width "
                                 << w << " fill " << int(f));
                    // Gives shifts of 0, 1 and 2: width 720 stays at 0, 16 moves by 1 and 8 by 2.
                    // The sources grow by the same amount, so they still end at the end of their
                    // allocation.
                    const size_t sh = w % 3;  // sources and outputs off their alignment
                    Exact aBytes(2 * w + sh), bBytes(2 * w + sh);
                    fill(aBytes, f, rng);
                    // An all-zero row is paired with an all-255 one. Their mean is 127.5, which
                    // shows whether both kernels round the same way; the other fills get a random
                    // partner.
                    fill(bBytes, f == Fill::Zero ? Fill::Full : Fill::Random, rng);
                    const uint8_t* a = aBytes.data.get() + sh;
                    const uint8_t* b = bBytes.data.get() + sh;

                    Guarded y1(w, sh), y2(w, sh);
                    r.luma(a, y1.out(), w);
                    s.luma(a, y2.out(), w);
                    EXPECT_EQ(y1.body(), y2.body());
                    EXPECT_TRUE(y2.guardsIntact());

                    Guarded ya1(w, sh), ya2(w, sh);
                    r.lumaAverage(a, b, ya1.out(), w);
                    s.lumaAverage(a, b, ya2.out(), w);
                    EXPECT_EQ(ya1.body(), ya2.body());
                    EXPECT_TRUE(ya2.guardsIntact());

                    // Each chroma plane gets w / 2 bytes, so width 2 writes a single byte and
                    // anything wider runs into a guard.
                    Guarded u1(w / 2, sh), v1(w / 2, sh), u2(w / 2, sh), v2(w / 2, sh);
                    r.chroma(a, u1.out(), v1.out(), w);
                    s.chroma(a, u2.out(), v2.out(), w);
                    EXPECT_EQ(u1.body(), u2.body());
                    EXPECT_EQ(v1.body(), v2.body());
                    EXPECT_TRUE(u2.guardsIntact() && v2.guardsIntact());

                    Guarded ua1(w / 2, sh), va1(w / 2, sh), ua2(w / 2, sh), va2(w / 2, sh);
                    r.chromaAverage(a, b, ua1.out(), va1.out(), w);
                    s.chromaAverage(a, b, ua2.out(), va2.out(), w);
                    EXPECT_EQ(ua1.body(), ua2.body());
                    EXPECT_EQ(va1.body(), va2.body());
                    EXPECT_TRUE(ua2.guardsIntact() && va2.guardsIntact());
                }
            }
        }
    }
}

TEST(InputKernels, RgbRowsEqualReference) {
    const InputKernels ref = *inputKernelsFor(KernelIsa::scalar);
    std::mt19937 rng(5);
    for (KernelIsa level : simdLevels()) {
        const InputKernels simd = *inputKernelsFor(level);
        for (uint32_t bpp : {3u, 4u}) {
            // The pixel size selects the same member from both tables, so like is compared with
            // like.
            const RgbRowKernels& r = bpp == 3 ? ref.rgb24 : ref.rgb32;
            const RgbRowKernels& s = bpp == 3 ? simd.rgb24 : simd.rgb32;
            for (uint32_t w : kWidths) {
                for (Fill f : kFills) {
                    SCOPED_TRACE(testing::Message() << levelName(level) << " bpp " << bpp << " width " << w
                                                    << " fill " << int(f));
                    const size_t sh = w % 3;
                    // The last pixel ends the allocation. With 3 bytes per pixel, a 4-byte load of
                    // that pixel would read one byte too far.
                    Exact rowBytes(bpp * w + sh);
                    fill(rowBytes, f, rng);
                    const uint8_t* row = rowBytes.data.get() + sh;
                    Guarded y1(w, sh), y2(w, sh);
                    r.luma(row, y1.out(), w);
                    s.luma(row, y2.out(), w);
                    EXPECT_EQ(y1.body(), y2.body());
                    EXPECT_TRUE(y2.guardsIntact());

                    Guarded yc1(w, sh), yc2(w, sh), u1(w / 2, sh), v1(w / 2, sh), u2(w / 2, sh),
                        v2(w / 2, sh);
                    r.lumaChroma(row, yc1.out(), u1.out(), v1.out(), w);
                    s.lumaChroma(row, yc2.out(), u2.out(), v2.out(), w);
                    // The kernel that also produces chroma must give the same luma as the one for
                    // luma alone, so rows converted by either can stand in one picture without a
                    // visible difference.
                    EXPECT_EQ(yc1.body(), y1.body());
                    EXPECT_EQ(yc1.body(), yc2.body());
                    EXPECT_EQ(u1.body(), u2.body());
                    EXPECT_EQ(v1.body(), v2.body());
                    EXPECT_TRUE(yc2.guardsIntact() && u2.guardsIntact() && v2.guardsIntact());
                }
            }
        }
    }
}

// The reference itself against the weights, at the corners of the RGB cube.
TEST(InputKernels, RgbReferenceFormula) {
    struct Case {
        uint8_t r, g, b, y, u, v;
    };
    // Y = 16 + (220 (9798 R + 19235 G + 3736 B) >> 23), U and V likewise with 225.
    const Case cases[] = {
        {255, 255, 255, 235, 128, 128}, {0, 0, 0, 16, 128, 128},   {255, 0, 0, 81, 90, 239},
        {0, 255, 0, 144, 54, 34},       {0, 0, 255, 40, 239, 109}, {128, 128, 128, 126, 128, 128},
    };
    const InputKernels ref = *inputKernelsFor(KernelIsa::scalar);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
        // Two equal pixels in the order B, G, R and an unused byte, the least width that yields a
        // chroma sample. As both are the same, the result does not depend on which one is sampled.
        const uint8_t px[8] = {c.b, c.g, c.r, 0, c.b, c.g, c.r, 0};
        uint8_t y[2], u[1], v[1];
        ref.rgb32.lumaChroma(px, y, u, v, 2);
        EXPECT_EQ(y[0], c.y);
        EXPECT_EQ(y[1], c.y);
        // Pure red shows the rounding: 225 * -5505 * 255 = -315849375, and the shift by 23 rounds
        // down to -38, giving 90. Rounding towards zero would give 91.
        EXPECT_EQ(u[0], c.u);
        EXPECT_EQ(v[0], c.v);
    }
}

}  // namespace
