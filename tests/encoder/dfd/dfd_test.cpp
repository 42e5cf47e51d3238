// Every ISA level of the SAD kernels against the scalar reference, on random and extreme
// blocks at odd strides; the sampled pixels against the documented patterns; reads kept
// inside the compared areas. The random seed is printed; QUENMARK_CHECKASM_SEED sets it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "dfd/dfd.h"
#include "support/checkasm.h"

using namespace quenmark;

namespace {

using dfd::DfdKernels;

// Printed at the first use; QUENMARK_CHECKASM_SEED repeats a run.
uint32_t testSeed() {
    return checkasm::seed();
}

// Levels are appended in ascending order. TableInUseIsTheHighestLevelAllowed depends on this, as
// it takes the last entry for the highest.
std::vector<KernelIsa> allLevels() {
    std::vector<KernelIsa> levels;
    for (KernelIsa isa : {KernelIsa::scalar, KernelIsa::sse2, KernelIsa::avx2})
        if (dfd::dfdKernelsFor(isa)) levels.push_back(isa);
    return levels;
}

// A plane of exactly stride x rows bytes, so that a sanitizer build sees any read past it.
struct Plane {
    // The stride is also the width, and no padding follows the last row, so at(stride - 1, rows -
    // 1) is the final byte of the vector.
    Plane(int stride, int rows) : stride(stride), bytes(static_cast<size_t>(stride) * rows) {}
    uint8_t* at(int x, int y) { return bytes.data() + static_cast<size_t>(y) * stride + x; }
    int stride;
    std::vector<uint8_t> bytes;
};

// Uniform yields any byte, Extremes only 0 and 255, and Near a value within 3 of the matching base
// byte.
enum class Fill { Uniform, Extremes, Near };

// base is read for Near alone and must then be at least as long as v; for the other kinds its
// contents do not matter.
void fill(std::mt19937& rng, std::vector<uint8_t>& v, Fill kind, const std::vector<uint8_t>& base) {
    uint32_t bits = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        // One 32-bit draw feeds four bytes, taken at shifts 0, 8, 16 and 24, so a plane of 720 x
        // 16 bytes costs 2880 draws.
        if (i % 4 == 0) bits = rng();
        const uint8_t r = static_cast<uint8_t>(bits >> (8 * (i % 4)));
        if (kind == Fill::Uniform)
            v[i] = r;
        else if (kind == Fill::Extremes)
            v[i] = (r & 1) ? 255 : 0;
        else
            v[i] = static_cast<uint8_t>(std::clamp(base[i] + (r % 7) - 3, 0, 255));
    }
}

// One trial: a 16-row strip holding a 16x16 block at column x, two references, and the
// 8x8 areas at the strip's corners, the last one ending on the plane's last byte.
struct Trial {
    explicit Trial(int stride) : cur(stride, 16), refA(stride, 16), refB(stride, 16) {}
    Plane cur, refA, refB;
    int x = 0;
    // Packed copy of the 16x16 block with rows 16 bytes apart, the form in which dfd16x16 takes
    // its current block.
    std::vector<uint8_t> block = std::vector<uint8_t>(256);
};

// cur has to be filled before the references, because a Near trial derives them from it, and block
// is copied once cur and x are final.
Trial makeTrial(std::mt19937& rng, int stride) {
    Trial t(stride);
    const Fill kind = static_cast<Fill>(rng() % 3);
    // The current plane has nothing to stay near, so a Near trial fills it with uniform bytes. The
    // references then differ from it by at most 3 per pixel, which exercises small sums.
    fill(rng, t.cur.bytes, kind == Fill::Near ? Fill::Uniform : kind, t.cur.bytes);
    fill(rng, t.refA.bytes, kind, t.cur.bytes);
    fill(rng, t.refB.bytes, kind, t.cur.bytes);
    // Keeps all 16 columns inside the row: x runs from 0 to stride - 16, so stride 16 leaves only
    // 0 and stride 23 allows 0 to 7.
    t.x = static_cast<int>(rng() % (stride - 15));
    for (int r = 0; r < 16; ++r)
        std::memcpy(&t.block[r * 16], t.cur.at(t.x, r), 16);
    return t;
}

// Holds what one table produces for one trial, in plain arrays so that two tables can be compared
// byte by byte.
struct Results {
    uint32_t values[9];
    uint8_t gathered32[32], gathered64[64];
    uint32_t many[6];  // dfd16x16_many over 0..5 references; the slots past the count untouched
};

bool operator==(const Results& a, const Results& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Runs one table over a trial. The gathering calls come first because the _MB kernels read
// gathered32 and gathered64 instead of the current plane.
Results runAll(const DfdKernels& k, Trial& t) {
    Results r;
    // operator== compares raw memory, so each byte needs a defined value before the kernels write
    // theirs.
    std::memset(&r, 0, sizeof r);
    const ptrdiff_t s = t.cur.stride;
    // right is the last column where an 8-wide area fits; right - 8, used for a reference below,
    // is the last one for a 16-wide block.
    const int x = t.x, right = t.cur.stride - 8;
    k.setInput_dfd16x16_sub32_sse(t.cur.at(x, 0), s, r.gathered32);
    k.setInput_dfd16x16_sub64_sse(t.cur.at(x, 0), s, r.gathered64);
    r.values[0] = k.dfd16x16(t.block.data(), t.refA.at(x, 0), s);
    r.values[1] = k.dfd16x16_sub32(t.cur.at(x, 0), t.refA.at(x, 0), s);
    r.values[2] = k.dfd16x16_sub32_MB(r.gathered32, t.refA.at(x, 0), s);
    r.values[3] = k.dfd16x16_sub64_MB(r.gathered64, t.refA.at(x, 0), s);
    r.values[4] = k.did16x16_sub64_MB(r.gathered64, t.refA.at(x, 0), t.refB.at(x, 0), s);
    r.values[5] = k.dfd8x8_sub32(t.cur.at(0, 0), t.refA.at(0, 0), s);
    r.values[6] = k.dfd8x8_sub32(t.cur.at(right, 0), t.refA.at(right, 0), s);
    // Columns stride - 8 onwards in rows 8 to 15 end on the last byte of both planes, where a read
    // too far would leave the vector.
    r.values[7] = k.dfd8x8_sub32(t.cur.at(right, 8), t.refA.at(right, 8), s);
    r.values[8] = k.dfd8x8_sub32(t.cur.at(x, 8), t.refB.at(x, 8), s);
    // Up to five references across both planes and their edges, each a separate dfd16x16.
    const uint8_t* refs[5] = {t.refA.at(x, 0), t.refB.at(0, 0), t.refA.at(right - 8, 0), t.refB.at(x, 0),
                              t.refA.at(0, 0)};
    // Depends on the trial alone, so each table gets the same count, from 0 to 5. For x = 3 and
    // stride 23 it is 26 % 6 = 2.
    const int count = static_cast<int>((static_cast<unsigned>(x) + static_cast<unsigned>(s)) % 6);
    // A recognisable value in all six slots, so that a write past count shows up as a difference
    // between tables.
    std::fill(std::begin(r.many), std::end(r.many), 0xA5A5A5A5u);
    k.dfd16x16_many(t.cur.at(x, 0), refs, count, s, r.many);
    for (int i = 0; i < count; ++i)
        if (r.many[i] != k.dfd16x16(t.block.data(), refs[i], s)) r.many[i] = 0xDEADu;  // must agree
    return r;
}

// Indexed like Results::values, so a kernel added or moved in runAll must be added or moved here
// too.
const char* kKernelNames[9] = {"dfd16x16",
                               "dfd16x16_sub32",
                               "dfd16x16_sub32_MB",
                               "dfd16x16_sub64_MB",
                               "did16x16_sub64_MB",
                               "dfd8x8_sub32 (left)",
                               "dfd8x8_sub32 (right)",
                               "dfd8x8_sub32 (last)",
                               "dfd8x8_sub32 (inner)"};

TEST(DfdKernels, EveryLevelEqualsTheReferenceOnRandomBlocks) {
    std::mt19937 rng(testSeed());
    const DfdKernels& ref = dfd::dfdScalarKernels();
    // The first seven strides serve the ordinary trials by trial % 7, so trial 10 takes index 3,
    // stride 32. Each 64th trial takes one of the last two instead: trial 0 uses 720, trial 64
    // uses 719.
    const int strides[] = {16, 17, 23, 32, 33, 47, 64, 720, 719};
    const int trials = checkasm::iterations(100000);
    for (int trial = 0; trial < trials; ++trial) {
        // Picture-wide strides now and then: they cost most to fill.
        Trial t = makeTrial(rng, strides[trial % 64 == 0 ? 7 + trial / 64 % 2 : trial % 7]);
        const Results expected = runAll(ref, t);
        // The variants of one measure agree with each other in the reference.
        ASSERT_EQ(expected.values[1], expected.values[2]) << "trial " << trial;
        for (KernelIsa isa : allLevels()) {
            const Results got = runAll(*dfd::dfdKernelsFor(isa), t);
            // Equal results skip the detailed checks. These only name the kernel at fault, after
            // which FAIL ends the test at the first bad trial and prints what is needed to repeat
            // it.
            if (got == expected) continue;
            for (int i = 0; i < 9; ++i)
                EXPECT_EQ(got.values[i], expected.values[i])
                    << kKernelNames[i] << " " << kernelIsaName(isa) << " trial " << trial;
            EXPECT_EQ(0, std::memcmp(got.gathered32, expected.gathered32, 32)) << kernelIsaName(isa);
            EXPECT_EQ(0, std::memcmp(got.gathered64, expected.gathered64, 64)) << kernelIsaName(isa);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(got.many[i], expected.many[i])
                    << "dfd16x16_many " << i << " " << kernelIsaName(isa);
            FAIL() << "seed " << testSeed() << ", trial " << trial << ", stride " << t.cur.stride;
        }
    }
}

TEST(DfdKernels, ExtremesGiveTheLargestScaledSums) {
    // Fill values for the three planes, then the sum expected of each form. The sampled forms are
    // scaled up: 32 samples x 255 x 8 and 64 x 255 x 4 both give 65280, while the 8x8 area has 16
    // samples, so 16 x 255 x 8 = 32640.
    struct Case {
        uint8_t cur, refA, refB;
        uint32_t full, sub32, sub64, did, area8x8;
    };
    const Case cases[] = {
        {0, 255, 255, 65280, 65280, 65280, 65280, 32640},  // 256 x 255, each form scaled to it
        {255, 0, 0, 65280, 65280, 65280, 65280, 32640},
        {0, 0, 255, 0, 0, 0, 128 * 64 * 4, 0},  // the average rounds up: 128
        {255, 255, 254, 0, 0, 0, 0, 0},         // (255 + 254 + 1) / 2 = 255
        {7, 7, 7, 0, 0, 0, 0, 0},
    };
    for (KernelIsa isa : allLevels()) {
        const DfdKernels& k = *dfd::dfdKernelsFor(isa);
        for (const Case& c : cases) {
            // With stride 16 the rows touch; with 31 there are 15 bytes between them.
            for (int stride : {16, 31}) {
                Plane cur(stride, 16), a(stride, 16), b(stride, 16);
                std::fill(cur.bytes.begin(), cur.bytes.end(), c.cur);
                std::fill(a.bytes.begin(), a.bytes.end(), c.refA);
                std::fill(b.bytes.begin(), b.bytes.end(), c.refB);
                std::vector<uint8_t> block(256, c.cur);
                alignas(16) uint8_t g32[32], g64[64];
                k.setInput_dfd16x16_sub32_sse(cur.at(0, 0), stride, g32);
                k.setInput_dfd16x16_sub64_sse(cur.at(0, 0), stride, g64);
                SCOPED_TRACE(testing::Message() << kernelIsaName(isa) << " cur " << int(c.cur) << " refs "
                                                << int(c.refA) << "/" << int(c.refB) << " stride " << stride);
                EXPECT_EQ(c.full, k.dfd16x16(block.data(), a.at(0, 0), stride));
                EXPECT_EQ(c.sub32, k.dfd16x16_sub32(cur.at(0, 0), a.at(0, 0), stride));
                EXPECT_EQ(c.sub32, k.dfd16x16_sub32_MB(g32, a.at(0, 0), stride));
                EXPECT_EQ(c.sub64, k.dfd16x16_sub64_MB(g64, a.at(0, 0), stride));
                EXPECT_EQ(c.did, k.did16x16_sub64_MB(g64, a.at(0, 0), b.at(0, 0), stride));
                EXPECT_EQ(c.area8x8, k.dfd8x8_sub32(cur.at(0, 0), a.at(0, 0), stride));
            }
        }
    }
}

// Which pixels of the current block each kernel reads: a difference of 1 at one pixel
// changes the sum by the kernel's scale exactly when that pixel is sampled.
TEST(DfdKernels, SampledPixelsFollowThePatterns) {
    // Sampled column for each row modulo 8, repeated 8 columns on: row 0 reads columns 2 and 10,
    // and 16 rows give 32 samples.
    const int c32[8] = {2, 6, 0, 4, 1, 5, 3, 7};
    // The same idea with a period of 4: row 0 reads columns 1, 5, 9 and 13, and the 16 rows give
    // 64 samples.
    const int c64[4] = {1, 2, 0, 3};
    auto sampled32 = [&](int r, int c) { return c % 8 == c32[r % 8]; };
    auto sampled64 = [&](int r, int c) { return c % 4 == c64[r % 4]; };
    // Two columns per row, four apart and wrapped within 8: row 1 reads column 6 and (6 + 4) % 8 =
    // 2.
    auto sampled8x8 = [&](int r, int c) { return c == c32[r] || c == (c32[r] + 4) % 8; };
    const int stride = 21;
    for (KernelIsa isa : allLevels()) {
        const DfdKernels& k = *dfd::dfdKernelsFor(isa);
        for (int r = 0; r < 16; ++r) {
            for (int c = 0; c < 16; ++c) {
                // Fresh planes for each position, so that exactly one current pixel, 101 against
                // 100, differs from the references.
                Plane cur(stride, 16), ref(stride, 16), ref2(stride, 16);
                std::fill(cur.bytes.begin(), cur.bytes.end(), 100);
                std::fill(ref.bytes.begin(), ref.bytes.end(), 100);
                std::fill(ref2.bytes.begin(), ref2.bytes.end(), 100);
                *cur.at(c, r) = 101;
                std::vector<uint8_t> block(256, 100);
                block[r * 16 + c] = 101;
                alignas(16) uint8_t g32[32], g64[64];
                k.setInput_dfd16x16_sub32_sse(cur.at(0, 0), stride, g32);
                k.setInput_dfd16x16_sub64_sse(cur.at(0, 0), stride, g64);
                SCOPED_TRACE(testing::Message() << kernelIsaName(isa) << " row " << r << " column " << c);
                EXPECT_EQ(1u, k.dfd16x16(block.data(), ref.at(0, 0), stride));
                EXPECT_EQ(sampled32(r, c) ? 8u : 0u, k.dfd16x16_sub32(cur.at(0, 0), ref.at(0, 0), stride));
                EXPECT_EQ(sampled32(r, c) ? 8u : 0u, k.dfd16x16_sub32_MB(g32, ref.at(0, 0), stride));
                EXPECT_EQ(sampled64(r, c) ? 4u : 0u, k.dfd16x16_sub64_MB(g64, ref.at(0, 0), stride));
                // Both references are 100, and (100 + 100 + 1) / 2 is 100 again, so the averaged
                // form sees the same difference of 1 as the plain one.
                EXPECT_EQ(sampled64(r, c) ? 4u : 0u,
                          k.did16x16_sub64_MB(g64, ref.at(0, 0), ref2.at(0, 0), stride));
                // The 8x8 kernel is called at (0, 0), so a changed pixel beyond row or column 7
                // lies outside its area.
                if (r < 8 && c < 8) {
                    EXPECT_EQ(sampled8x8(r, c) ? 8u : 0u, k.dfd8x8_sub32(cur.at(0, 0), ref.at(0, 0), stride));
                }
            }
        }
    }
}

// The sums see nothing outside their areas: junk around them changes no result, and an
// area that ends on a plane's last byte reads no further (sanitizer builds check the planes).
TEST(DfdKernels, ReadsStayInsideTheComparedAreas) {
    // The XOR gives this test a different random stream from the one above while both still follow
    // from the single printed seed.
    std::mt19937 rng(testSeed() ^ 0x5a5a5a5au);
    std::uniform_int_distribution<int> byte(0, 255);
    for (KernelIsa isa : allLevels()) {
        const DfdKernels& k = *dfd::dfdKernelsFor(isa);
        for (int trial = 0; trial < 200; ++trial) {
            const int stride = 40;
            Plane cur(stride, 32), ref(stride, 32), ref2(stride, 32);
            for (auto* p : {&cur, &ref, &ref2})
                for (auto& v : p->bytes)
                    v = static_cast<uint8_t>(byte(rng));
            // Block at (12, 8) for the 16x16 forms, 8x8 areas at (12, 8) and at the plane's end.
            auto results = [&] {
                // Everything is gathered and copied anew from the planes on each call, so the
                // second call really reads the scrambled bytes and not leftovers from the first.
                alignas(16) uint8_t g32[32], g64[64];
                std::vector<uint8_t> block(256);
                for (int r = 0; r < 16; ++r)
                    std::memcpy(&block[r * 16], cur.at(12, 8 + r), 16);
                k.setInput_dfd16x16_sub32_sse(cur.at(12, 8), stride, g32);
                k.setInput_dfd16x16_sub64_sse(cur.at(12, 8), stride, g64);
                const uint8_t* refs[2] = {ref.at(12, 8), ref2.at(12, 8)};
                uint32_t many[2];
                k.dfd16x16_many(cur.at(12, 8), refs, 2, stride, many);
                return std::vector<uint32_t>{
                    many[0],
                    many[1],
                    k.dfd16x16(block.data(), ref.at(12, 8), stride),
                    k.dfd16x16_sub32(cur.at(12, 8), ref.at(12, 8), stride),
                    k.dfd16x16_sub32_MB(g32, ref.at(12, 8), stride),
                    k.dfd16x16_sub64_MB(g64, ref.at(12, 8), stride),
                    k.did16x16_sub64_MB(g64, ref.at(12, 8), ref2.at(12, 8), stride),
                    k.dfd8x8_sub32(cur.at(12, 8), ref.at(12, 8), stride),
                    k.dfd8x8_sub32(cur.at(stride - 8, 24), ref.at(stride - 8, 24), stride),
                };
            };
            // Has to be taken before the scrambling, since the loop below overwrites the planes in
            // place.
            const std::vector<uint32_t> before = results();
            // Scramble everything outside the 16x16 block and outside the last 8x8 area.
            for (auto* p : {&cur, &ref, &ref2})
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < stride; ++x) {
                        // Columns 12..27 and rows 8..23 of the planes belong to the 16x16 forms
                        // and the first 8x8 area. The last 8x8 area, columns 32..39 and rows
                        // 24..31, does not overlap them.
                        const bool inBlock = x >= 12 && x < 28 && y >= 8 && y < 24;
                        const bool inLastArea = x >= stride - 8 && y >= 24;
                        if (!inBlock && !inLastArea) *p->at(x, y) = static_cast<uint8_t>(byte(rng));
                    }
            EXPECT_EQ(before, results()) << kernelIsaName(isa) << " seed " << testSeed();
        }
    }
}

TEST(DfdKernels, GatheringWritesOnlyItsOutput) {
    // Bytes kept on each side of the output, filled with 0xA5 so that a stray write becomes
    // visible.
    const int guard = 32;
    for (KernelIsa isa : allLevels()) {
        const DfdKernels& k = *dfd::dfdKernelsFor(isa);
        // Offsets 0 to 15 move the output through each position relative to a 16-byte boundary.
        for (int offset = 0; offset < 16; ++offset) {
            Plane cur(19, 16);
            for (size_t i = 0; i < cur.bytes.size(); ++i)
                cur.bytes[i] = static_cast<uint8_t>(i * 7 + 1);
            for (int size : {32, 64}) {
                // With offset 5 and size 32 the output occupies bytes 37 to 68 of 101; the 37
                // bytes before it and the 32 after it must stay 0xA5.
                std::vector<uint8_t> out(guard + offset + size + guard, 0xA5);
                uint8_t* g = out.data() + guard + offset;  // any alignment
                if (size == 32)
                    k.setInput_dfd16x16_sub32_sse(cur.at(0, 0), 19, g);
                else
                    k.setInput_dfd16x16_sub64_sse(cur.at(0, 0), 19, g);
                for (int i = 0; i < guard + offset; ++i)
                    ASSERT_EQ(0xA5, out[i]) << kernelIsaName(isa) << " before, size " << size;
                for (int i = guard + offset + size; i < int(out.size()); ++i)
                    ASSERT_EQ(0xA5, out[i]) << kernelIsaName(isa) << " after, size " << size;
            }
        }
    }
}

TEST(DfdKernels, TableInUseIsTheHighestLevelAllowed) {
    const DfdKernels& inUse = dfd::dfdKernels();
    const DfdKernels* best = nullptr;
    // Each pass overwrites best, so the last and therefore highest level remains.
    for (KernelIsa isa : allLevels())
        best = dfd::dfdKernelsFor(isa);
    ASSERT_NE(nullptr, best);
    // Compares the contents of the tables and not their addresses, so a table in use that is a
    // copy also passes.
    EXPECT_EQ(0, std::memcmp(&inUse, best, sizeof inUse));
}

}  // namespace
