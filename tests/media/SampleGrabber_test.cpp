// The sample grabber element in a graph: the type set narrows the connection, one-shot ends the
// stream.

#include <atomic>
#include <thread>

#include "GraphEvents.h"
#include "GraphFixture.h"
#include "ISampleGrabber.h"
#include "SampleCounter.h"

namespace {

using namespace media;
using namespace std::chrono_literals;

using testsupport::GraphTest;
using Recorder = testsupport::SampleCounter;

// Puts the grabber between the test capture device and a null renderer and runs the graph. A media
// type or the one-shot flag is set through ISampleGrabber before connecting, and a recorder then
// counts what the streaming thread delivers. Both tests stop the graph and detach the recorder
// before it goes out of scope, since the grabber holds a plain pointer to it.
TEST_F(GraphTest, TheTypeSetNarrowsTheConnection) {
    auto capture = device(DeviceCategory::VideoCapture, testsupport::kTestVideoCapture);
    auto grabber = add(CLSID_SampleGrabber);
    auto null = add(CLSID_NullRenderer);
    InterfacePtr<ISampleGrabber> sg;
    ASSERT_EQ(QueryInterface(G_OBJECT(grabber->Element()), &sg), S_OK);
    // A partial type: the format block stays empty, so size and frame rate are left to the capture
    // device.
    MediaType rgb;
    rgb.majortype = MEDIATYPE_Video;
    rgb.subtype = MEDIASUBTYPE_RGB24;
    rgb.formattype = FORMAT_VideoInfo;
    ASSERT_EQ(sg->SetMediaType(&rgb), S_OK);
    ASSERT_EQ(graph->Connect(*capture, PinChoice::Any(), *grabber, PinChoice::Any()), S_OK);
    ASSERT_EQ(graph->Connect(*grabber, PinChoice::Any(), *null, PinChoice::Any()), S_OK);
    Recorder r;
    sg->SetCallback(&r, 0);
    ASSERT_EQ(graph->Run(), S_OK);
    // Gives up after 100 * 10 ms, about a second, so a graph that delivers nothing fails the
    // checks below instead of hanging.
    for (int i = 0; i < 100 && r.samples == 0; ++i)
        std::this_thread::sleep_for(10ms);
    MediaType connected;
    EXPECT_EQ(sg->GetConnectedMediaType(&connected), S_OK);
    EXPECT_EQ(graph->Stop(), S_OK);
    sg->SetCallback(nullptr, 0);
    EXPECT_EQ(connected.subtype, MEDIASUBTYPE_RGB24);
    // RGB24 has three bytes a pixel: 720 * 3 * 480 = 1,036,800 bytes.
    EXPECT_EQ(r.lastLength, 720 * 3 * 480);
}

TEST_F(GraphTest, AOneShotGrabberEndsTheStreamAfterOneSample) {
    auto capture = device(DeviceCategory::VideoCapture, testsupport::kTestVideoCapture);
    auto grabber = add(CLSID_SampleGrabber);
    auto null = add(CLSID_NullRenderer);
    InterfacePtr<ISampleGrabber> sg;
    ASSERT_EQ(QueryInterface(G_OBJECT(grabber->Element()), &sg), S_OK);
    sg->SetOneShot(TRUE);
    Recorder r;
    sg->SetCallback(&r, 0);
    ASSERT_EQ(graph->Connect(*capture, PinChoice::Any(), *grabber, PinChoice::Any()), S_OK);
    ASSERT_EQ(graph->Connect(*grabber, PinChoice::Any(), *null, PinChoice::Any()), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    GraphEvent e;
    // A capture source does not end by itself, so the completion event has to come from the
    // grabber's one shot.
    ASSERT_TRUE(graph->GetEvent(&e, 3s));
    EXPECT_EQ(e.code, EC_COMPLETE);
    EXPECT_EQ(graph->Stop(), S_OK);
    sg->SetCallback(nullptr, 0);
    EXPECT_EQ(r.samples, 1);
}

}  // namespace
