#include <gtest/gtest.h>

#include <thread>

#include "glyphs/FontGlyphSource.h"

using namespace platform;

namespace {

const FontRequest kGothic48{"ＭＳ ゴシック", 48, 400, kShiftJisCharSet};

FontRequest withHeight(FontRequest request, int32_t height) {
    request.height = height;
    return request;
}

uint32_t inkCount(const Glyph& g) {
    uint32_t n = 0;
    for (uint32_t y = 0; y < g.metrics.blackBoxY; ++y)
        for (uint32_t x = 0; x < g.metrics.blackBoxX; ++x)
            n += g.pixel(x, y);
    return n;
}

// A black box is tight: ink on its first and last row and column.
void expectTightBox(const Glyph& g) {
    const auto& m = g.metrics;
    bool top = false, bottom = false, left = false, right = false;
    for (uint32_t x = 0; x < m.blackBoxX; ++x)
        top |= g.pixel(x, 0), bottom |= g.pixel(x, m.blackBoxY - 1);
    for (uint32_t y = 0; y < m.blackBoxY; ++y)
        left |= g.pixel(0, y), right |= g.pixel(m.blackBoxX - 1, y);
    EXPECT_TRUE(top && bottom && left && right);
}

}  // namespace

TEST(Glyphs, FontconfigTakesTheGothicFaceToAnInstalledJapaneseFont) {
    FontGlyphSource source;
    auto match = source.match(kGothic48);
    ASSERT_TRUE(match);
    EXPECT_TRUE(match->coversCharSet) << match->family;
    EXPECT_FALSE(match->family.empty());
    EXPECT_EQ(source.checkFont(kGothic48), "");
    RecordProperty("family", match->family);
    std::printf("\"ＭＳ ゴシック\" -> %s (%s)\n", match->family.c_str(), match->file.c_str());
}

TEST(Glyphs, KanaKanjiAndVendorCharactersHaveRealGlyphs) {
    FontGlyphSource source;
    // あ, 漢, ① (a CP932-only row), half-width katakana A, ASCII 4
    for (uint16_t code : std::initializer_list<uint16_t>{0x82A0, 0x8ABF, 0x8740, 0xB1, '4'}) {
        SCOPED_TRACE(code);
        auto g = source.glyph(kGothic48, code);
        ASSERT_TRUE(g);
        EXPECT_FALSE(g->missing);
        EXPECT_GT(g->metrics.blackBoxX, 4u);
        EXPECT_GT(g->metrics.blackBoxY, 4u);
        EXPECT_GT(inkCount(*g), 20u);
        expectTightBox(*g);
    }
}

TEST(Glyphs, MetricsAreShapedAsGdiGivesThem) {
    FontGlyphSource source;
    auto kanji = source.glyph(kGothic48, 0x8ABF);
    auto digit = source.glyph(kGothic48, '4');
    ASSERT_TRUE(kanji && digit);
    // Height is the cell (ascent + descent): a full-width em is a little smaller than 48.
    EXPECT_GT(kanji->metrics.cellIncX, 38);
    EXPECT_LT(kanji->metrics.cellIncX, 48);
    EXPECT_NEAR(digit->metrics.cellIncX * 2, kanji->metrics.cellIncX, 1);  // half width
    EXPECT_EQ(kanji->metrics.cellIncY, 0);
    EXPECT_LT(kanji->metrics.blackBoxY, 48u);
    // A digit stands on (this face: just above) the baseline: its top is about its height above it.
    EXPECT_GE(digit->metrics.originY, static_cast<int32_t>(digit->metrics.blackBoxY));
    EXPECT_LE(digit->metrics.originY, static_cast<int32_t>(digit->metrics.blackBoxY) + 3);
    EXPECT_GE(digit->metrics.originX, 0);
    // Rows are padded to 32 bits; a glyph wider than 32 has two words a row and ink in the second.
    EXPECT_GT(kanji->metrics.blackBoxX, 32u);
    EXPECT_EQ(kanji->wordsPerRow, 2u);
    EXPECT_EQ(kanji->bitmapBytes(), kanji->metrics.blackBoxY * 8);
    bool rightHalf = false;
    for (uint32_t y = 0; y < kanji->metrics.blackBoxY; ++y)
        rightHalf |= kanji->rows[y * 2 + 1] != 0;
    EXPECT_TRUE(rightHalf);
    // The title's size limit: a 24-pixel cell keeps a kanji within one word a row.
    auto small = source.glyph(withHeight(kGothic48, 24), 0x8ABF);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->wordsPerRow, 1u);
    EXPECT_LE(small->bitmapBytes(), 256u);
}

TEST(Glyphs, BoldIsWiderAndHasMoreInk) {
    FontGlyphSource source;
    FontRequest bold = withHeight(kGothic48, 24);
    bold.weight = 700;
    auto normal = source.glyph(withHeight(kGothic48, 24), 0x82A0);
    auto heavy = source.glyph(bold, 0x82A0);
    ASSERT_TRUE(normal && heavy);
    EXPECT_GT(inkCount(*heavy), inkCount(*normal));
    EXPECT_GE(heavy->metrics.blackBoxX, normal->metrics.blackBoxX);
}

TEST(Glyphs, BlankCharactersAndUndefinedCodes) {
    FontGlyphSource source;
    for (uint16_t code : std::initializer_list<uint16_t>{' ', 13}) {
        auto g = source.glyph(kGothic48, code);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->metrics.blackBoxX, 1u);
        EXPECT_EQ(g->metrics.blackBoxY, 1u);
        EXPECT_EQ(inkCount(*g), 0u);
        EXPECT_FALSE(g->missing) << code;  // a carriage return is no missing-glyph box
    }
    EXPECT_GT(source.glyph(kGothic48, ' ')->metrics.cellIncX, 0);
    // 0x8540 is unassigned in CP932: the font's missing-glyph box, not a failure.
    auto undefined = source.glyph(kGothic48, 0x8540);
    ASSERT_TRUE(undefined);
    EXPECT_TRUE(undefined->missing);
}

TEST(Glyphs, UnusableHeightsGiveNoGlyph) {
    FontGlyphSource source;
    for (int32_t height : {0, -12, 100000})
        EXPECT_FALSE(source.glyph(withHeight(kGothic48, height), 'A'));
    EXPECT_TRUE(source.glyph(withHeight(kGothic48, 1000), 'A'));
}

TEST(Glyphs, OneSourceServesSeveralThreads) {
    auto source = systemGlyphSource();
    auto work = [&](int32_t base) {
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(
                source->glyph(withHeight(kGothic48, base + i % 7), static_cast<uint16_t>('0' + i % 10)));
    };
    std::thread a(work, 20), b(work, 30);
    a.join();
    b.join();
}
