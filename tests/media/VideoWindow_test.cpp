// The video window with a display: under Xvfb, an X window made by the test (the owner's native
// window) receives the picture through the real video sink at the video window's rectangle, and a
// screenshot of it shows the pattern; without a display the renderer stays headless and the same
// graph renders every frame to its counter.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <thread>

#include "IVideoWindow.h"
#include "PlayerGraph.h"
#include "VirtualScreen.h"
#include "support/Waits.h"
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

    const auto shot = x.Capture(xwindow, 480, 320);
    ASSERT_EQ(shot.size(), 480u * 320);
    // Along a top row of the rectangle (the bouncing square is lower by then) the bars of the
    // pattern show in their colours: runs of one colour, each one of the pattern's bars.
    static const double bars[8][3] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                                      {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
    const int wy = 30 + 10;
    std::vector<std::pair<int, int>> runs;
    auto differs = [&](int a, int b) {
        const uint32_t p = shot[wy * 480 + a], q = shot[wy * 480 + b];
        for (int shift : {0, 8, 16})
            if (std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)) > 24) return true;
        return false;
    };
    for (int x0 = 40, start = 40; x0 <= 400; ++x0)
        if (x0 == 400 || differs(x0, start)) {
            if (x0 - start >= 30) runs.push_back({start, x0});
            start = x0;
        }
    std::set<int> seen;
    for (auto [from, to] : runs) {
        const Rgb got = screenPatch(shot, 480, (from + to) / 2 - 2, wy, 4);
        int match = -1;
        for (int i = 0; i < 8; ++i) {
            const Rgb want = fromYuv(bars[i][0] - 10 * 16 / 480.0, bars[i][1], bars[i][2]);
            if (std::abs(got.r - want.r) < 30 && std::abs(got.g - want.g) < 30 &&
                std::abs(got.b - want.b) < 30)
                match = i;
        }
        EXPECT_GE(match, 0) << "the run at " << from << ".." << to << " is a bar of the pattern";
        seen.insert(match);
    }
    EXPECT_GE(seen.size(), 5u) << "bars of the pattern in the window";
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
    // Pictures keep flowing with nowhere to draw them (however slow a loaded machine is).
    EXPECT_TRUE(testsupport::pollFor([&] { return player.Frames() > 30; })) << player.Frames();
    int32_t left, top, width, height, visible;
    ASSERT_EQ(window->GetWindowPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ((std::array{left, top, width, height}), (std::array{40, 30, 360, 240}));
    ASSERT_EQ(window->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, OATRUE);
    EXPECT_EQ(player.graph->Stop(), S_OK);
}

}  // namespace
