// The capture graph built through the object API (test source, Smart Tee, sample grabber and null
// renderer on "Capture", the headless renderer on "Preview") runs, pauses, stops and is destroyed
// 500 times, half of them while running, and leaves no thread behind.

#include <dirent.h>

#include <atomic>
#include <thread>

#include "GraphFixture.h"
#include "ISampleGrabber.h"

namespace {

using namespace media;
using namespace std::chrono_literals;

int threadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// GLib keeps finished streaming threads for reuse a while; they are let go here.
int settledThreadCount(int target) {
    int n = threadCount();
    for (int i = 0; i < 250 && n > target; ++i) {
        g_thread_pool_stop_unused_threads();
        std::this_thread::sleep_for(20ms);
        n = threadCount();
    }
    return n;
}

class Counter : public ISampleGrabberCB {
  public:
    HRESULT SampleCB(double, const Sample&) override {
        ++samples;
        return S_OK;
    }
    HRESULT BufferCB(double, const uint8_t*, int32_t) override { return S_OK; }
    std::atomic<int> samples{0};
};

// One cycle: build, run, pause, run, then stop and destroy, or destroy while running.
void cycle(bool destroyWhileRunning, Counter* counter) {
    std::unique_ptr<Graph> graph;
    ASSERT_EQ(Graph::Create(&graph), S_OK);
    std::shared_ptr<Filter> capture, tee, grabber, null, renderer;
    ASSERT_EQ(graph->AddDevice(DeviceCategory::VideoCapture, testsupport::kTestVideoCapture, &capture), S_OK);
    ASSERT_EQ(graph->AddFilter(CLSID_SmartTee, &tee), S_OK);
    ASSERT_EQ(graph->AddFilter(CLSID_SampleGrabber, &grabber), S_OK);
    ASSERT_EQ(graph->AddFilter(CLSID_NullRenderer, &null), S_OK);
    ASSERT_EQ(graph->AddFilter(CLSID_VideoRendererDefault, &renderer), S_OK);
    StreamConfig* config = nullptr;
    ASSERT_EQ(graph->FindStreamConfig(*capture, PIN_CATEGORY_CAPTURE, &config), S_OK);
    // 240 frames a second: each state change waits a frame, so the soak takes seconds, not minutes.
    ASSERT_EQ(config->SetFormat(MakeVideoType(MEDIASUBTYPE_YUY2, 320, 240, 41667)), S_OK);
    ASSERT_EQ(graph->Connect(*capture, PinSpec::ByCategory(PIN_CATEGORY_CAPTURE), *tee, PinSpec::Any()),
              S_OK);
    ASSERT_EQ(graph->Connect(*tee, PinSpec::ByName("Capture"), *grabber, PinSpec::Any()), S_OK);
    ASSERT_EQ(graph->Connect(*grabber, PinSpec::Any(), *null, PinSpec::Any()), S_OK);
    ASSERT_EQ(graph->Connect(*tee, PinSpec::ByName("Preview"), *renderer, PinSpec::Any()), S_OK);
    InterfacePtr<ISampleGrabber> sg;
    ASSERT_EQ(QueryInterface(G_OBJECT(grabber->Element()), &sg), S_OK);
    sg->SetCallback(counter, 0);
    ASSERT_EQ(graph->Run(), S_OK);
    ASSERT_EQ(graph->Pause(), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    if (!destroyWhileRunning) {
        ASSERT_EQ(graph->Stop(), S_OK);
    }
    graph.reset();  // destroys a running graph in half of the cycles
    sg->SetCallback(nullptr, 0);
}

TEST(Soak, FiveHundredCyclesLeaveNoThreadBehind) {
    testsupport::RegisterTestDevices();
    Counter counter;
    cycle(false, &counter);  // GStreamer's lasting threads (the system clock) start here
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const int start = settledThreadCount(0);
    for (int i = 0; i < 500; ++i) {
        cycle(i % 2 == 1, &counter);
        ASSERT_FALSE(testing::Test::HasFatalFailure()) << "cycle " << i;
    }
    EXPECT_EQ(settledThreadCount(start), start);
    EXPECT_GT(counter.samples.load(), 500);
}

}  // namespace
