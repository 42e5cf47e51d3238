/*
 * Checks where label pixels land, from single pixel pairs up to whole labels. The PixelWriter
 * tests compare the complete frame storage, so a write into padding or guard bytes shows as well
 * as a wrong pixel. The label tests set format, channel and mode, call Transform on a copied frame
 * and compare it with a layout worked out independently by the test support code. The last test
 * draws captions far too large for their frames and checks that only pixel bytes change.
 */
#include <gtest/gtest.h>

#include "CTelopInPlaceFilter.h"
#include "CaptionTestSupport.h"
#include "PixelWriter.h"

using namespace scrivlet;
using test::Rect;
using test::TestFrame;

namespace {

std::unique_ptr<CTelopInPlaceFilter> makeFilter(std::shared_ptr<platform::FakeGlyphSource> glyphs) {
    return std::make_unique<CTelopInPlaceFilter>(
        CTelopInPlaceFilter::Dependencies{std::move(glyphs), {}, [] {
                                              return platform::ScreenSize{1024, 768};
                                          }});
}

}  // namespace

TEST(PixelWriter, PairsKeepTheirOwnBytesAndStopAtTheFrameEdge) {
    // Every component has its own value, so a byte written to the wrong place or in the wrong
    // order cannot pass unnoticed.
    const CaptionColour c{0, 0xA1, 0xB2, 0xC3, 0x11, 0x22, 0x33};
    // The writes list is complete: any byte of the storage that it does not name must stay
    // unchanged.
    struct Case {
        const char* what;
        int64_t x;
        // The top bit inks the left pixel and the next bit the right one. The lower 30 bits must
        // be ignored, as the case without ink shows.
        uint32_t mask;
        std::vector<std::pair<int, uint8_t>> writes;  // byte offset in row 1, value
    };
    // YUY2 rows of 8 pixels (16 bytes) and 4 bytes of padding.
    const Case yuy2[] = {
        {"even pair", 2, 0xC0000000, {{4, 0xA1}, {5, 0xB2}, {6, 0xA1}, {7, 0xC3}}},
        {"left pixel only", 2, 0x80000000, {{4, 0xA1}, {5, 0xB2}, {7, 0xC3}}},
        {"right pixel only", 2, 0x40000000, {{5, 0xB2}, {6, 0xA1}, {7, 0xC3}}},
        {"no ink", 2, 0x3FFFFFFF, {}},
        {"odd pair keeps its own bytes 1 and 3", 3, 0xC0000000, {{6, 0xA1}, {7, 0xB2}, {8, 0xA1}, {9, 0xC3}}},
        {"last odd column stops at the row end", 7, 0xC0000000, {{14, 0xA1}, {15, 0xB2}}},
        {"past the right edge", 8, 0xC0000000, {}},
        {"left of the frame", -1, 0xC0000000, {{0, 0xA1}, {1, 0xC3}}},
        {"far left", -2, 0xC0000000, {}},
    };
    auto run = [&](PixelFormat format, uint32_t padding, const Case& k) {
        SCOPED_TRACE(k.what);
        TestFrame before(format, 8, 3, padding), after = before;
        PixelWriter(after.view()).pair(k.x, 1, k.mask, c);
        std::vector<uint8_t> expect = before.storage();
        // The storage begins with guard bytes, and one stride skips row 0 to reach row 1, where
        // all the pairs are drawn.
        for (auto [offset, byte] : k.writes)
            expect[before.guard() + before.stride() + offset] = byte;
        EXPECT_EQ(after.storage(), expect);
    };
    for (const Case& k : yuy2)
        run(PixelFormat::Yuy2, 4, k);
    // A BGR pixel takes three bytes and shares nothing with its neighbour, so an uninked or
    // clipped pixel leaves no trace: with only the right pixel inked at column 3, the writes begin
    // at column 4, byte 12.
    const Case bgr[] = {
        {"pair", 2, 0xC0000000, {{6, 0x11}, {7, 0x22}, {8, 0x33}, {9, 0x11}, {10, 0x22}, {11, 0x33}}},
        {"right pixel only", 3, 0x40000000, {{12, 0x11}, {13, 0x22}, {14, 0x33}}},
        {"last column", 7, 0xC0000000, {{21, 0x11}, {22, 0x22}, {23, 0x33}}},
        {"left of the frame", -1, 0xC0000000, {{0, 0x11}, {1, 0x22}, {2, 0x33}}},
    };
    for (const Case& k : bgr)
        run(PixelFormat::Bgr24, 5, k);
    // The frame has rows 0 to 2, so these are the nearest rows outside it on either side.
    for (int64_t y : {-1, 3}) {
        TestFrame before(PixelFormat::Yuy2, 8, 3), after = before;
        PixelWriter(after.view()).pair(2, y, 0xC0000000, c);
        EXPECT_EQ(after, before);
    }
}

// A bottom-up frame holds picture row y at buffer line height - 1 - y; rows outside stay outside.
TEST(PixelWriter, BottomUpFramesHoldTheTopRowInTheirLastLine) {
    const CaptionColour c{0, 0xA1, 0xB2, 0xC3, 0x11, 0x22, 0x33};
    for (int64_t y : {-1, 0, 1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "row " << y);
        TestFrame before(PixelFormat::Bgr24, 8, 3, 5), upright = before, flipped = before;
        PixelWriter(upright.view()).pair(2, y, 0xC0000000, c);
        VideoFrame view = flipped.view();
        view.bottomUp = true;
        PixelWriter(view).pair(2, 2 - y, 0xC0000000, c);
        EXPECT_EQ(flipped, upright);
    }
}

TEST(TelopLabel, InkOnlyWhereTheArithmeticPlacesIt) {
    // The text, margin, label top and half flag are the expected results of the format, mode and
    // channel beside them.
    struct Case {
        const char* what;
        PixelFormat format;
        uint32_t width, height, padding;
        uint32_t mode, channel, titleSize;
        std::string text;
        int64_t margin, labelTop;
        bool half;
    };
    // Mode 0 writes the channel followed by ch, and mode 3 writes C before it. Modes 1 and 2 give
    // S1 and V1 and do not show the channel.
    const Case cases[] = {
        {"4ch YUY2", PixelFormat::Yuy2, 320, 240, 0, 0, 4, 24, "4ch", 10, 10, false},
        {"C25 BGR", PixelFormat::Bgr24, 320, 240, 0, 3, 25, 24, "C25", 10, 10, false},
        {"S1 half YUY2", PixelFormat::Yuy2, 720, 240, 0, 1, 4, 24, "S1", 20, 10, true},
        {"V1 half BGR", PixelFormat::Bgr24, 640, 240, 0, 2, 4, 24, "V1", 20, 10, true},
        {"999ch YUY2 padded, title size 8", PixelFormat::Yuy2, 720, 480, 12, 0, 999, 8, "999ch", 20, 20,
         false},
        {"C123 BGR padded", PixelFormat::Bgr24, 720, 480, 5, 3, 123, 24, "C123", 20, 20, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto glyphs = std::make_shared<platform::FakeGlyphSource>();
        test::defineLabelGlyphs(*glyphs);
        auto f = makeFilter(glyphs);
        ASSERT_EQ(f->CheckInputType({k.format, k.width, k.height}), S_OK);
        f->SetTelopChannel(k.channel);
        f->SetTelopMode(k.mode);
        // The title size matters even without a title, because the gap between label characters is
        // taken from it.
        f->SetTitleFontSize(k.titleSize);
        TestFrame before(k.format, k.width, k.height, k.padding), after = before;
        f->Transform(after.view());
        auto layout = test::labelLayout(k.text, k.width, k.margin, k.labelTop, 48, k.titleSize, k.half,
                                        f->LabelColour());
        test::expectDrawn(before, after, layout.expected);
        // The label must ask for its own font only; with no title set, a request at the title size
        // would be an extra entry.
        EXPECT_EQ(glyphs->fontsRequested(),
                  (std::vector<platform::FontRequest>{{"ＭＳ ゴシック", 48, 400, platform::kShiftJisCharSet}}));
    }
}

TEST(TelopLabel, CharactersStandRightAlignedOnOneLine) {
    // 320 x 240, size 48, title size 24 (gap 4): 'h' 21 x 30, 'c' 18 x 22, '4' 18 x 30.
    auto layout = test::labelLayout("4ch", 320, 10, 10, 48, 24, false, {});
    EXPECT_EQ(layout.boxes[0].left, 289);
    EXPECT_EQ(layout.boxes[0].top, 28);
    EXPECT_EQ(layout.boxes[0].right, 311);
    EXPECT_EQ(layout.boxes[1].left, 267);
    EXPECT_EQ(layout.boxes[1].top, 36);
    EXPECT_EQ(layout.boxes[2].left, 245);
    EXPECT_EQ(layout.boxes[2].bottom, 58);
    // Half height: rows halved and the line at label top + 24.
    auto half = test::labelLayout("4ch", 720, 20, 10, 48, 24, true, {});
    EXPECT_EQ(half.boxes[0].top, 19);
    EXPECT_EQ(half.boxes[0].bottom, 34);
}

TEST(TelopLabel, DisabledOrUnknownCharactersLeaveTheFrameAlone) {
    auto glyphs = std::make_shared<platform::FakeGlyphSource>();
    test::defineLabelGlyphs(*glyphs);
    auto f = makeFilter(glyphs);
    ASSERT_EQ(f->CheckInputType({PixelFormat::Yuy2, 320, 240}), S_OK);
    f->EnableTelop(0);
    TestFrame before(PixelFormat::Yuy2, 320, 240), after = before;
    f->Transform(after.view());
    EXPECT_EQ(after, before);

    // A character the font cannot give is left out; the others close up.
    auto sparse = std::make_shared<platform::FakeGlyphSource>();
    sparse->define('c', test::labelGlyph('c'));
    sparse->define('h', test::labelGlyph('h'));
    auto g = makeFilter(sparse);
    ASSERT_EQ(g->CheckInputType({PixelFormat::Yuy2, 320, 240}), S_OK);
    // The default channel 1 would give 1ch, but '1' is undefined here. The frame is still unmarked
    // from the disabled label above, so it can be drawn on again.
    g->Transform(after.view());
    test::expectDrawn(before, after,
                      test::labelLayout("ch", 320, 10, 10, 48, 24, false, g->LabelColour()).expected);
}

// A label far larger than the frame, a title and its box on frames lower than the title offset: every
// write stays inside the frame. The frames are exact allocations too, so AddressSanitizer sees any
// byte written past them.
TEST(TelopLabel, OversizedCaptionsStayInsideTinyFrames) {
    auto glyphs = std::make_shared<platform::FakeGlyphSource>();
    // One glyph is already wider and taller than the largest frame, and channel 999 needs five of
    // them, so most of the label lies at negative columns.
    for (char c : std::string("0123456789ch"))
        glyphs->define(static_cast<uint8_t>(c), platform::FakeGlyphSource::box(601, 1030, 1030));
    glyphs->define('A', platform::FakeGlyphSource::box(31, 24, 24));
    for (PixelFormat format : {PixelFormat::Yuy2, PixelFormat::Bgr24})
        for (uint32_t half : {0u, 1u})
            for (auto [w, h] :
                 {std::pair{32u, 16u}, std::pair{31u, 15u}, std::pair{2u, 2u}, std::pair{1u, 1u}}) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (half ? " half" : ""));
                auto f = makeFilter(glyphs);
                ASSERT_EQ(f->CheckInputType({format, w, h}), S_OK);
                f->SetTelopFontSize(1000);
                f->SetTelopChannel(999);
                f->SetD1(half);
                f->SetTitle("AAAAAAAA\rAAAA");
                f->SetTitleBGColor(0x0000FF);
                // Three bytes of padding per row give a write past the row end somewhere to show
                // up.
                TestFrame before(format, w, h, 3), after = before;
                f->Transform(after.view());
                test::expectOnlyPixelBytesChanged(before, after);
                if (w > 20) {  // the label's right edge lies inside the frame
                    EXPECT_GT(test::changedPixels(before, after, {0, 0, w, h}), 0);
                }

                const uint32_t stride = w * bytesPerPixel(format);
                // The stride has no padding and the block no guard bytes, so the first byte past
                // the last pixel is already outside the allocation.
                auto exact = std::make_unique<uint8_t[]>(static_cast<size_t>(stride) * h);
                f->Transform({format, w, h, stride, exact.get()});
            }
}
