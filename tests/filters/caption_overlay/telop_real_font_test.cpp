/*
 * Draws captions with the fonts installed on the system and checks the ink, where other tests use
 * made-up boxes. The glyph source is asked directly for the same glyphs the filter should use, and
 * their sizes give the places where ink is expected. One test covers labels, one a two-byte title,
 * one writes pictures to disk for a person to view, and one draws huge labels on tiny frames. A
 * Japanese Gothic font must be installed for the checks to pass.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "CTelopInPlaceFilter.h"
#include "CaptionTestSupport.h"
#include "glyphs/FontGlyphSource.h"

using namespace scrivlet;
using test::TestFrame;

namespace {

// 番組表テスト漢字ＡＢ① in CP932; 表's trail byte is a backslash, ①'s lead byte a vendor row.
const char kJapaneseTitle[] =
    "\x94\xd4\x91\x67\x95\x5c\x83\x65\x83\x58\x83\x67\x8a\xbf\x8e\x9a\x82\x60\x82\x61\x87\x40";

std::unique_ptr<CTelopInPlaceFilter> makeFilter() {
    return std::make_unique<CTelopInPlaceFilter>(CTelopInPlaceFilter::Dependencies{
        platform::systemGlyphSource(), {}, [] { return platform::ScreenSize{}; }});
}

// This must equal the filter's own label request, or the expected ink would come from a different
// font or size.
const platform::FontRequest kLabelFont{"ＭＳ ゴシック", 48, 400, platform::kShiftJisCharSet};

// A smooth picture for the person looking at the PNG: bars of colour over a vertical gradient.
void paintPicture(TestFrame& frame) {
    VideoFrame v = frame.view();
    for (uint32_t y = 0; y < v.height; ++y)
        for (uint32_t x = 0; x < v.width; ++x) {
            // Rows are found through the stride, since a frame may carry padding after its pixels.
            uint8_t* p = v.data + static_cast<size_t>(y) * v.stride + x * bytesPerPixel(v.format);
            // Luma runs from 40 in the top row to 179 in the last of 480 rows, so light and dark
            // captions both stay visible.
            const auto luma = static_cast<uint8_t>(40 + 140 * y / v.height);
            // The width is cut into six bars that alternate between 64 and 192.
            const auto bar = static_cast<uint8_t>(64 + 128 * ((x * 6 / v.width) % 2));
            if (v.format == PixelFormat::Yuy2) {
                p[0] = luma;
                // Byte 1 of a YUY2 pixel is U in even columns and V in odd ones, so the bars vary
                // U while V stays neutral.
                p[1] = x % 2 ? 128 : bar;
            } else {
                p[0] = bar, p[1] = luma, p[2] = static_cast<uint8_t>(255 - bar);
            }
        }
}

}  // namespace

TEST(TelopRealFont, LabelsLeaveInkOnlyWhereTheyStand) {
    auto source = platform::systemGlyphSource();
    // Stopping here also protects the lookup below, which dereferences each glyph without a check.
    ASSERT_EQ(source->checkFont(kLabelFont), "");
    auto glyphFor = [&](char c) -> const platform::Glyph& {
        // The map owns the glyphs, so the references handed to the layout stay valid after the
        // call. The character alone is enough as key because the font is fixed.
        static std::map<char, std::shared_ptr<const platform::Glyph>> kept;
        auto& g = kept[c];
        if (!g) g = source->glyph(kLabelFont, static_cast<uint8_t>(c));
        return *g;
    };
    struct Case {
        uint32_t mode, channel;
        std::string text;
    };
    struct Frame {
        PixelFormat format;
        uint32_t width, height, margin, labelTop;
        bool half;
    };
    // The frames cover both pixel formats and both row heights; the last one is drawn at half
    // height, with its label top at 10.
    for (const Frame& fr : {Frame{PixelFormat::Yuy2, 720, 480, 20, 20, false},
                            Frame{PixelFormat::Bgr24, 320, 240, 10, 10, false},
                            Frame{PixelFormat::Yuy2, 720, 240, 20, 10, true}})
        for (const Case& k : {Case{0, 4, "4ch"}, Case{3, 25, "C25"}, Case{1, 4, "S1"}, Case{2, 4, "V1"}}) {
            SCOPED_TRACE(k.text + " on " + std::to_string(fr.width) + "x" + std::to_string(fr.height));
            auto f = makeFilter();
            ASSERT_EQ(f->CheckInputType({fr.format, fr.width, fr.height}), S_OK);
            ASSERT_EQ(f->StartStreaming(), S_OK) << f->StartError();
            f->SetTelopChannel(k.channel);
            f->SetTelopMode(k.mode);
            TestFrame before(fr.format, fr.width, fr.height), after = before;
            f->Transform(after.view());
            auto layout = test::labelLayout(glyphFor, k.text, fr.width, fr.margin, fr.labelTop, 48, 24,
                                            fr.half, f->LabelColour());
            test::expectDrawn(before, after, layout.expected);
            // The layout check would also pass for a glyph without ink, so each character must
            // change more than 10 pixels of its own box.
            for (const test::Rect& box : layout.boxes)
                EXPECT_GT(test::changedPixels(before, after, box), 10);
        }
}

TEST(TelopRealFont, AJapaneseTitleInksEveryCharacter) {
    auto source = platform::systemGlyphSource();
    auto f = makeFilter();
    // With the label off, the title is the only source of changed pixels.
    f->EnableTelop(0);
    ASSERT_EQ(f->CheckInputType({PixelFormat::Yuy2, 720, 480}), S_OK);
    ASSERT_EQ(f->SetTitle(kJapaneseTitle), S_OK);
    const TitleLayout records = f->TitleRecords();
    // The 22 bytes form 11 two-byte characters. Splitting them byte by byte, or treating the
    // backslash trail byte as a character, would give another count.
    ASSERT_EQ(records.size(), 11u);
    TestFrame before(PixelFormat::Yuy2, 720, 480), after = before;
    f->Transform(after.view());
    // 720 x 480: first line at 424, n 24; records advance by w + 4 from x 20.
    int64_t x = 20;
    const platform::FontRequest titleFont{"ＭＳ ゴシック", 24, 400, platform::kShiftJisCharSet};
    for (const GlyphRecord& r : records) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(r.flags, kRecordDoubleByte);
        auto glyph = source->glyph(titleFont, r.code);
        ASSERT_TRUE(glyph);
        // A placeholder drawn for an unknown character would leave ink too, so the pixel count
        // alone is not enough.
        EXPECT_FALSE(glyph->missing);
        EXPECT_LE(r.metrics.blackBoxX, 32u);
        EXPECT_GT(test::changedPixels(before, after, {x, 424, x + r.metrics.blackBoxX, 448}), 8);
        // The next character starts after this one's width and a gap of 4: a 22-column glyph at 20
        // puts the next at 46.
        x += r.metrics.blackBoxX + 4;
    }
    EXPECT_EQ(test::changedPixels(before, after, {0, 0, 720, 424}), 0);
}

TEST(TelopRealFont, FramesForAPersonToLookAt) {
    // The build defines this directory as a macro.
    const std::filesystem::path dir = CAPTION_PNG_DIR;
    struct Shot {
        const char* file;
        PixelFormat format;
        uint32_t width, height;
    };
    for (const Shot& s : {Shot{"caption-720x480-yuy2.png", PixelFormat::Yuy2, 720, 480},
                          Shot{"caption-720x240-yuy2-half.png", PixelFormat::Yuy2, 720, 240},
                          Shot{"caption-320x240-bgr.png", PixelFormat::Bgr24, 320, 240}}) {
        auto f = makeFilter();
        ASSERT_EQ(f->CheckInputType({s.format, s.width, s.height}), S_OK);
        f->SetTelopChannel(12);
        // The carriage return starts a second title line, which mixes two-byte and single-byte
        // characters. The space before ABC also ends the last hex escape, which would otherwise
        // take in the letters.
        f->SetTitle((std::string(kJapaneseTitle) + "\r\x82\xa0\x82\xa2\x82\xa4 ABC 123").c_str());
        f->SetTitleBGColor(0x000000);
        TestFrame frame(s.format, s.width, s.height);
        paintPicture(frame);
        f->Transform(frame.view());
        const auto path = dir / s.file;
        // Only the writing of the file is checked; how the caption looks is left to the viewer.
        ASSERT_TRUE(test::writePng(frame, path.string())) << path;
        std::printf("wrote %s\n", path.c_str());
    }
}

// The real font at label size 1000 with channel 999 on frames smaller than one glyph: the writes
// stay inside the frame and inside exact allocations (AddressSanitizer).
TEST(TelopRealFont, HugeLabelOnTinyFrames) {
    for (PixelFormat format : {PixelFormat::Yuy2, PixelFormat::Bgr24})
        for (uint32_t half : {0u, 1u})
            for (auto [w, h] : {std::pair{32u, 16u}, std::pair{31u, 15u}, std::pair{33u, 17u}}) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (half ? " half" : ""));
                auto f = makeFilter();
                ASSERT_EQ(f->CheckInputType({format, w, h}), S_OK);
                f->SetTelopFontSize(1000);
                f->SetTelopChannel(999);
                f->SetD1(half);
                f->SetTitle(kJapaneseTitle);
                f->SetTitleBGColor(0xFFFFFF);
                TestFrame before(format, w, h, 2), after = before;
                f->Transform(after.view());
                test::expectOnlyPixelBytesChanged(before, after);
                // The right end of the label lies inside all three widths, so a frame left
                // untouched means the label was dropped instead of clipped.
                EXPECT_GT(test::changedPixels(before, after, {0, 0, w, h}), 0);
                const uint32_t stride = w * bytesPerPixel(format);
                // This second drawing has neither padding nor guard bytes to absorb a stray write.
                auto exact = std::make_unique<uint8_t[]>(static_cast<size_t>(stride) * h);
                f->Transform({format, w, h, stride, exact.get()});
            }
}
