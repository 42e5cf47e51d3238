// The video window with a display: under Xvfb, an X window made by the test (the owner's native
// window) receives the picture through the real video sink at the video window's rectangle, and a
// screenshot of it shows the pattern; without a display the renderer stays headless and the same
// graph renders every frame to its counter.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "IVideoWindow.h"
#include "PlayerGraph.h"
#include "VirtualScreen.h"
#include "media/ProgramStreams.h"
#include "messages/Window.h"
#include "platform/RecordingWindow.h"

namespace {

using namespace media;
using namespace std::chrono_literals;

struct Rgb {
    double r, g, b;
};

// BT.601 studio range, as a converter for standard-definition video has it.
Rgb fromYuv(double y, double u, double v) {
    y -= 16, u -= 128, v -= 128;
    auto clamp = [](double x) { return std::clamp(x, 0.0, 255.0); };
    return {clamp(1.164 * y + 1.596 * v), clamp(1.164 * y - 0.392 * u - 0.813 * v),
            clamp(1.164 * y + 2.017 * u)};
}

// The mean colour of a patch of a 720x480 YUY2 frame.
Rgb framePatch(const std::vector<uint8_t>& f, int x0, int y0, int size) {
    Rgb sum{0, 0, 0};
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x) {
            const uint8_t* p = &f[(static_cast<size_t>(y) * 720 + (x & ~1)) * 2];
            const Rgb c = fromYuv(p[(x & 1) * 2], p[1], p[3]);
            sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        }
    const double n = size * size;
    return {sum.r / n, sum.g / n, sum.b / n};
}

Rgb screenPatch(const std::vector<uint32_t>& shot, int width, int x0, int y0, int size) {
    Rgb sum{0, 0, 0};
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x) {
            const uint32_t p = shot[static_cast<size_t>(y) * width + x];
            sum = {sum.r + double((p >> 16) & 255), sum.g + double((p >> 8) & 255), sum.b + double(p & 255)};
        }
    const double n = size * size;
    return {sum.r / n, sum.g / n, sum.b / n};
}

class VideoWindowTest : public testing::Test {
  protected:
    void build() {
        ASSERT_EQ(player.Build(testsupport::ProgramStream(10)), S_OK);
        ASSERT_EQ(player.graph->QueryInterface(&window), S_OK);
        // As the players load their video window: owner, child style, position, drain, shown.
        ASSERT_EQ(window->put_Owner(host.hwnd()), S_OK);
        ASSERT_EQ(window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN), S_OK);
        ASSERT_EQ(window->SetWindowPosition(40, 30, 360, 240), S_OK);
        ASSERT_EQ(window->put_MessageDrain(host.hwnd()), S_OK);
        ASSERT_EQ(window->put_AutoShow(OAFALSE), S_OK);
        ASSERT_EQ(window->put_Visible(OATRUE), S_OK);
    }
    platform::RecordingWindow host;
    testsupport::PlayerGraph player;
    InterfacePtr<IVideoWindow> window;
};

TEST_F(VideoWindowTest, TheOwnersXWindowShowsThePictureAtTheWindowRectangle) {
    testsupport::VirtualScreen x;
    ASSERT_TRUE(x.ok()) << "Xvfb did not start (package xvfb; tools/test-all installs it)";
    ASSERT_EQ(setenv("DISPLAY", x.name().c_str(), 1), 0);
    const uint64_t xwindow = x.CreateWindow(480, 320);
    ASSERT_TRUE(platform::setNativeWindowId(host.hwnd(), xwindow));
    build();
    ASSERT_EQ(player.graph->Run(), S_OK);
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(player.graph->Pause(), S_OK);  // the last picture stays on the screen
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(player.Frames(), 30) << "the renderer's record goes on beside the display";

    InterfacePtr<IVideoRendererProbe> probe;
    ASSERT_EQ(QueryInterface(G_OBJECT(player.videoRenderer->Element()), &probe), S_OK);
    std::vector<uint8_t> last;
    ASSERT_EQ(probe->GetLastFrame(&last, nullptr), S_OK);
    const auto shot = x.Capture(xwindow, 480, 320);
    ASSERT_EQ(shot.size(), 480u * 320);
    // Bars across a top row (the bouncing square is lower by then), compared at their middles, at the
    // rectangle's scale: the paused picture may be a frame or two from the last one rendered, and
    // the bars move 4 pixels a frame.
    const int sy = 20;
    std::vector<std::pair<int, int>> bars;  // runs of one luma value along the row
    for (int x = 0, start = 0; x <= 720; ++x)
        if (x == 720 || std::abs(int(last[(sy * 720 + x) * 2]) - int(last[(sy * 720 + start) * 2])) > 8) {
            if (x - start >= 40) bars.push_back({start, x});
            start = x;
        }
    int checked = 0;
    for (auto [from, to] : bars) {
        const int sx = (from + to) / 2 - 4;
        const Rgb want = framePatch(last, sx, sy, 8);
        const Rgb got = screenPatch(shot, 480, 40 + sx * 360 / 720, 30 + sy * 240 / 480, 4);
        ++checked;
        EXPECT_NEAR(got.r, want.r, 40) << "bar at " << sx;
        EXPECT_NEAR(got.g, want.g, 40) << "bar at " << sx;
        EXPECT_NEAR(got.b, want.b, 40) << "bar at " << sx;
    }
    EXPECT_GE(checked, 6) << "bars seen";
    const Rgb outside = screenPatch(shot, 480, 10, 10, 8);
    EXPECT_LT(outside.r + outside.g + outside.b, 30) << "nothing is drawn outside the rectangle";
    EXPECT_EQ(player.graph->Stop(), S_OK);
    x.DestroyWindow(xwindow);
}

TEST_F(VideoWindowTest, WithoutADisplayTheRendererStaysHeadless) {
    unsetenv("DISPLAY");
    ASSERT_TRUE(platform::setNativeWindowId(host.hwnd(), 0x4400001));
    build();
    ASSERT_EQ(player.graph->Run(), S_OK);
    std::this_thread::sleep_for(1500ms);
    EXPECT_GT(player.Frames(), 30);
    int32_t left, top, width, height, visible;
    ASSERT_EQ(window->GetWindowPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ((std::array{left, top, width, height}), (std::array{40, 30, 360, 240}));
    ASSERT_EQ(window->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, OATRUE);
    EXPECT_EQ(player.graph->Stop(), S_OK);
}

}  // namespace
