// The preview's channel label and title on 720x480 YUY2 frames through the caption overlay filter:
// what InitTelop, EnableTelop and DisplayTitle put into the picture the video renderer shows, the
// label modes SetTelop chooses, the limits passed on, and the codes of a missing or refusing filter.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CPreview.h"
#include "CPreviewStubs.h"
#include "CaptionColour.h"
#include "ClassTable.h"
#include "IVideoRendererProbe.h"
#include "Waits.h"
#include "platform/MessageRecorder.h"
#include "platform/TempRegistry.h"

namespace {

using namespace tvapi;
using tunerack::CPreview;

// The caption filter reads the machine store when it is made: a store of this process's own.
const platform::TempRegistry kRegistry;

// With YUY2's two bytes per pixel a picture is 720 * 480 * 2 = 691200 bytes.
constexpr int kWidth = 720, kHeight = 480;

struct Area {
    int left, top, right, bottom;  // right and bottom exclusive
    bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The label colour is counted over the whole picture and in pairs, as two neighbouring pixels
// share one U and V in YUY2; the other two counts are in single pixels.
struct Changes {
    int pixels = 0;       // pixels whose bytes differ from the source picture
    int outside = 0;      // of them outside the area asked about
    int labelChroma = 0;  // pixel pairs with the label colour's U and V
};

// Connects test source, caption filter and video renderer, and places the filters directly in the
// preview's fields. The graph is not started: each test first calls InitTelop, and runs the graph
// itself if it needs pictures.
class CPreviewTelop : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(media::Graph::Create(&graph), media::S_OK);
        std::shared_ptr<media::Filter> source;
        ASSERT_EQ(graph->AddElement(gst_element_factory_make("tvstestvideosrc", nullptr), "Video", &source),
                  media::S_OK);
        ASSERT_EQ(graph->AddFilter(media::CLSID_TelopInPlace, &preview.pTelopFilter), media::S_OK);
        ASSERT_EQ(graph->AddFilter(media::CLSID_VideoRendererDefault, &preview.pVideoRenderer), media::S_OK);
        const auto any = media::PinChoice::Any();
        // YUY2 is asked for by name because changes() reads the bytes as Y U Y V.
        ASSERT_EQ(graph->Connect(*source,
                                 media::PinChoice::ByType(media::MEDIATYPE_Video, media::MEDIASUBTYPE_YUY2),
                                 *preview.pTelopFilter, any),
                  media::S_OK);
        ASSERT_EQ(graph->Connect(*preview.pTelopFilter, any, *preview.pVideoRenderer, any), media::S_OK);
        ASSERT_EQ(media::QueryInterface(G_OBJECT(preview.pVideoRenderer->Element()), &probe), media::S_OK);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when there may be no graph.
        if (graph) {
            EXPECT_EQ(graph->Stop(), media::S_OK);
        }
    }

    // The picture shown once a few more frames have gone through the filter after a change.
    std::vector<uint8_t> nextPicture() {
        // Frames already on their way when the setting changed could still show the old state, so
        // three more are awaited: from a count of 10 the picture is taken at 13 or later. A
        // failing probe leaves n at 0, and the poll runs out instead of passing.
        int64_t start = 0;
        EXPECT_EQ(probe->GetFrameCount(&start), media::S_OK);
        EXPECT_TRUE(testsupport::pollFor([&] {
            int64_t n = 0;
            probe->GetFrameCount(&n);
            return n >= start + 3;
        }));
        std::vector<uint8_t> bytes;
        media::AM_MEDIA_TYPE type;
        EXPECT_EQ(probe->GetLastFrame(&bytes, &type), media::S_OK);
        // Does not stop the function, which is why changes() tests the size again before indexing.
        EXPECT_EQ(bytes.size(), size_t{kWidth} * kHeight * 2);
        return bytes;
    }

    // Against the test source's picture (a luma ramp along each row, grey chroma; its first 8 bytes
    // carry the frame number).
    Changes changes(const Area& area) {
        const auto bytes = nextPicture();
        Changes c;
        // All counts are zero here, which a test expecting no changes would accept, but
        // nextPicture has already recorded the failure.
        if (bytes.size() != size_t{kWidth} * kHeight * 2) return c;
        // The expected colour comes from the caption code itself, called with no colour value, so
        // the test holds no copy of the U and V numbers.
        const auto green = scrivlet::makeCaptionColour(scrivlet::telopChColor(std::nullopt));
        // Starting at pair 2 skips the 8 bytes of the frame number, which differ in each frame.
        for (size_t pair = 2; pair < bytes.size() / 4; ++pair) {
            const uint8_t* p = &bytes[pair * 4];
            // Both pixels of a pair have the same luma, and the count carries on from row to row:
            // a row has 360 pairs, so the second row begins at 360 % 256 = 104.
            const auto ramp = static_cast<uint8_t>(pair % 256);
            // Pair 500 starts at pixel 1000, which is x = 280 in row 1.
            const int x = static_cast<int>((pair * 2) % kWidth), y = static_cast<int>((pair * 2) / kWidth);
            // Chroma belongs to both pixels, so a change in it counts each of them as changed even
            // where the luma still fits the ramp.
            const bool chroma = p[1] != 128 || p[3] != 128;
            for (int i = 0; i < 2; ++i)
                if (p[2 * i] != ramp || chroma) {
                    ++c.pixels;
                    if (!area.holds(x + i, y)) ++c.outside;
                }
            // Only an exact match of both values counts.
            if (p[1] == green.u && p[3] == green.v) ++c.labelChroma;
        }
        return c;
    }

    // Declared first and so destroyed last, after the probe and the preview have let go of their
    // filters.
    std::unique_ptr<media::Graph> graph;
    CPreview preview;
    media::InterfacePtr<media::IVideoRendererProbe> probe;
};

// The right half of the top quarter, x 360 to 719 and y 0 to 119. The bottom area is the last
// quarter over the full width, from y = 360.
const Area kTopRight{kWidth / 2, 0, kWidth, kHeight / 4};
const Area kBottom{0, kHeight * 3 / 4, kWidth, kHeight};

// Takes pictures before, during and after enabling, on one running graph, so the switch has to
// work without a restart.
TEST_F(CPreviewTelop, TheLabelShowsTopRightOnlyOnceEnabled) {
    ASSERT_EQ(preview.InitTelop(INPUT_SOURCE_ANTENNA, 4), TVAPI_OK);
    ASSERT_EQ(graph->Run(), media::S_OK);
    // Zero also shows that the computed source picture matches the real one byte for byte, so the
    // later counts measure drawing alone.
    EXPECT_EQ(changes(kTopRight).pixels, 0) << "InitTelop leaves the label off";

    ASSERT_EQ(preview.EnableTelop(1), TVAPI_OK);
    const Changes on = changes(kTopRight);
    EXPECT_GT(on.pixels, 100);
    EXPECT_EQ(on.outside, 0) << "only the top-right area is drawn";
    EXPECT_GT(on.labelChroma, 50) << "in the label colour";

    ASSERT_EQ(preview.EnableTelop(0), TVAPI_OK);
    EXPECT_EQ(changes(kTopRight).pixels, 0);
}

// The label is never enabled here, so every changed pixel comes from the title or its box.
TEST_F(CPreviewTelop, ATitleShowsAlongTheBottomWithItsBoxUntilCleared) {
    ASSERT_EQ(preview.InitTelop(INPUT_SOURCE_ANTENNA, 4), TVAPI_OK);
    ASSERT_EQ(graph->Run(), media::S_OK);
    ASSERT_EQ(preview.DisplayTitle("Evening News 7"), TVAPI_OK);
    // A COLORREF has blue in its third byte, above green and red.
    const COLORREF blue = 0x00FF0000;
    ASSERT_EQ(preview.SetTitleBGColor(&blue), TVAPI_OK);
    COLORREF got = 0;
    EXPECT_EQ(preview.GetTitleBGColor(&got), TVAPI_OK);
    EXPECT_EQ(got, blue);
    const Changes boxed = changes(kBottom);
    EXPECT_GT(boxed.pixels, 500);
    EXPECT_EQ(boxed.outside, 0) << "the title lies along the bottom";

    // A null colour switches the box off and leaves the title text in place.
    ASSERT_EQ(preview.SetTitleBGColor(nullptr), TVAPI_OK);
    const Changes plain = changes(kBottom);
    EXPECT_GT(plain.pixels, 50) << "the letters stay";
    EXPECT_EQ(plain.outside, 0);
    // Compares the same title with and without the box, so the test does not depend on the exact
    // size of the font.
    EXPECT_LT(plain.pixels, boxed.pixels) << "without its box the title covers less";

    ASSERT_EQ(preview.DisplayTitle(nullptr), TVAPI_OK);
    EXPECT_EQ(changes(kBottom).pixels, 0) << "a null title removes it";
}

// Reads the settings back without running the graph; no picture is needed.
TEST_F(CPreviewTelop, LabelModesAndLimits) {
    ASSERT_EQ(preview.InitTelop(INPUT_SOURCE_CABLE, 25), TVAPI_OK);
    // The interface InitTelop obtained. Mode, channel and enabled state are read from the filter
    // through it, to see what the preview really passed on.
    auto& telop = preview.pTelopInPlace;
    ASSERT_TRUE(telop);
    // 99 is none of the expected values, so a getter that writes nothing is noticed.
    uint32_t mode = 99, channel = 99, enabled = 99;
    // The order matters: composite and S-Video expect channel 4 because the antenna row before
    // them set it, and the 9 they are given must not arrive.
    struct Case {
        _INPUT_SOURCE input;
        int32_t channel;
        uint32_t mode, shownChannel;  // the label's mode and channel afterwards
    } cases[] = {
        {INPUT_SOURCE_ANTENNA, 4, 0, 4},
        {INPUT_SOURCE_COMPOSITE, 9, 2, 4},  // "V1": the channel is not passed
        {INPUT_SOURCE_SVIDEO, 9, 1, 4},     // "S1"
        {INPUT_SOURCE_CABLE, 25, 3, 25},
    };
    telop->IsTelopEnabled(&enabled);
    EXPECT_EQ(enabled, 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "input " << c.input);
        EXPECT_EQ(preview.SetTelop(c.input, c.channel), TVAPI_OK);
        telop->GetTelopMode(&mode);
        telop->GetTelopChannel(&channel);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(channel, c.shownChannel);
    }
    // One past the inputs in the table. The mode must still be the 3 left by the cable row, the
    // last one run.
    EXPECT_EQ(preview.SetTelop(static_cast<_INPUT_SOURCE>(4), 1), TVAPI_ERR_INVALID_PARAM);
    telop->GetTelopMode(&mode);
    EXPECT_EQ(mode, 3u) << "an unknown input changes nothing";

    uint32_t size = 0;
    // 200 is accepted but cut to 128, and the call still reports success; the 40 below is within
    // the limit and comes back unchanged.
    EXPECT_EQ(preview.SetTelopFontSize(200), TVAPI_OK);
    EXPECT_EQ(preview.GetTelopFontSize(&size), TVAPI_OK);
    EXPECT_EQ(size, 128u);
    EXPECT_EQ(preview.SetTelopFontSize(40), TVAPI_OK);
    EXPECT_EQ(preview.GetTelopFontSize(&size), TVAPI_OK);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(preview.SetTitleFontSize(24), TVAPI_OK);
    EXPECT_EQ(preview.GetTitleFontSize(&size), TVAPI_OK);
    EXPECT_EQ(size, 24u);
    // Starts as neither 0 nor 1. The checks that follow expect 1, 0 and 1 in turn, so each getter
    // has to write its own result to pass.
    BOOL flag = 7;
    EXPECT_EQ(preview.SetBoldTitle(1), TVAPI_OK);
    EXPECT_EQ(preview.IsBoldTitle(&flag), TVAPI_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(preview.SetWide(0), TVAPI_OK);
    EXPECT_EQ(preview.IsWide(&flag), TVAPI_OK);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(preview.SetD1(1), TVAPI_OK);
    EXPECT_EQ(preview.IsD1(&flag), TVAPI_OK);
    EXPECT_EQ(flag, 1);
    // A null output pointer gives the same code as a missing InitTelop, even though this preview
    // is initialised.
    EXPECT_EQ(preview.GetTitleBGColor(nullptr), TVAPI_ERR_INIT_FAILED);
}

// Without the overlay filter 16, without its interface 18, before InitTelop 21; a filter that
// refuses gives 48 for sets and 49 for gets, except EnableTelop, which tells the user and returns 0.
TEST(CPreviewTelopCodes, MissingAndRefusingInterfaces) {
    std::unique_ptr<media::Graph> graph;
    ASSERT_EQ(media::Graph::Create(&graph), media::S_OK);
    CPreview none;
    EXPECT_EQ(none.InitTelop(INPUT_SOURCE_ANTENNA, 1), TVAPI_ERR_UNAVAILABLE);
    none.pTelopFilter = testsupport::AddPlainFilter(*graph, "Plain");
    EXPECT_EQ(none.InitTelop(INPUT_SOURCE_ANTENNA, 1), TVAPI_ERR_INVALID_HANDLE);
    // A failed InitTelop leaves no interface behind, so later calls still count as uninitialised.
    EXPECT_FALSE(none.pTelopInPlace);

    // Targets for the getters in the table, whose lambdas capture them by reference.
    uint32_t u = 0;
    BOOL b = 0;
    COLORREF colour = 0;
    // The expected code is given for each method because the name does not settle it:
    // SetTitleFontSize and SetBoldTitle yield the get code, while SetTelop and a null title
    // background yield TVAPI_OK. Callers may depend on these values, so take them from the row.
    struct Case {
        const char* method;
        std::function<uint32_t(CPreview&)> call;
        uint32_t refused;
    } cases[] = {
        {"SetTelop", [](CPreview& p) { return p.SetTelop(INPUT_SOURCE_ANTENNA, 3); }, TVAPI_OK},
        {"EnableTelop", [](CPreview& p) { return p.EnableTelop(1); }, TVAPI_OK},
        {"DisplayTitle", [](CPreview& p) { return p.DisplayTitle("x"); }, TVAPI_ERR_SET},
        {"DisplayTitle null", [](CPreview& p) { return p.DisplayTitle(nullptr); }, TVAPI_ERR_SET},
        {"GetTitleFontSize", [&](CPreview& p) { return p.GetTitleFontSize(&u); }, TVAPI_ERR_GET},
        {"SetTitleFontSize", [](CPreview& p) { return p.SetTitleFontSize(20); }, TVAPI_ERR_GET},
        {"GetTitleBGColor", [&](CPreview& p) { return p.GetTitleBGColor(&colour); }, TVAPI_ERR_GET},
        {"SetTitleBGColor", [&](CPreview& p) { return p.SetTitleBGColor(&colour); }, TVAPI_ERR_SET},
        {"SetTitleBGColor null", [](CPreview& p) { return p.SetTitleBGColor(nullptr); }, TVAPI_OK},
        {"IsBoldTitle", [&](CPreview& p) { return p.IsBoldTitle(&b); }, TVAPI_ERR_GET},
        {"SetBoldTitle", [](CPreview& p) { return p.SetBoldTitle(1); }, TVAPI_ERR_GET},
        {"GetTelopFontSize", [&](CPreview& p) { return p.GetTelopFontSize(&u); }, TVAPI_ERR_GET},
        {"SetTelopFontSize", [](CPreview& p) { return p.SetTelopFontSize(20); }, TVAPI_ERR_SET},
        {"IsWide", [&](CPreview& p) { return p.IsWide(&b); }, TVAPI_ERR_GET},
        {"SetWide", [](CPreview& p) { return p.SetWide(1); }, TVAPI_ERR_SET},
        {"IsD1", [&](CPreview& p) { return p.IsD1(&b); }, TVAPI_ERR_GET},
        {"SetD1", [](CPreview& p) { return p.SetD1(1); }, TVAPI_ERR_SET},
    };
    // One filter serves all cases, as it keeps no state between calls.
    auto refusingFilter = testsupport::AddRefusingFilter(*graph, "Refusing");
    // Collects the message boxes for as long as it lives, so none is presented during the loop.
    platform::MessageRecorder boxes;
    for (const auto& c : cases) {
        // New previews for each row, so no call can profit from an InitTelop made for an earlier
        // one.
        CPreview before;
        EXPECT_EQ(c.call(before), TVAPI_ERR_INIT_FAILED) << c.method << " before InitTelop";
        CPreview refusing;
        refusing.pTelopFilter = refusingFilter;
        EXPECT_EQ(refusing.InitTelop(INPUT_SOURCE_ANTENNA, 1), TVAPI_OK) << "its refusals are not looked at";
        // InitTelop switches the label off, which this filter refuses with a box of its own;
        // clearing leaves only the boxes of the call under test.
        boxes.clear();
        EXPECT_EQ(c.call(refusing), c.refused) << c.method << " on a refusing filter";
        EXPECT_EQ(boxes.boxes().size(), std::string(c.method) == "EnableTelop" ? 1u : 0u)
            << c.method << ": only EnableTelop tells the user";
    }
}

TEST(CPreviewTelopCodes, ARefusedEnableIsShownToTheUser) {
    std::unique_ptr<media::Graph> graph;
    ASSERT_EQ(media::Graph::Create(&graph), media::S_OK);
    CPreview preview;
    preview.pTelopFilter = testsupport::AddRefusingFilter(*graph, "Refusing");
    {
        // Kept in its own block: when it ends, messages go to the default presenter again, which
        // the last part of the test needs.
        platform::MessageRecorder boxes;
        ASSERT_EQ(preview.InitTelop(INPUT_SOURCE_ANTENNA, 1), TVAPI_OK);
        EXPECT_EQ(preview.EnableTelop(1), TVAPI_OK);
        // One box from InitTelop and one from EnableTelop, with the same text.
        ASSERT_EQ(boxes.boxes().size(), 2u) << "InitTelop's switch-off was refused too";
        for (const auto& box : boxes.boxes()) {
            EXPECT_EQ(box.caption, "Error");
            EXPECT_EQ(box.text, "Can't Enable Telop");
            // Masked, so other style bits may be set as well.
            EXPECT_EQ(box.style & platform::MB_ICONERROR, platform::MB_ICONERROR);
        }
    }
    // The default presenter of a headless process.
    testing::internal::CaptureStderr();
    // The preview still holds the refusing interface from the block above, so the same failure is
    // now written as one line, caption in brackets and then the text.
    EXPECT_EQ(preview.EnableTelop(1), TVAPI_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Error] Can't Enable Telop\n");
}

}  // namespace
