// The still conversion and the writing of one frame into a caller's buffer, on frames made by hand:
// the kernel against the reference on every pixel of random and extreme pictures of many sizes,
// nothing written outside the picture, and which samples answer a request.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "StillFrame.h"
#include "StillReference.h"
#include "Yuy2ToRgb24.h"

namespace brisklettest {
namespace {

using namespace tvapi;

// An arbitrary fill byte that marks memory the code under test must leave alone. A write of this
// same value would go unnoticed, so the checks rely on other values being written too.
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

// The same seed gives the same picture on every run, so a failure can be repeated. Bytes are drawn
// in memory order, without regard to which are luma and which chroma.
std::vector<uint8_t> RandomYuy2(int width, int height, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 2);
    for (uint8_t& b : picture) {
        // One draw serves both decisions: the low three bits pick 0, 255 or a plain value, and the
        // plain value comes from bits 8 to 15, so the choice does not skew it.
        const uint32_t r = random();
        // A quarter of the bytes at the extremes, so the clamps on both sides are met often.
        b = (r & 7) == 0 ? 0 : (r & 7) == 1 ? 255 : static_cast<uint8_t>(r >> 8);
    }
    return picture;
}

// The kernel's output inside guard bytes; false when a guard byte was written.
std::vector<uint8_t> Convert(const std::vector<uint8_t>& yuy2, int width, int height, bool* guardsKept) {
    const size_t bytes = static_cast<size_t>(width) * height * 3;
    std::vector<uint8_t> out(bytes + 2 * kGuardBytes, kGuard);
    // The output pointer starts after the front guard, so a write before the first row or after
    // the last one lands in bytes that are checked.
    Yuy2ToRgb24BottomUp(yuy2.data(), width, height, out.data() + kGuardBytes);
    *guardsKept =
        std::all_of(out.begin(), out.begin() + kGuardBytes, [](uint8_t b) { return b == kGuard; }) &&
        std::all_of(out.end() - kGuardBytes, out.end(), [](uint8_t b) { return b == kGuard; });
    return {out.begin() + kGuardBytes, out.end() - kGuardBytes};
}

TEST(StillConvert, EveryPixelEqualsTheReferenceInPicturesOfEverySize) {
    struct Size {
        int width, height;
    };
    // Widths are even because a YUY2 pair holds two pixels. 14 and 18, 30 and 34, 62 and 66 lie on
    // either side of 16, 32 and 64, and width 2 has no left neighbour pair at all.
    const Size sizes[] = {{2, 1},  {4, 1},  {2, 3},  {6, 7},     {14, 5},    {18, 2},   {30, 3},
                          {34, 9}, {62, 1}, {66, 4}, {352, 240}, {640, 480}, {720, 480}};
    for (const Size s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            const auto yuy2 = RandomYuy2(s.width, s.height, seed * 7919u + static_cast<uint32_t>(s.width));
            bool guardsKept = false;
            const auto got = Convert(yuy2, s.width, s.height, &guardsKept);
            EXPECT_TRUE(guardsKept) << "written outside the picture";
            const auto want = ReferenceStill(yuy2.data(), s.width, s.height);
            ASSERT_EQ(got.size(), want.size());
            // The size stands for "no difference" and also ends the search at the first mismatch.
            // The index counts output bytes, bottom row first: in a picture 2 wide, byte 7 is the
            // green of the left pixel in the second row from the bottom.
            size_t first = got.size();
            for (size_t i = 0; i < got.size() && first == got.size(); ++i)
                if (got[i] != want[i]) first = i;
            EXPECT_EQ(first, got.size()) << "first difference at byte " << first;
        }
    }
}

TEST(StillConvert, BlackWhiteSaturationAndRowOrder) {
    struct Pixel {
        uint8_t y, u, v;
        uint8_t b, g, r;
    };
    // Columns are Y, U, V and then B, G, R. By the reference formula the fourth entry's green is
    // (8216789 + 32768) / 65536, rounded down to 125.
    const Pixel pixels[] = {
        {16, 128, 128, 0, 0, 0},                                   // black
        {235, 128, 128, 255, 255, 255},                            // white
        {0, 128, 128, 0, 0, 0},                                    // below black: negative sums clamp to 0
        {255, 255, 255, 255, 125, 255},                            // far above: blue and red clamp to 255
        {0, 0, 0, 0, 135, 0},           {81, 90, 240, 0, 0, 255},  // BT.601 red
        {145, 54, 34, 0, 255, 0},                                  // green
        {41, 240, 110, 255, 0, 0},                                 // blue
    };
    for (const Pixel& p : pixels) {
        SCOPED_TRACE(testing::Message() << "Y " << int(p.y) << " U " << int(p.u) << " V " << int(p.v));
        uint8_t bgr[3];
        Yuy2PixelToBgr(p.y, p.u, p.v, bgr);
        // The table holds nominal colours, which the fixed-point sums can miss by one: BT.601 red
        // comes to 254.9 after the rounding term and is cut to 254, not 255.
        EXPECT_NEAR(bgr[0], p.b, 1);
        EXPECT_NEAR(bgr[1], p.g, 1);
        EXPECT_NEAR(bgr[2], p.r, 1);
    }
    // Two rows: the top source row is the last output row.
    const std::vector<uint8_t> yuy2 = {235, 128, 235, 128, 16, 128, 16, 128};
    bool guardsKept = false;
    const auto out = Convert(yuy2, 2, 2, &guardsKept);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255}));
}

// Only the first pixel of a pair blends with the pair on its left; the second uses its own chroma,
// and pixel 0 has no left pair to blend with. The sum 151 is odd on purpose: rounding it up to 76
// would lift pixel 2's blue from 37 to 39.
TEST(StillConvert, TheEvenPixelTakesTheMeanOfTwoPairsChroma) {
    // Pair 0: U 100, V 200; pair 1: U 51, V 20. Pixel 2 takes (100 + 51) >> 1 = 75, (200 + 20) >> 1.
    const std::vector<uint8_t> yuy2 = {120, 100, 130, 200, 140, 51, 150, 20};
    bool guardsKept = false;
    const auto out = Convert(yuy2, 4, 1, &guardsKept);
    uint8_t want[4][3];
    Yuy2PixelToBgr(120, 100, 200, want[0]);
    Yuy2PixelToBgr(130, 100, 200, want[1]);
    Yuy2PixelToBgr(140, 75, 110, want[2]);
    Yuy2PixelToBgr(150, 51, 20, want[3]);
    EXPECT_EQ(out, std::vector<uint8_t>(&want[0][0], &want[0][0] + 12));
}

// The return value and the bytes written are checked apart, since a request can be answered with
// nothing written, as when layout 0's buffer is one byte short.
TEST(StillFrame, WhichSamplesAnswerARequestAndWhatTheyWrite) {
    const auto yuy2 = RandomYuy2(640, 480, 5);
    const size_t whole = 640 * 480 * 3;
    struct Case {
        const char* what;
        _CAPTURE_MODE layout;
        size_t sampleBytes;
        uint32_t size;
        bool answers;
        size_t written;  // bytes from the start of the buffer
    };
    // Layout 1 copies the smaller of sample and buffer. The converted layouts need a whole YUY2
    // frame, 614400 bytes for layout 0 and 691200 for layout 2, so 614400 bytes are short for the
    // latter.
    const Case cases[] = {
        {"layout 1: as much as the buffer holds", CAPTURE_MODE_320X240, 230400, 1000, true, 1000},
        {"layout 1: as much as the sample holds", CAPTURE_MODE_320X240, 500, 230400, true, 500},
        {"layout 1: the whole frame", CAPTURE_MODE_320X240, 230400, 230400, true, 230400},
        {"layout 0: a whole frame is converted", CAPTURE_MODE_640X480, 614400, whole, true, whole},
        {"layout 0: a short sample waits for the next", CAPTURE_MODE_640X480, 614399, whole, false, 0},
        {"layout 0: a small buffer gets nothing", CAPTURE_MODE_640X480, 614400, whole - 1, true, 0},
        {"layout 2: a short sample waits for the next", CAPTURE_MODE_720X480, 614400, 1036800, false, 0},
        {"no sample bytes", CAPTURE_MODE_320X240, 0, 230400, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Guard bytes fill the whole buffer, not just the tail, so bytes inside the stated size
        // that should stay unwritten are checked as well.
        std::vector<uint8_t> buffer(std::max<size_t>(c.size, 1) + kGuardBytes, kGuard);
        std::vector<uint8_t> sample(yuy2.begin(), yuy2.begin() + static_cast<ptrdiff_t>(c.sampleBytes));
        EXPECT_EQ(WriteStill(c.layout, sample.data(), sample.size(), buffer.data(), c.size), c.answers);
        if (c.layout == CAPTURE_MODE_640X480 && c.written == whole) {
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(whole),
                                   ReferenceStill(yuy2.data(), 640, 480).begin()));
        } else {
            // Layout 1 is compared with the raw sample bytes. Where nothing should be written this
            // range is empty and passes trivially, leaving the guard check below to decide.
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(c.written),
                                   sample.begin()));
        }
        EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<ptrdiff_t>(c.written), buffer.end(),
                                [](uint8_t b) { return b == kGuard; }))
            << "written past what it should";
    }
    // Three bytes per pixel for the converted layouts; zero for layout 1, which is copied as it
    // comes and so accepts a buffer of any size tried above.
    EXPECT_EQ(ConvertedStillBytes(CAPTURE_MODE_640X480), 921600u);
    EXPECT_EQ(ConvertedStillBytes(CAPTURE_MODE_720X480), 1036800u);
    EXPECT_EQ(ConvertedStillBytes(CAPTURE_MODE_320X240), 0u);
}

}  // namespace
}  // namespace brisklettest
