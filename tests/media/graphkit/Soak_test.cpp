// The capture side built through the graph base (test capture device at a fast frame rate through
// the capture graph builder, Smart Tee, null renderer on "Capture", headless renderer on
// "Preview") is built, run, paused, run again and destroyed 500 times, half of them while running,
// and leaves no thread behind. Eight graphs at a time: a stop waits out the renderers' latency, so
// one after the other would take tens of seconds.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "CDSAPIBase.h"
#include "CaptureGraphBuilder.h"
#include "ClassTable.h"
#include "TestDevices.h"
#include "ThreadCount.h"
#include "TvapiResults.h"

namespace {

using namespace tvapi;
using namespace graphkit;

void cycle(bool destroyWhileRunning) {
    uint32_t status = 0xFFFF;
    auto base = std::make_unique<CDSAPIBase>(&status);
    ASSERT_EQ(status, TVAPI_OK);
    FilterPtr capture, tee, null, renderer;
    ASSERT_EQ(base->LoadProxyFilter(&capture, PROXY_VIDEO_CAPTURE, "test video"), TVAPI_OK);
    ASSERT_EQ(base->LoadFilter(media::CLSID_SmartTee, &tee), TVAPI_OK);
    ASSERT_EQ(base->LoadFilter(media::CLSID_NullRenderer, &null), TVAPI_OK);
    ASSERT_EQ(base->LoadFilter(media::CLSID_VideoRendererDefault, &renderer), TVAPI_OK);
    // 240 frames a second: each state change waits a frame, so the soak takes seconds.
    media::StreamConfig* config = nullptr;
    ASSERT_EQ(
        CaptureGraphBuilder(*base->GetGraph())
            .FindStreamConfig(&media::PIN_CATEGORY_CAPTURE, &media::MEDIATYPE_Video, capture.get(), &config),
        media::S_OK);
    ASSERT_EQ(config->SetFormat(media::MakeVideoType(media::MEDIASUBTYPE_YUY2, 320, 240, 41667)),
              media::S_OK);
    ASSERT_EQ(base->ConnectFilters(capture, &media::PIN_CATEGORY_CAPTURE, PIN_SPEC_CATEGORY, tee, nullptr,
                                   PIN_SPEC_MEDIA_TYPE),
              TVAPI_OK);
    ASSERT_EQ(base->ConnectFilters(tee, "Capture", PIN_SPEC_NAME, null, nullptr, PIN_SPEC_MEDIA_TYPE),
              TVAPI_OK);
    ASSERT_EQ(base->ConnectFilters(tee, "Preview", PIN_SPEC_NAME, renderer, nullptr, PIN_SPEC_MEDIA_TYPE),
              TVAPI_OK);
    ASSERT_EQ(base->StartPlay(), TVAPI_OK);
    ASSERT_EQ(base->PausePlay(), TVAPI_OK);
    ASSERT_EQ(base->StartPlay(), TVAPI_OK);
    if (!destroyWhileRunning) {
        ASSERT_EQ(base->StopPlay(), TVAPI_OK);
    }
    base.reset();
}

TEST(GraphkitSoak, FiveHundredCyclesLeaveNoThreadBehind) {
    testsupport::RegisterTestDevices();
    cycle(false);  // GStreamer's lasting threads (the system clock) start here
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const int start = testsupport::IdleThreadCount();
    constexpr int kWorkers = 8;
    constexpr int kCycles = 500;
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&] {
            for (int i = next++; i < kCycles && !failed; i = next++) {
                cycle(i % 2 == 1);
                if (testing::Test::HasFatalFailure()) {
                    failed = true;
                    ADD_FAILURE() << "cycle " << i;
                }
            }
        });
    for (auto& t : workers)
        t.join();
    ASSERT_FALSE(failed);
    EXPECT_GE(next.load(), kCycles);
    EXPECT_LE(testsupport::SettledThreadCount(start), start) << "threads left behind";
}

}  // namespace
