// The capture graphs' threads: a slow preview never slows the capture branch, and init, start and
// close cycles leave no thread behind. Built with BRISKLET_SOAK, the program runs only the cycles, a
// hundred per layout (too long for the sanitizer builds).

#include <thread>

#include "CaptureRig.h"
#include "ThreadCount.h"

namespace brisklettest {
namespace {

using namespace std::chrono_literals;

#ifdef BRISKLET_SOAK
using CaptureSoak = CaptureTest;
#define CaptureThreads CaptureSoak
#else
using CaptureThreads = CaptureTest;
#endif

#ifndef BRISKLET_SOAK
constexpr int kCyclesPerLayout = 5;

TEST_F(CaptureThreads, ASlowRendererDoesNotSlowTheCaptureBranch) {
    for (_CAPTURE_MODE layout : {CAPTURE_MODE_640X480, CAPTURE_MODE_720X480}) {
        SCOPED_TRACE(testing::Message() << "layout " << layout);
        ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), layout, 0), TVAPI_OK);
        PadWatch slowRenderer(capture().m_Preview.pVideoRenderer, false, 100ms);
        PadWatch captureBranch(capture().m_pNullRenderer, false);
        ASSERT_EQ(StartPreview(&handle), TVAPI_OK);
        ASSERT_TRUE(testsupport::pollFor([&] { return captureBranch.Count() >= 10; }));
        std::this_thread::sleep_for(4s);
        ASSERT_EQ(StopPreview(&handle), TVAPI_OK);
        // The rate over the whole run from the tenth frame on.
        const auto seen = captureBranch.Frames();
        ASSERT_GT(seen.size(), 20u);
        const double seconds = std::chrono::duration<double>(seen.back().at - seen[9].at).count();
        const double rate = static_cast<double>(seen.size() - 10) / seconds;
        EXPECT_GE(rate, 29.0) << seen.size() << " frames";
        EXPECT_LE(slowRenderer.Count(), static_cast<size_t>(seconds * 10 + 15))
            << "the renderer was not slow";
        ASSERT_EQ(CloseTVCapture(&handle), TVAPI_OK);
    }
}

#else
constexpr int kCyclesPerLayout = 100;
#endif

TEST_F(CaptureThreads, InitStartCloseCyclesLeaveNoThreadBehind) {
    // GStreamer's lasting threads (the system clock, the pools) start with the first graph.
    ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_640X480, 0), TVAPI_OK);
    ASSERT_EQ(StartPreview(&handle), TVAPI_OK);
    ASSERT_TRUE(testsupport::pollFor([&] { return frames() >= 2; }));
    ASSERT_EQ(CloseTVCapture(&handle), TVAPI_OK);
    const int start = testsupport::IdleThreadCount();
    const int cycles = kCyclesPerLayout;
    for (_CAPTURE_MODE layout : kLayouts)
        for (int i = 0; i < cycles; ++i) {
            ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), layout, 0), TVAPI_OK)
                << "layout " << layout << " cycle " << i;
            ASSERT_EQ(StartPreview(&handle), TVAPI_OK);
            if (i % 4 == 0) {
                ASSERT_TRUE(testsupport::pollFor([&] { return frames() >= 1; }));
            }
            ASSERT_EQ(CloseTVCapture(&handle), TVAPI_OK);
        }
    EXPECT_LE(testsupport::SettledThreadCount(start), start) << "threads left behind";
}

}  // namespace
}  // namespace brisklettest
