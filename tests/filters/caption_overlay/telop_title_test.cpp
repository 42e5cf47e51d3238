#include <gtest/gtest.h>

#include "CTelopInPlaceFilter.h"
#include "CaptionTestSupport.h"

using namespace scrivlet;
using platform::FakeGlyphSource;
using platform::Glyph;
using test::Rect;
using test::TestFrame;

namespace {

// Known boxes (width x height, origin y) and the shift each gets at size 24 (size - 1 - y0).
const std::map<uint16_t, Glyph>& titleGlyphs() {
    static const std::map<uint16_t, Glyph> glyphs = {
        {'A', FakeGlyphSource::box(12, 16, 16, test::patternInk)},     // shift 7
        {'B', FakeGlyphSource::box(11, 16, 16, test::patternInk)},     // odd width: the next glyph starts odd
        {'g', FakeGlyphSource::box(12, 18, 12, test::patternInk)},     // descender: y0 = h, shift 5
        {'T', FakeGlyphSource::box(10, 24, 30, test::patternInk)},     // top above the cell: 24 - 1 - 30 < 0
        {'H', FakeGlyphSource::box(10, 26, 26, test::patternInk)},     // taller than size 24: aligning stops
        {'W', FakeGlyphSource::box(40, 20, 20, test::patternInk)},     // 160 bytes in two words a row
        {'X', FakeGlyphSource::box(40, 40, 40, test::patternInk)},     // 320 bytes: the layout stops
        {0x82A0, FakeGlyphSource::box(22, 22, 20, test::patternInk)},  // あ, shift 1
        {0x8ABF, FakeGlyphSource::box(23, 23, 21, test::patternInk)},  // 漢, shift 0
        {13, FakeGlyphSource::box(1, 1, 0, [](uint32_t, uint32_t) { return false; })},
        {' ', FakeGlyphSource::box(
                  1, 1, 0, [](uint32_t, uint32_t) { return false; }, 12)},
    };
    return glyphs;
}

struct Rig {
    std::shared_ptr<FakeGlyphSource> glyphs = std::make_shared<FakeGlyphSource>();
    std::unique_ptr<CTelopInPlaceFilter> filter;

    explicit Rig(VideoFormat format = {PixelFormat::Yuy2, 320, 240}) {
        for (const auto& [code, glyph] : titleGlyphs())
            glyphs->define(code, glyph);
        filter = std::make_unique<CTelopInPlaceFilter>(
            CTelopInPlaceFilter::Dependencies{glyphs, {}, [] {
                                                  return platform::ScreenSize{1024, 768};
                                              }});
        filter->EnableTelop(0);
        EXPECT_EQ(filter->CheckInputType(format), S_OK);
    }
    std::vector<uint16_t> codes() const {
        std::vector<uint16_t> out;
        for (const GlyphRecord& r : filter->TitleRecords())
            out.push_back(r.code);
        return out;
    }
};

// One drawn record: glyph code at column x of the line starting at row c.
struct Placement {
    uint16_t code;
    int64_t x, c, shift;
};

// Expected title: per record its box part (when given) and then its ink, as Transform draws them.
test::Expectation titleExpectation(const std::vector<Placement>& placements, const std::vector<Rect>& boxes,
                                   int64_t n, bool half, const CaptionColour& ink, const CaptionColour& box) {
    test::Expectation e;
    for (const Rect& r : boxes) {
        e.areas.push_back(r);
        e.inkRect(r, box);
    }
    for (const Placement& p : placements) {
        const Glyph& g = titleGlyphs().at(p.code);
        const int64_t w = std::min<int64_t>(g.metrics.blackBoxX, 32);
        e.areas.push_back({p.x, p.c, p.x + w + (w & 1), p.c + n});
        e.inkTitleGlyph(g, p.x, p.c, p.shift, n, half, ink);
    }
    return e;
}

void drawAndCheck(Rig& rig, PixelFormat format, uint32_t width, uint32_t height, const test::Expectation& e) {
    ASSERT_EQ(rig.filter->CheckInputType({format, width, height}), S_OK);
    TestFrame before(format, width, height, 4), after = before;
    rig.filter->Transform(after.view());
    test::expectDrawn(before, after, e);
}

const CaptionColour kWhite = makeCaptionColour(0xFFFFFF);
const CaptionColour kRed = makeCaptionColour(0x0000FF);

}  // namespace

TEST(TitleLayout, WalksShiftJisBytesIntoRecords) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<uint16_t> codes;
        std::vector<uint8_t> flags;
    };
    const std::string eighty(80, 'A');
    const Case cases[] = {
        {"ASCII", "AB", {'A', 'B'}, {0, 0}},
        {"kana", "\x82\xA0", {0x82A0}, {1}},
        {"kanji", "\x8A\xBF", {0x8ABF}, {1}},
        {"mixed", "A\x82\xA0g\x8A\xBF", {'A', 0x82A0, 'g', 0x8ABF}, {0, 1, 0, 1}},
        {"carriage return", "A\rB", {'A', 13, 'B'}, {0, 2, 0}},
        {"81 characters make 80 records", eighty + "B", std::vector<uint16_t>(80, 'A'),
         std::vector<uint8_t>(80, 0)},
        {"a lead byte at the end ends the text", "AB\x82", {'A', 'B'}, {0, 0}},
        {"a glyph the font lacks stops", "AZB", {'A'}, {0}},
        {"a bitmap above 256 bytes stops", "AXB", {'A'}, {0}},
        {"a 256-byte-or-less wide glyph is taken", "WA", {'W', 'A'}, {0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Rig rig;
        ASSERT_EQ(rig.filter->SetTitle(k.text.c_str()), S_OK);
        auto records = rig.filter->TitleRecords();
        EXPECT_EQ(rig.codes(), k.codes);
        std::vector<uint8_t> flags;
        for (const GlyphRecord& r : records)
            flags.push_back(r.flags);
        EXPECT_EQ(flags, k.flags);
        for (const GlyphRecord& r : records) {
            EXPECT_EQ(r.metrics.blackBoxX, titleGlyphs().at(r.code).metrics.blackBoxX);
            EXPECT_EQ(r.bitmapSize, titleGlyphs().at(r.code).bitmapBytes());
        }
    }
}

TEST(TitleLayout, LengthNullSameTextAndClear) {
    Rig rig;
    const std::string longest(259, 'A');
    EXPECT_EQ(rig.filter->SetTitle(longest.c_str()), S_OK);
    EXPECT_EQ(rig.filter->TitleRecords().size(), 80u);
    EXPECT_EQ(rig.filter->SetTitle((longest + "g").c_str()), E_INVALIDARG);
    EXPECT_EQ(rig.filter->SetTitle(nullptr), E_POINTER);
    EXPECT_EQ(rig.codes(), std::vector<uint16_t>(80, 'A'));  // both refusals kept the title

    // The same text again keeps its layout: a changed font is not asked.
    ASSERT_EQ(rig.filter->SetTitle("AB"), S_OK);
    rig.glyphs->define('A', FakeGlyphSource::box(5, 5, 5));
    ASSERT_EQ(rig.filter->SetTitle("AB"), S_OK);
    EXPECT_EQ(rig.filter->TitleRecords()[0].metrics.blackBoxX, 12u);
    // A text that differs only after its first 10 bytes is a new title.
    ASSERT_EQ(rig.filter->SetTitle("\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0"
                                   "A"),
              S_OK);
    ASSERT_EQ(rig.filter->SetTitle("\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0"
                                   "B"),
              S_OK);
    EXPECT_EQ(rig.codes(), (std::vector<uint16_t>{0x82A0, 0x82A0, 0x82A0, 0x82A0, 0x82A0, 'B'}));

    EXPECT_TRUE(rig.filter->HasCaptions());
    ASSERT_EQ(rig.filter->ClearTitle(), S_OK);
    EXPECT_TRUE(rig.filter->TitleRecords().empty());
    EXPECT_FALSE(rig.filter->HasCaptions());
    ASSERT_EQ(rig.filter->SetTitle("\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0"
                                   "B"),
              S_OK);  // laid out again
    EXPECT_EQ(rig.filter->TitleRecords().size(), 6u);
}

TEST(TitleLayout, RowsAreAlignedOnTheLineAndKeptInsideTheRecord) {
    auto glyphRow = [](uint16_t code, uint32_t y) {
        const Glyph& g = titleGlyphs().at(code);
        return g.rows[y * g.wordsPerRow];
    };
    auto expectShift = [&](const GlyphRecord& r, int shift, uint32_t keep = ~0u) {
        SCOPED_TRACE(r.code);
        for (uint32_t row = 0; row < kRecordRows; ++row) {
            const int64_t y = static_cast<int64_t>(row) - shift;
            const bool inside = y >= 0 && y < static_cast<int64_t>(r.metrics.blackBoxY);
            EXPECT_EQ(r.rows[row], inside ? glyphRow(r.code, y) & keep : 0u) << "row " << row;
        }
    };
    Rig rig;
    ASSERT_EQ(rig.filter->SetTitle("Ag\x82\xA0\x8A\xBFTW"), S_OK);
    auto r = rig.filter->TitleRecords();
    ASSERT_EQ(r.size(), 6u);
    expectShift(r[0], 7);
    expectShift(r[1], 5);
    expectShift(r[2], 1);
    expectShift(r[3], 0);
    expectShift(r[4], 0);               // would be -7: rows stay in the record
    expectShift(r[5], 3, 0xFFFFFFFFu);  // 40 wide: the record keeps the 32 leftmost columns
    EXPECT_EQ(r[5].metrics.blackBoxX, 40u);

    // A glyph taller than the size stops the alignment for it and every later record.
    ASSERT_EQ(rig.filter->SetTitle("AHA"), S_OK);
    r = rig.filter->TitleRecords();
    expectShift(r[0], 7);
    expectShift(r[1], 0);
    expectShift(r[2], 0);

    // A new size lays the title out again with its own shift, bold asks the font for weight 700.
    ASSERT_EQ(rig.filter->SetTitleFontSize(32), S_OK);
    expectShift(rig.filter->TitleRecords()[0], 15);
    ASSERT_EQ(rig.filter->SetBoldTitle(1), S_OK);
    const auto fonts = rig.glyphs->fontsRequested();
    const platform::FontRequest bold32{"ＭＳ ゴシック", 32, 700, platform::kShiftJisCharSet};
    const platform::FontRequest normal24{"ＭＳ ゴシック", 24, 400, platform::kShiftJisCharSet};
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), bold32), fonts.end());
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), normal24), fonts.end());
    EXPECT_EQ(rig.filter->TitleRecords().size(), 3u);
}

TEST(TitleDrawing, GlyphsAndBoxWhereTheArithmeticPlacesThem) {
    // 320 x 240: margins 10, title offset 56, first line at 184, n 24, advance w + 4, box from
    // c - 6 to c + 30 and from x - 3 (line start) or x + 1 to below x + w + 9, pairs on even columns.
    for (PixelFormat format : {PixelFormat::Yuy2, PixelFormat::Bgr24}) {
        SCOPED_TRACE(format == PixelFormat::Yuy2 ? "YUY2" : "BGR");
        Rig rig({format, 320, 240});
        rig.filter->SetTitle("AB");
        drawAndCheck(rig, format, 320, 240,
                     titleExpectation({{'A', 10, 184, 7}, {'B', 26, 184, 7}}, {}, 24, false, kWhite, kWhite));

        rig.filter->SetTitleBGColor(0x0000FF);
        drawAndCheck(rig, format, 320, 240,
                     titleExpectation({{'A', 10, 184, 7}, {'B', 26, 184, 7}},
                                      {{6, 178, 30, 214}, {26, 178, 46, 214}}, 24, false, kWhite, kRed));

        // A carriage return starts the second line; its box starts at x - 3 again, from c.
        rig.filter->SetTitle("BA\rA");
        rig.filter->SetTitleColor(0x00FFFF);
        drawAndCheck(
            rig, format, 320, 240,
            titleExpectation({{'B', 10, 184, 7}, {'A', 25, 184, 7}, {'A', 15, 208, 7}},
                             {{6, 178, 30, 214}, {26, 178, 46, 214}, {6, 208, 20, 238}, {16, 208, 36, 238}},
                             24, false, makeCaptionColour(0x00FFFF), kRed));

        rig.filter->DisableTitleBG(1);
        drawAndCheck(rig, format, 320, 240,
                     titleExpectation({{'B', 10, 184, 7}, {'A', 25, 184, 7}, {'A', 15, 208, 7}}, {}, 24,
                                      false, makeCaptionColour(0x00FFFF), kRed));
    }
}

TEST(TitleDrawing, WrapsAtTheRightMarginAndDrawsNoThirdLine) {
    // 19 glyphs of 12 + 4 fit between 10 and 310 (the 19th ends at 310); 60 make three lines' worth.
    for (PixelFormat format : {PixelFormat::Yuy2, PixelFormat::Bgr24}) {
        Rig rig({format, 320, 240});
        rig.filter->SetTitle(std::string(60, 'A').c_str());
        std::vector<Placement> placements;
        for (int k = 0; k < 38; ++k)
            placements.push_back({'A', 10 + 16 * (k % 19), k < 19 ? 184 : 208, 7});
        drawAndCheck(rig, format, 320, 240, titleExpectation(placements, {}, 24, false, kWhite, kWhite));
    }
}

TEST(TitleDrawing, HalfHeightUsesOddRows) {
    // 720 x 240: margins 20, title offset 28, first line at 212, n 12, box from c - 3 to c + 15.
    Rig rig({PixelFormat::Yuy2, 720, 240});
    rig.filter->SetTitle("Ag");
    rig.filter->SetTitleBGColor(0x0000FF);
    drawAndCheck(rig, PixelFormat::Yuy2, 720, 240,
                 titleExpectation({{'A', 20, 212, 7}, {'g', 36, 212, 5}},
                                  {{16, 209, 40, 227}, {36, 209, 56, 227}}, 12, true, kWhite, kRed));
}

TEST(TitleDrawing, SmallestAndLargestSizes) {
    // Size 8: offset 20 (line at 220), n 8, advance w + 3, box to below x + w + 8, glyphs taller than
    // the size unaligned. Size 32: offset 74 (line at 166), shift 15.
    for (PixelFormat format : {PixelFormat::Yuy2, PixelFormat::Bgr24}) {
        Rig rig({format, 320, 240});
        rig.filter->SetTitle("AB");
        rig.filter->SetTitleBGColor(0x0000FF);
        ASSERT_EQ(rig.filter->SetTitleFontSize(8), S_OK);
        drawAndCheck(rig, format, 320, 240,
                     titleExpectation({{'A', 10, 220, 0}, {'B', 25, 220, 0}},
                                      {{6, 218, 30, 230}, {26, 218, 44, 230}}, 8, false, kWhite, kRed));
        ASSERT_EQ(rig.filter->SetTitleFontSize(32), S_OK);
        rig.filter->DisableTitleBG(0);
        drawAndCheck(
            rig, format, 320, 240,
            titleExpectation({{'A', 10, 166, 15}, {'B', 26, 166, 15}}, {}, 32, false, kWhite, kWhite));
    }
}

TEST(TitleDrawing, AWideGlyphDrawsItsLeftmost32Columns) {
    Rig rig;
    rig.filter->SetTitle("WA");
    drawAndCheck(rig, PixelFormat::Yuy2, 320, 240,
                 titleExpectation({{'W', 10, 184, 3}, {'A', 54, 184, 7}}, {}, 24, false, kWhite, kWhite));
}

TEST(TitleDrawing, LabelAndTitleTogetherLeaveEverythingElse) {
    Rig rig({PixelFormat::Bgr24, 720, 480});
    for (char c : std::string("0123456789chCSV"))
        rig.glyphs->define(static_cast<uint8_t>(c), test::labelGlyph(c));
    rig.filter->EnableTelop(1);
    rig.filter->SetTelopChannel(4);
    rig.filter->SetTitle("A\x82\xA0");
    rig.filter->SetTitleBGColor(0x0000FF);
    // 720 x 480: margins 20, label top 20, title line at 424.
    auto e = titleExpectation({{'A', 20, 424, 7}, {0x82A0, 36, 424, 1}},
                              {{16, 418, 40, 454}, {36, 418, 66, 454}}, 24, false, kWhite, kRed);
    auto label = test::labelLayout("4ch", 720, 20, 20, 48, 24, false, rig.filter->LabelColour());
    e.areas.insert(e.areas.end(), label.boxes.begin(), label.boxes.end());
    e.ink.insert(label.expected.ink.begin(), label.expected.ink.end());
    drawAndCheck(rig, PixelFormat::Bgr24, 720, 480, e);
}
