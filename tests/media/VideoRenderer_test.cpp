// The headless video renderer: frames counted, the last frame kept with its type, and the window
// record of the video-window interface, reached through the graph as the device classes reach it.

#include <cstring>
#include <thread>

#include "GraphFixture.h"
#include "IVideoRendererProbe.h"
#include "IVideoWindow.h"

namespace {

using namespace media;
using namespace std::chrono_literals;
using testsupport::GraphTest;

TEST_F(GraphTest, TheRendererCountsFramesAndKeepsTheLast) {
    auto capture = device(DeviceCategory::VideoCapture, testsupport::kTestVideoCapture);
    auto renderer = add(CLSID_VideoRendererDefault);
    ASSERT_EQ(graph->Connect(*capture, PinChoice::Any(), *renderer, PinChoice::Any()), S_OK);
    InterfacePtr<IVideoRendererProbe> probe;
    ASSERT_EQ(graph->QueryInterface(&probe), S_OK);
    std::vector<uint8_t> frame;
    // Before the first frame there is nothing to hand out, and the call says so with a state
    // error.
    EXPECT_EQ(probe->GetLastFrame(&frame, nullptr), VFW_E_WRONG_STATE);
    ASSERT_EQ(graph->Run(), S_OK);
    int64_t frames = 0;
    // Polls for at most 200 * 10 ms = 2 s and leaves as soon as four frames are counted.
    for (int i = 0; i < 200 && frames < 4; ++i) {
        std::this_thread::sleep_for(10ms);
        probe->GetFrameCount(&frames);
    }
    ASSERT_EQ(graph->Stop(), S_OK);
    // Read again because frames may have been counted between the last poll and the stop; the
    // comparison with the stamped number needs the final count.
    probe->GetFrameCount(&frames);
    EXPECT_GE(frames, 4);
    MediaType type;
    ASSERT_EQ(probe->GetLastFrame(&frame, &type), S_OK);
    // YUY2 takes two bytes a pixel, 691200 in all. A wrong size ends the test here, before the
    // copy below reads eight bytes from the frame.
    ASSERT_EQ(frame.size(), 720u * 480 * 2);
    // With stamps counted from 0, four counted frames make the newest number 3, hence the frames -
    // 1 below.
    uint64_t number = 0;
    std::memcpy(&number, frame.data(), sizeof number);  // the source stamps its frame number first
    // The kept frame is the newest: the last one counted, or one that arrived as the graph stopped
    // (held in pause, never shown, so not counted).
    EXPECT_GE(static_cast<int64_t>(number), frames - 1);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_YUY2);
}

TEST_F(GraphTest, TheWindowRecordKeepsWhatTheHostSets) {
    add(CLSID_VideoRendererDefault);
    InterfacePtr<IVideoWindow> window;
    ASSERT_EQ(graph->QueryInterface(&window), S_OK);
    // An arbitrary handle value is enough: this graph never runs, and the test only compares what
    // it reads back.
    const auto owner = reinterpret_cast<platform::HWND>(0x42);
    EXPECT_EQ(window->put_Owner(owner), S_OK);
    EXPECT_EQ(window->put_MessageDrain(owner), S_OK);
    EXPECT_EQ(window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN), S_OK);
    EXPECT_EQ(window->SetWindowPosition(10, 20, 320, 240), S_OK);
    // A negative width is refused as a whole: the rectangle read back below is still 10, 20, 320,
    // 240, with neither the new position nor the new height taken over.
    EXPECT_EQ(window->SetWindowPosition(0, 0, -1, 240), E_INVALIDARG);
    EXPECT_EQ(window->put_AutoShow(OAFALSE), S_OK);
    EXPECT_EQ(window->put_Visible(OATRUE), S_OK);

    platform::HWND h = nullptr, drain = nullptr;
    // The flags start at the opposite of what is expected, so a getter that wrote nothing would
    // fail the checks.
    int32_t style = 0, x, y, w, hgt, visible = 0, autoShow = 1;
    window->get_Owner(&h);
    window->get_MessageDrain(&drain);
    window->get_WindowStyle(&style);
    window->GetWindowPosition(&x, &y, &w, &hgt);
    window->get_Visible(&visible);
    window->get_AutoShow(&autoShow);
    EXPECT_EQ(h, owner);
    EXPECT_EQ(drain, owner);
    EXPECT_EQ(style, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    EXPECT_EQ((std::vector<int32_t>{x, y, w, hgt}), (std::vector<int32_t>{10, 20, 320, 240}));
    EXPECT_EQ(visible, OATRUE);
    EXPECT_EQ(autoShow, OAFALSE);
    EXPECT_EQ(window->get_Owner(nullptr), E_POINTER);

    InterfacePtr<IVideoWindow> none;
    // A second graph without a renderer has no filter to supply the window interface, so the query
    // through the graph finds none.
    std::unique_ptr<Graph> empty;
    ASSERT_EQ(Graph::Create(&empty), S_OK);
    EXPECT_EQ(empty->QueryInterface(&none), E_NOINTERFACE);
}

// Neither put_AutoShow nor put_Visible is called here, so the test also pins the defaults:
// auto-show on, window hidden.
TEST_F(GraphTest, AutoShowMakesTheWindowVisibleAtTheFirstFrame) {
    auto capture = device(DeviceCategory::VideoCapture, testsupport::kTestVideoCapture);
    auto renderer = add(CLSID_VideoRendererDefault);
    ASSERT_EQ(graph->Connect(*capture, PinChoice::Any(), *renderer, PinChoice::Any()), S_OK);
    InterfacePtr<IVideoWindow> window;
    InterfacePtr<IVideoRendererProbe> probe;
    ASSERT_EQ(graph->QueryInterface(&window), S_OK);
    ASSERT_EQ(graph->QueryInterface(&probe), S_OK);
    // Starts as OATRUE so that the hidden state has to come from the getter.
    int32_t visible = OATRUE;
    window->get_Visible(&visible);
    EXPECT_EQ(visible, OAFALSE);
    ASSERT_EQ(graph->Run(), S_OK);
    int64_t frames = 0;
    for (int i = 0; i < 200 && frames == 0; ++i) {
        std::this_thread::sleep_for(10ms);
        probe->GetFrameCount(&frames);
    }
    ASSERT_EQ(graph->Stop(), S_OK);
    // Read after the stop, which shows that stopping does not hide the window again.
    window->get_Visible(&visible);
    EXPECT_EQ(visible, OATRUE);
}

}  // namespace
