// The preview's video window over the graph's headless video renderer: loading places it at the
// rectangle every window of the process shares, or at the owner's client area; releasing hides it
// and gives it back; each method answers 16 without a window and the Part's codes for refusals.

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "CPreview.h"
#include "CPreviewStubs.h"
#include "ClassTable.h"
#include "IVideoWindow.h"
#include "messages/Window.h"
#include "platform/RecordingWindow.h"

namespace {

using namespace tvapi;
using tunerack::CPreview;
using Rect = std::array<int32_t, 4>;

// A graph holding the default video renderer, whose window the preview takes.
struct RendererGraph {
    // Google Test's ASSERT macros can't be used in a constructor, so these steps use EXPECT: a
    // failure is recorded and the test goes on.
    RendererGraph() {
        EXPECT_EQ(media::Graph::Create(&graph), media::S_OK);
        EXPECT_EQ(graph->AddFilter(media::CLSID_VideoRendererDefault, &renderer), media::S_OK);
        EXPECT_EQ(media::QueryInterface(G_OBJECT(renderer->Element()), &window), media::S_OK);
    }
    // Asks the renderer's own interface, not a CPreview, so a test sees where the window really
    // is. The -1 values show up in the comparison if the call writes nothing.
    Rect position() const {
        Rect r{-1, -1, -1, -1};
        EXPECT_EQ(window->GetWindowPosition(&r[0], &r[1], &r[2], &r[3]), media::S_OK);
        return r;
    }
    // Members are destroyed from the last to the first, so the window interface goes before the
    // renderer, and the renderer before its graph.
    std::unique_ptr<media::Graph> graph;
    std::shared_ptr<media::Filter> renderer;
    media::InterfacePtr<media::IVideoWindow> window;
};

// The saved rectangle is static state of CPreview and outlives each preview object, so the fixture
// clears it on both sides of a test. Without that, a test would open its windows where an earlier
// one left them.
class CPreviewWindow : public testing::Test {
  protected:
    void SetUp() override {
        // Four zeros count as no saved rectangle: the next load then falls back to the owner's
        // client area, here 640 by 360.
        CPreview::SetSavedWindowPosition(0, 0, 0, 0);
        ASSERT_TRUE(platform::MoveWindow(host.hwnd(), 0, 0, 640, 360));
    }
    void TearDown() override { CPreview::SetSavedWindowPosition(0, 0, 0, 0); }
    platform::RecordingWindow host;
};

TEST_F(CPreviewWindow, LoadTakesTheWindowOnceAndSetsItUpForTheOwner) {
    RendererGraph g;
    CPreview preview;
    ASSERT_EQ(preview.LoadVideoWindow(g.graph.get(), host.hwnd()), TVAPI_OK);
    platform::HWND owner = nullptr, drain = nullptr;
    // OAFALSE is 0, so autoShow starts at -5: a getter that wrote nothing could not pass for the
    // expected value.
    int32_t style = 0, visible = 0, autoShow = -5;
    ASSERT_EQ(g.window->get_Owner(&owner), media::S_OK);
    ASSERT_EQ(g.window->get_MessageDrain(&drain), media::S_OK);
    ASSERT_EQ(g.window->get_WindowStyle(&style), media::S_OK);
    ASSERT_EQ(g.window->get_Visible(&visible), media::S_OK);
    ASSERT_EQ(g.window->get_AutoShow(&autoShow), media::S_OK);
    EXPECT_EQ(owner, host.hwnd());
    EXPECT_EQ(drain, host.hwnd());
    EXPECT_EQ(style, media::WS_CHILD | media::WS_CLIPSIBLINGS | media::WS_CLIPCHILDREN);
    EXPECT_EQ(visible, media::OATRUE);
    // With AutoShow on, a renderer shows its window by itself when the graph changes state.
    // Loading turns it off, so that showing is left to the preview, and releasing turns it on
    // again.
    EXPECT_EQ(autoShow, media::OAFALSE);
    EXPECT_EQ(g.position(), (Rect{0, 0, 640, 360})) << "no saved rectangle: the owner's client area";

    // A second load, even of another graph, is refused and keeps the first window.
    RendererGraph other;
    EXPECT_EQ(preview.LoadVideoWindow(other.graph.get(), host.hwnd()), TVAPI_ERR_INVALID_STATE);
    // The move tells which window the preview holds after the refused load: the first graph's
    // window goes to the new rectangle, while the other one stays at its initial zeros.
    EXPECT_EQ(preview.SetWindowPosition(1, 2, 30, 40), TVAPI_OK);
    EXPECT_EQ(g.position(), (Rect{1, 2, 30, 40}));
    EXPECT_EQ(other.position(), (Rect{0, 0, 0, 0})) << "the other graph's window is untouched";
    HWND got = nullptr;
    EXPECT_EQ(preview.GetOwnerWindow(&got), TVAPI_OK);
    EXPECT_EQ(got, host.hwnd());
}

TEST_F(CPreviewWindow, TheLastPositionIsWhereEveryNewWindowOfTheProcessOpens) {
    RendererGraph first;
    CPreview a;
    ASSERT_EQ(a.LoadVideoWindow(first.graph.get(), host.hwnd()), TVAPI_OK);
    ASSERT_EQ(a.SetWindowPosition(10, 20, 320, 240), TVAPI_OK);
    Rect saved{};
    // The read needs no object: SetWindowPosition on one preview has stored its rectangle for the
    // whole process.
    EXPECT_EQ(CPreview::GetSavedWindowPosition(&saved[0], &saved[1], &saved[2], &saved[3]), TVAPI_OK);
    EXPECT_EQ(saved, (Rect{10, 20, 320, 240}));

    // A rebuilt graph, another preview object (another mode library of the process).
    RendererGraph second;
    CPreview b;
    // This preview was never given a position, so 10, 20, 320, 240 can only come from the shared
    // rectangle. The first preview still holds its own window meanwhile.
    ASSERT_EQ(b.LoadVideoWindow(second.graph.get(), host.hwnd()), TVAPI_OK);
    EXPECT_EQ(second.position(), (Rect{10, 20, 320, 240}));
    Rect got{};
    EXPECT_EQ(b.GetWindowPosition(&got[0], &got[1], &got[2], &got[3]), TVAPI_OK);
    EXPECT_EQ(got, (Rect{10, 20, 320, 240}));

    // Positions are signed: the main program puts the picture two lines above its area.
    ASSERT_EQ(b.SetWindowPosition(0, -2, 720, 484), TVAPI_OK);
    RendererGraph third;
    CPreview c;
    ASSERT_EQ(c.LoadVideoWindow(third.graph.get(), host.hwnd()), TVAPI_OK);
    // The negative top must come through both the save and the next load unchanged, neither
    // clamped to 0 nor taken for a missing rectangle.
    EXPECT_EQ(third.position(), (Rect{0, -2, 720, 484}));

    // Setting the saved rectangle alone moves no window.
    EXPECT_EQ(CPreview::SetSavedWindowPosition(5, 6, 7, 8), TVAPI_OK);
    // The static setter only changes where the next load will place a window; the window that is
    // already open stays where it was.
    EXPECT_EQ(third.position(), (Rect{0, -2, 720, 484}));
    EXPECT_EQ(CPreview::GetSavedWindowPosition(&saved[0], &saved[1], &saved[2], &saved[3]), TVAPI_OK);
    EXPECT_EQ(saved, (Rect{5, 6, 7, 8}));
    EXPECT_EQ(CPreview::GetSavedWindowPosition(nullptr, &saved[1], &saved[2], &saved[3]),
              TVAPI_ERR_NULL_POINTER);
}

TEST_F(CPreviewWindow, ReleaseHidesTheWindowAndGivesItBack) {
    RendererGraph g;
    CPreview preview;
    ASSERT_EQ(preview.LoadVideoWindow(g.graph.get(), host.hwnd()), TVAPI_OK);
    ASSERT_EQ(preview.ReleaseVideoWindow(), TVAPI_OK);
    // Both handles start as the host's, so the null values expected below must have been written
    // by the getters.
    platform::HWND owner = host.hwnd(), drain = host.hwnd();
    int32_t visible = -5, autoShow = -5;
    ASSERT_EQ(g.window->get_Owner(&owner), media::S_OK);
    ASSERT_EQ(g.window->get_MessageDrain(&drain), media::S_OK);
    ASSERT_EQ(g.window->get_Visible(&visible), media::S_OK);
    ASSERT_EQ(g.window->get_AutoShow(&autoShow), media::S_OK);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(drain, nullptr);
    EXPECT_EQ(visible, media::OAFALSE);
    EXPECT_EQ(autoShow, media::OATRUE);
    // The empty pointer is what marks a preview as having no window. A second release therefore
    // answers like a preview that never loaded one.
    EXPECT_FALSE(preview.pVideoWindow);
    EXPECT_EQ(preview.ReleaseVideoWindow(), TVAPI_ERR_UNAVAILABLE);
    // And it can be loaded again.
    EXPECT_EQ(preview.LoadVideoWindow(g.graph.get(), host.hwnd()), TVAPI_OK);
}

TEST_F(CPreviewWindow, VisibilityAndOwner) {
    RendererGraph g;
    CPreview preview;
    ASSERT_EQ(preview.LoadVideoWindow(g.graph.get(), host.hwnd()), TVAPI_OK);
    // 7 is neither answer. The window itself reports OATRUE, which is -1, so the 1 expected here
    // shows that IsVisible converts the value.
    BOOL visible = 7;
    EXPECT_EQ(preview.IsVisible(&visible), TVAPI_OK);
    EXPECT_EQ(visible, 1);
    // 1 shows, every other value hides.
    for (BOOL value : {0, 2, -1}) {
        // Shown again in each round; otherwise 2 and -1 would find the window already hidden by 0
        // and prove nothing. -1 equals OATRUE, so a SetVisible that passed its argument straight
        // on would show the window.
        ASSERT_EQ(preview.SetVisible(1), TVAPI_OK);
        ASSERT_EQ(preview.SetVisible(value), TVAPI_OK);
        EXPECT_EQ(preview.IsVisible(&visible), TVAPI_OK);
        EXPECT_EQ(visible, 0) << value;
    }
    EXPECT_EQ(preview.IsVisible(nullptr), TVAPI_ERR_INVALID_HANDLE);

    platform::RecordingWindow other;
    ASSERT_EQ(preview.SetOwnerWindow(other.hwnd()), TVAPI_OK);
    platform::HWND owner = nullptr, drain = nullptr;
    g.window->get_Owner(&owner);
    g.window->get_MessageDrain(&drain);
    EXPECT_EQ(owner, other.hwnd());
    EXPECT_EQ(drain, other.hwnd()) << "the owner also takes the window's messages";
    // The code for a null pointer depends on the method: IsVisible gives the invalid handle code
    // above, this one the failed initialisation code.
    EXPECT_EQ(preview.GetOwnerWindow(nullptr), TVAPI_ERR_INIT_FAILED);
    uint32_t colour = 0;
    // Only the return codes are checked. Both colour calls also answer TVAPI_OK on a window that
    // refuses them, as the table in the last test expects, so success says nothing about the
    // colour.
    EXPECT_EQ(preview.GetBorderColor(&colour), TVAPI_OK);
    EXPECT_EQ(preview.SetBorderColor(0x123456), TVAPI_OK);
}

// One preview goes through all the refusals. Each must leave it without a window, or the next load
// would stop at the invalid state code before it reached its own check.
TEST_F(CPreviewWindow, LoadRefusals) {
    RendererGraph g;
    CPreview preview;
    EXPECT_EQ(preview.LoadVideoWindow(nullptr, host.hwnd()), TVAPI_ERR_NO_GRAPH);
    EXPECT_EQ(preview.LoadVideoWindow(g.graph.get(), nullptr), TVAPI_ERR_INVALID_PARAM);

    std::unique_ptr<media::Graph> empty;
    ASSERT_EQ(media::Graph::Create(&empty), media::S_OK);
    EXPECT_EQ(preview.LoadVideoWindow(empty.get(), host.hwnd()), TVAPI_ERR_INVALID_HANDLE)
        << "no video window";

    std::unique_ptr<media::Graph> refusing;
    ASSERT_EQ(media::Graph::Create(&refusing), media::S_OK);
    // This filter offers a video window but refuses its calls, so the load gets past the search
    // that fails on the empty graph and stops at setting the owner.
    testsupport::AddRefusingFilter(*refusing, "Refusing");
    EXPECT_EQ(preview.LoadVideoWindow(refusing.get(), host.hwnd()), TVAPI_ERR_INVALID_PARAM)
        << "owner refused";
    EXPECT_FALSE(preview.pVideoWindow) << "a refused owner gives the window back";
    EXPECT_EQ(preview.LoadVideoWindow(g.graph.get(), host.hwnd()), TVAPI_OK);
}

// Each method without a window, and with a window that refuses every call.
TEST_F(CPreviewWindow, EveryMethodWithoutAWindowAndWithARefusingOne) {
    std::unique_ptr<media::Graph> graph;
    ASSERT_EQ(media::Graph::Create(&graph), media::S_OK);
    auto refusing = testsupport::AddRefusingFilter(*graph, "Refusing");
    media::InterfacePtr<media::IVideoWindow> refusingWindow;
    // The refusing interface is fetched here and put into previews by hand, because
    // LoadVideoWindow would refuse it and leave no window to test.
    ASSERT_EQ(media::QueryInterface(G_OBJECT(refusing->Element()), &refusingWindow), media::S_OK);

    BOOL b = 0;
    int32_t x, y, w, h;
    HWND owner = nullptr;
    uint32_t colour = 0;
    struct Case {
        const char* method;
        std::function<uint32_t(CPreview&)> call;
        // The code expected when the window refuses the call. The code without a window is the
        // same for every method, so it has no column. Release and the two border colour calls
        // expect TVAPI_OK: they don't pass the refusal on.
        uint32_t refused;
    } cases[] = {
        {"ReleaseVideoWindow", [](CPreview& p) { return p.ReleaseVideoWindow(); }, TVAPI_OK},
        {"IsVisible", [&](CPreview& p) { return p.IsVisible(&b); }, TVAPI_ERR_INVALID_HANDLE},
        {"SetVisible", [](CPreview& p) { return p.SetVisible(1); }, TVAPI_ERR_INVALID_HANDLE},
        {"GetWindowPosition", [&](CPreview& p) { return p.GetWindowPosition(&x, &y, &w, &h); },
         TVAPI_ERR_INVALID_HANDLE},
        {"SetWindowPosition", [](CPreview& p) { return p.SetWindowPosition(1, 2, 3, 4); },
         TVAPI_ERR_INVALID_HANDLE},
        {"GetOwnerWindow", [&](CPreview& p) { return p.GetOwnerWindow(&owner); }, TVAPI_ERR_GET},
        {"SetOwnerWindow", [&](CPreview& p) { return p.SetOwnerWindow(host.hwnd()); }, TVAPI_ERR_SET},
        {"GetBorderColor", [&](CPreview& p) { return p.GetBorderColor(&colour); }, TVAPI_OK},
        {"SetBorderColor", [](CPreview& p) { return p.SetBorderColor(0); }, TVAPI_OK},
    };
    // Each case gets two new previews, so a call that changes its preview, such as a release,
    // can't affect the next case.
    for (const auto& c : cases) {
        CPreview none;
        EXPECT_EQ(c.call(none), TVAPI_ERR_UNAVAILABLE) << c.method << " without a window";
        CPreview refused;
        refused.pVideoWindow = refusingWindow;
        EXPECT_EQ(c.call(refused), c.refused) << c.method << " on a refusing window";
    }
    // The rectangle is saved before the window is asked to move.
    CPreview refused;
    refused.pVideoWindow = refusingWindow;
    // The table's SetWindowPosition call used 1, 2, 3, 4, so the new numbers prove that this call
    // did the saving. A move that fails thus still changes where the next window opens.
    EXPECT_EQ(refused.SetWindowPosition(11, 12, 13, 14), TVAPI_ERR_INVALID_HANDLE);
    EXPECT_EQ(CPreview::GetSavedWindowPosition(&x, &y, &w, &h), TVAPI_OK);
    EXPECT_EQ((Rect{x, y, w, h}), (Rect{11, 12, 13, 14}));
}

}  // namespace
