/*
 * Checks the filter through its interface calls: defaults, result codes, caption geometry,
 * accepted formats, the start-up font check and the label colour. Each test builds a filter from a
 * Fixture, whose fake glyphs, screen size and colour setting stand in for the system. A setter is
 * called first, then its effect is read back through a getter, Geometry or LabelColour, and for
 * colours also from drawn pixels. Geometry depends on the accepted format, so CheckInputType comes
 * before the calls whose geometry is checked. Refused calls must leave the earlier state as it
 * was.
 */
#include <gtest/gtest.h>

#include "CTelopInPlaceFilter.h"
#include "CaptionTestSupport.h"

using namespace scrivlet;
using platform::ScreenSize;

namespace {

// The callbacks given to the filter capture this, so the fixture must outlive the filter and must
// not move. In return, a test can change the screen after make() and the filter sees the new size
// at its next query.
struct Fixture {
    std::shared_ptr<platform::FakeGlyphSource> glyphs = std::make_shared<platform::FakeGlyphSource>();
    ScreenSize screen{1024, 768};
    std::optional<uint32_t> telopChColor;
    // Counts the calls to the colour callback, to show that drawing and format changes do not read
    // the setting again.
    int colourReads = 0;

    std::unique_ptr<CTelopInPlaceFilter> make() {
        return std::make_unique<CTelopInPlaceFilter>(
            CTelopInPlaceFilter::Dependencies{glyphs,
                                              [this] {
                                                  ++colourReads;
                                                  return telopChColor;
                                              },
                                              [this] { return screen; }});
    }
};

// Reads one value through a getter that must succeed. The odd starting value exposes a getter that
// returns S_OK without writing its result, which a zero start would hide wherever 0 is expected.
uint32_t value(HRESULT (ITelopInPlace::*getter)(uint32_t*), ITelopInPlace& f) {
    uint32_t v = 0xDEADBEEF;
    EXPECT_EQ((f.*getter)(&v), S_OK);
    return v;
}

}  // namespace

TEST(TelopInterface, DefaultsReservedSlotsAndNullOutPointers) {
    Fixture fx;
    auto filter = fx.make();
    ITelopInPlace& f = *filter;
    EXPECT_EQ(value(&ITelopInPlace::GetTelopMode, f), 0u);
    EXPECT_EQ(value(&ITelopInPlace::GetTelopChannel, f), 1u);
    EXPECT_EQ(value(&ITelopInPlace::IsTelopEnabled, f), 1u);
    EXPECT_EQ(value(&ITelopInPlace::GetTitleFontSize, f), 24u);
    EXPECT_EQ(value(&ITelopInPlace::IsBoldTitle, f), 0u);
    EXPECT_EQ(value(&ITelopInPlace::GetTelopFontSize, f), 48u);
    EXPECT_EQ(value(&ITelopInPlace::IsWide, f), 0u);
    EXPECT_EQ(value(&ITelopInPlace::IsD1, f), 0u);
    EXPECT_EQ(value(&ITelopInPlace::GetTitleColor, f), 0xFFFFFFu);
    EXPECT_EQ(value(&ITelopInPlace::GetTitleBGColor, f), 0x000000u);
    EXPECT_EQ(value(&ITelopInPlace::GetTelopColor, f), 0x00FF00u);

    // The reserved slots must still be callable and answer E_NOTIMPL.
    for (auto reserved : {&ITelopInPlace::Reserved1, &ITelopInPlace::Reserved2, &ITelopInPlace::Reserved3,
                          &ITelopInPlace::Reserved4, &ITelopInPlace::Reserved5})
        EXPECT_EQ((f.*reserved)(), E_NOTIMPL);
    for (auto getter :
         {&ITelopInPlace::GetTelopMode, &ITelopInPlace::GetTelopChannel, &ITelopInPlace::IsTelopEnabled,
          &ITelopInPlace::GetTitleColor, &ITelopInPlace::GetTitleFontSize, &ITelopInPlace::GetTitleBGColor,
          &ITelopInPlace::IsBoldTitle, &ITelopInPlace::GetTelopFontSize, &ITelopInPlace::IsWide,
          &ITelopInPlace::IsD1, &ITelopInPlace::GetTelopColor})
        EXPECT_EQ((f.*getter)(nullptr), E_POINTER);
    EXPECT_EQ(f.SetTitle(nullptr), E_POINTER);
    EXPECT_STREQ(kIidTelopInPlace, "{F21A6740-3265-11D5-B4F8-00902751CABA}");
    EXPECT_STREQ(kClsidTelopInPlace, "{E852EF60-3266-11D5-B4F8-00902751CABA}");
}

TEST(TelopInterface, ModeChannelAndSizeResults) {
    Fixture fx;
    auto f = fx.make();
    // One call with its expected result and the mode and channel that must be readable afterwards.
    struct Step {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT result;
        uint32_t mode, channel;
    };
    // The steps share one filter, so each starts from the state the previous one left and their
    // order matters. Result 9 still stores the mode: mode 2 with channel 4 returns 9, yet mode 2
    // reads back. Result 1 is a refusal that changes nothing: after mode 4 is refused, mode 0 and
    // channel 63 remain. Channels 1 and 999 are the accepted ends of the range.
    const Step steps[] = {
        {"channel 4", [&] { return f->SetTelopChannel(4); }, 0, 0, 4},
        {"mode 2 with channel 4", [&] { return f->SetTelopMode(2); }, 9, 2, 4},
        {"channel 25", [&] { return f->SetTelopChannel(25); }, 0, 2, 25},
        {"mode 2 with channel 25", [&] { return f->SetTelopMode(2); }, 0, 2, 25},
        {"mode 3 with channel 62",
         [&] {
             f->SetTelopChannel(62);
             return f->SetTelopMode(3);
         },
         0, 3, 62},
        {"mode 0 with channel 63",
         [&] {
             f->SetTelopChannel(63);
             return f->SetTelopMode(0);
         },
         9, 0, 63},
        {"mode 4 refused", [&] { return f->SetTelopMode(4); }, 1, 0, 63},
        {"channel 1000 refused", [&] { return f->SetTelopChannel(1000); }, 1, 0, 63},
        {"channel 0 refused", [&] { return f->SetTelopChannel(0); }, 1, 0, 63},
        {"channel 999", [&] { return f->SetTelopChannel(999); }, 0, 0, 999},
        {"channel 1", [&] { return f->SetTelopChannel(1); }, 0, 0, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.call(), s.result);
        EXPECT_EQ(value(&ITelopInPlace::GetTelopMode, *f), s.mode);
        EXPECT_EQ(value(&ITelopInPlace::GetTelopChannel, *f), s.channel);
    }

    // Sizes 8 and 32 are the inclusive limits. The values just outside are refused and the default
    // of 24 stays.
    EXPECT_EQ(f->SetTitleFontSize(7), E_INVALIDARG);
    EXPECT_EQ(f->SetTitleFontSize(33), E_INVALIDARG);
    EXPECT_EQ(value(&ITelopInPlace::GetTitleFontSize, *f), 24u);
    EXPECT_EQ(f->SetTitleFontSize(8), S_OK);
    EXPECT_EQ(f->SetTitleFontSize(32), S_OK);
    EXPECT_EQ(value(&ITelopInPlace::GetTitleFontSize, *f), 32u);
    EXPECT_EQ(f->SetTelopFontSize(1000), S_OK);  // no bound on the label
    EXPECT_EQ(value(&ITelopInPlace::GetTelopFontSize, *f), 1000u);

    EXPECT_EQ(f->EnableTelop(0), S_OK);
    EXPECT_EQ(value(&ITelopInPlace::IsTelopEnabled, *f), 0u);
    EXPECT_FALSE(f->HasCaptions());
    EXPECT_EQ(f->SetBoldTitle(1), S_OK);
    EXPECT_EQ(value(&ITelopInPlace::IsBoldTitle, *f), 1u);
    EXPECT_EQ(f->SetTitleColor(0x123456), S_OK);
    EXPECT_EQ(value(&ITelopInPlace::GetTitleColor, *f), 0x123456u);
    EXPECT_EQ(f->SetTitleBGColor(0x654321), S_OK);
    EXPECT_EQ(value(&ITelopInPlace::GetTitleBGColor, *f), 0x654321u);
    EXPECT_EQ(f->DisableTitleBG(12345), S_OK);
    EXPECT_EQ(value(&ITelopInPlace::GetTitleBGColor, *f), 0x654321u);  // the colour stays, only the box goes
    EXPECT_EQ(f->SetTelopColor(0xFF00FF), S_OK);
    EXPECT_EQ(value(&ITelopInPlace::GetTelopColor, *f), 0xFF00FFu);
}

TEST(TelopInterface, GeometryFollowsEachAcceptedFormat) {
    // The expected margin serves both axes. Half doubles as the expected answer of IsD1, since
    // accepting a format also sets that flag.
    struct Case {
        uint32_t width, height;
        uint32_t margin, half, labelTop, titleOffset;
    };
    // At 240 rows the half-height flag depends on the width: 320 columns leave it off, 640 and 720
    // turn it on. With the flag on, the margins stay at 20 while the label top goes from 20 to 10
    // and the title offset from 56 to 28.
    const Case cases[] = {
        {320, 240, 10, 0, 10, 56}, {640, 240, 20, 1, 10, 28}, {720, 240, 20, 1, 10, 28},
        {720, 480, 20, 0, 20, 56}, {640, 480, 20, 0, 20, 56},
    };
    Fixture fx;
    // One filter takes all the formats in turn, so a value left over from the previous format
    // would fail the next case.
    auto f = fx.make();
    for (PixelFormat format : {PixelFormat::Yuy2, PixelFormat::Bgr24})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
            ASSERT_EQ(f->CheckInputType({format, c.width, c.height}), S_OK);
            CaptionGeometry g = f->Geometry();
            EXPECT_EQ(g.xMargin, c.margin);
            EXPECT_EQ(g.yMargin, c.margin);
            EXPECT_EQ(g.halfHeight, c.half);
            EXPECT_EQ(value(&ITelopInPlace::IsD1, *f), c.half);
            EXPECT_EQ(g.labelTop, c.labelTop);
            EXPECT_EQ(g.titleOffset, c.titleOffset);
        }
    // A size change recomputes the title offset: 720 x 240 with size 32 gives (8 + 64 + 2) / 2.
    ASSERT_EQ(f->CheckInputType({PixelFormat::Yuy2, 720, 240}), S_OK);
    ASSERT_EQ(f->SetTitleFontSize(32), S_OK);
    EXPECT_EQ(f->Geometry().titleOffset, 37u);
    // SetD1 overrides half height until the next format.
    ASSERT_EQ(f->SetD1(0), S_OK);
    EXPECT_EQ(f->Geometry().labelTop, 20u);
    EXPECT_EQ(f->Geometry().titleOffset, 74u);
    ASSERT_EQ(f->CheckInputType({PixelFormat::Yuy2, 720, 240}), S_OK);
    EXPECT_EQ(f->Geometry().titleOffset, 37u);
}

TEST(TelopInterface, WideOnlyOnA1280By768Screen) {
    Fixture fx;
    auto f = fx.make();
    ASSERT_EQ(f->CheckInputType({PixelFormat::Yuy2, 720, 480}), S_OK);
    // The screen is assigned after the filter exists, which works because the filter asks for the
    // size when SetWide is called. The refusal returns 1 and leaves the geometry at its plain
    // values.
    fx.screen = {1024, 768};
    EXPECT_EQ(f->SetWide(1), 1);
    EXPECT_EQ(value(&ITelopInPlace::IsWide, *f), 0u);
    EXPECT_EQ(f->Geometry().labelTop, 20u);
    EXPECT_EQ(f->Geometry().titleOffset, 56u);

    fx.screen = {1280, 768};
    EXPECT_EQ(f->SetWide(1), 0);
    EXPECT_EQ(value(&ITelopInPlace::IsWide, *f), 67u);  // 720 x 3 / 32
    // The wide shift is added to both distances: 20 + 67 = 87 for the label top and 56 + 67 = 123
    // for the title offset.
    EXPECT_EQ(f->Geometry().labelTop, 87u);
    EXPECT_EQ(f->Geometry().titleOffset, 123u);
    // Repeating the call must not add the shift a second time.
    EXPECT_EQ(f->SetWide(1), 0);  // no change
    EXPECT_EQ(value(&ITelopInPlace::IsWide, *f), 67u);
    // Halving comes after the shift is added and drops the fraction: 87 / 2 = 43 and 123 / 2 = 61.
    EXPECT_EQ(f->SetD1(1), S_OK);  // both halved
    EXPECT_EQ(f->Geometry().labelTop, 43u);
    EXPECT_EQ(f->Geometry().titleOffset, 61u);
    EXPECT_EQ(f->SetWide(0), 0);
    EXPECT_EQ(value(&ITelopInPlace::IsWide, *f), 0u);
    // Half height is still on from SetD1, so removing the shift gives 20 / 2 = 10 and 56 / 2 = 28,
    // not the full-height values.
    EXPECT_EQ(f->Geometry().labelTop, 10u);
    EXPECT_EQ(f->Geometry().titleOffset, 28u);
}

TEST(TelopInterface, TypesAcceptedAndTheOutputEqualsTheInput) {
    Fixture fx;
    auto f = fx.make();
    const VideoFormat yuy2{PixelFormat::Yuy2, 720, 480}, bgr{PixelFormat::Bgr24, 720, 480};
    EXPECT_EQ(f->CheckInputType({PixelFormat::Yuy2, 0, 480}), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(f->CheckInputType({static_cast<PixelFormat>(7), 720, 480}), VFW_E_TYPE_NOT_ACCEPTED);
    // Captions are drawn into the frame that came in, so input and output must agree in both pixel
    // format and size.
    EXPECT_EQ(f->CheckTransform(yuy2, yuy2), S_OK);
    EXPECT_EQ(f->CheckTransform(bgr, bgr), S_OK);
    EXPECT_EQ(f->CheckTransform(yuy2, bgr), VFW_E_TYPE_NOT_ACCEPTED);  // YUY2 bytes into an RGB frame
    EXPECT_EQ(f->CheckTransform(bgr, yuy2), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(f->CheckTransform(yuy2, {PixelFormat::Yuy2, 640, 480}), VFW_E_TYPE_NOT_ACCEPTED);
}

TEST(TelopInterface, StartingWithoutTheFontIsAClearError) {
    Fixture fx;
    auto f = fx.make();
    EXPECT_EQ(f->StartStreaming(), S_OK);
    EXPECT_EQ(f->StartError(), "");
    // The problem appears only after one successful start, so the second start must check the font
    // again instead of trusting the first answer. StartError then carries the glyph source's text
    // unchanged.
    fx.glyphs->setFontProblem("no Japanese Gothic font is installed");
    EXPECT_EQ(f->StartStreaming(), E_FAIL);
    EXPECT_EQ(f->StartError(), "no Japanese Gothic font is installed");
}

TEST(TelopColour, SettingsGiveTheirColourInBothFormats) {
    // The setting is an index from 1 to 8; a missing setting, 0 and 9 fall back to green. A
    // COLORREF holds red in its lowest byte, so 0xFF0000 is blue and gives b 255 and r 0. The y
    // values agree with the usual luma weights with the fraction dropped: green is 0.587 x 255 =
    // 149.7, stored as 149.
    struct Case {
        std::optional<uint32_t> setting;
        COLORREF ref;
        uint8_t y, u, v, b, g, r;
    };
    // Saturated: blue's U, cyan's V, red's V and yellow's U would wrap in 8 bits.
    const Case cases[] = {
        {1, 0x000000, 0, 128, 128, 0, 0, 0},
        {2, 0xFF0000, 29, 255, 107, 255, 0, 0},
        {3, 0xFFFF00, 178, 172, 0, 255, 255, 0},
        {4, 0x00FF00, 149, 43, 20, 0, 255, 0},
        {5, 0xFF00FF, 105, 214, 237, 255, 0, 255},
        {6, 0x0000FF, 76, 85, 255, 0, 0, 255},
        {7, 0x00FFFF, 225, 0, 149, 0, 255, 255},
        {8, 0xFFFFFF, 255, 128, 128, 255, 255, 255},
        {std::nullopt, 0x00FF00, 149, 43, 20, 0, 255, 0},
        {0, 0x00FF00, 149, 43, 20, 0, 255, 0},
        {9, 0x00FF00, 149, 43, 20, 0, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? std::to_string(*c.setting) : "missing");
        // A new fixture for each case is needed because the setting is read while the filter is
        // constructed.
        Fixture fx;
        fx.telopChColor = c.setting;
        // A full 20 x 20 box so the pair at the label's left edge starts on an even column.
        fx.glyphs->define('S', platform::FakeGlyphSource::box(20, 20, 20));
        fx.glyphs->define('1', platform::FakeGlyphSource::box(20, 20, 20));
        auto f = fx.make();
        EXPECT_EQ(fx.colourReads, 1);
        EXPECT_EQ(value(&ITelopInPlace::GetTelopColor, *f), c.ref);
        const CaptionColour colour = f->LabelColour();
        EXPECT_EQ(colour, (CaptionColour{c.ref, c.y, c.u, c.v, c.b, c.g, c.r}));

        // This mode draws the label S1, so the two glyphs defined above are all it needs, and '1'
        // is the rightmost one.
        f->SetTelopMode(TELOP_MODE_SVIDEO);
        ASSERT_EQ(f->CheckInputType({PixelFormat::Yuy2, 720, 480}), S_OK);
        test::TestFrame yuy2(PixelFormat::Yuy2, 720, 480);
        f->Transform(yuy2.view());
        // The right edge is 720 - 20 = 700. The top row is label top 20 plus size 48 less the
        // glyph's height of 20, which gives 48. Column 680 is even, so the four bytes read are Y,
        // U, Y, V of one pixel pair.
        const uint8_t* p = yuy2.pixel(700 - 20, 48);  // '1' spans columns 680..699, rows 48..67
        EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{c.y, c.u, c.y, c.v}));

        ASSERT_EQ(f->CheckInputType({PixelFormat::Bgr24, 720, 480}), S_OK);
        test::TestFrame bgr(PixelFormat::Bgr24, 720, 480);
        f->Transform(bgr.view());
        // Any pixel inside the solid box will do here, as each BGR pixel carries its whole colour
        // in three bytes.
        const uint8_t* q = bgr.pixel(681, 50);
        EXPECT_EQ((std::array<int, 3>{q[0], q[1], q[2]}), (std::array<int, 3>{c.b, c.g, c.r}));
        EXPECT_EQ(fx.colourReads, 1);  // read once, at creation
    }
}

TEST(TelopColour, TitleAndBoxColoursStartWhiteAndBlack) {
    // Greys have no colour difference, so U and V both sit at the midpoint of 128.
    EXPECT_EQ(makeCaptionColour(0xFFFFFF), (CaptionColour{0xFFFFFF, 255, 128, 128, 255, 255, 255}));
    EXPECT_EQ(makeCaptionColour(0x000000), (CaptionColour{0x000000, 0, 128, 128, 0, 0, 0}));
}
