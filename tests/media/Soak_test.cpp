// The capture graph built through the object API (test source, Smart Tee, sample grabber and null
// renderer on "Capture", the headless renderer on "Preview") runs, pauses, stops and is destroyed
// 500 times, half of them while running, and leaves no thread behind.

#include <atomic>
#include <thread>

#include "CaptureGraph.h"
#include "SampleCounter.h"
#include "ThreadCount.h"

namespace {

using namespace media;
using namespace std::chrono_literals;

// One cycle: build, run, pause, run, then stop and destroy, or destroy while running.
void cycle(bool destroyWhileRunning, testsupport::SampleCounter* counter) {
    std::unique_ptr<Graph> graph;
    ASSERT_EQ(Graph::Create(&graph), S_OK);
    // 240 frames a second: each state change waits a frame, so the soak takes seconds, not minutes.
    const MediaType format = MakeVideoType(MEDIASUBTYPE_YUY2, 320, 240, 41667);
    testsupport::CaptureGraph g;
    ASSERT_NO_FATAL_FAILURE(testsupport::BuildCaptureGraph(*graph, &format, &g));
    g.grabberInterface->SetCallback(counter, 0);
    ASSERT_EQ(graph->Run(), S_OK);
    ASSERT_EQ(graph->Pause(), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    if (!destroyWhileRunning) {
        ASSERT_EQ(graph->Stop(), S_OK);
    }
    graph.reset();  // destroys a running graph in half of the cycles
    g.grabberInterface->SetCallback(nullptr, 0);
}

TEST(Soak, FiveHundredCyclesLeaveNoThreadBehind) {
    testsupport::RegisterTestDevices();
    testsupport::SampleCounter counter;
    cycle(false, &counter);  // GStreamer's lasting threads (the system clock) start here
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const int start = testsupport::IdleThreadCount();
    for (int i = 0; i < 500; ++i) {
        cycle(i % 2 == 1, &counter);
        ASSERT_FALSE(testing::Test::HasFatalFailure()) << "cycle " << i;
    }
    EXPECT_LE(testsupport::SettledThreadCount(start), start) << "threads left behind";
    EXPECT_GT(counter.samples.load(), 500);
}

}  // namespace
