// The capture-side graph runs: samples reach the grabber's callback on "Capture" and frames the
// renderer on "Preview".

#include "CaptureGraph.h"
#include "GraphFixture.h"
#include "IVideoRendererProbe.h"
#include "SampleCounter.h"

namespace {

using namespace media;
using namespace std::chrono_literals;
using testsupport::GraphTest;

// Runs the graph until samples have arrived, stops it, and only then detaches the counter and
// checks both branches of the tee.
TEST_F(GraphTest, CaptureThroughSmartTeeReachesGrabberAndRenderer) {
    testsupport::CaptureGraph g;
    // A failed ASSERT in the helper returns from the helper alone; this macro ends the test as
    // well, before the null pointers left in g are used.
    ASSERT_NO_FATAL_FAILURE(testsupport::BuildCaptureGraph(*graph, nullptr, &g));
    testsupport::SampleCounter counter;
    ASSERT_EQ(g.grabberInterface->SetCallback(&counter, 0), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    counter.WaitForSamples(5, 2s);
    ASSERT_EQ(graph->Stop(), S_OK);
    ASSERT_EQ(g.grabberInterface->SetCallback(nullptr, 0), S_OK);
    EXPECT_GE(counter.samples.load(), 5);
    EXPECT_EQ(counter.lastLength.load(), 720 * 480 * 2);

    InterfacePtr<IVideoRendererProbe> probe;
    ASSERT_EQ(graph->QueryInterface(&probe), S_OK);
    int64_t frames = 0;
    probe->GetFrameCount(&frames);
    EXPECT_GE(frames, 1);
}

}  // namespace
