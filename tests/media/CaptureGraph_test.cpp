// The capture-side graph the live capture library builds: the test capture device through the
// Smart Tee, the sample grabber and null renderer on "Capture", the headless renderer on "Preview".

#include <atomic>
#include <thread>

#include "GraphFixture.h"
#include "ISampleGrabber.h"
#include "IVideoRendererProbe.h"

namespace {

using namespace media;
using testsupport::GraphTest;

class CountingCallback : public ISampleGrabberCB {
  public:
    HRESULT SampleCB(double, const Sample& s) override {
        lastLength = s.length;
        ++samples;
        return S_OK;
    }
    HRESULT BufferCB(double, const uint8_t*, int32_t) override { return S_OK; }
    std::atomic<int> samples{0};
    std::atomic<int32_t> lastLength{0};
};

TEST_F(GraphTest, CaptureThroughSmartTeeReachesGrabberAndRenderer) {
    auto capture = device(DeviceCategory::VideoCapture, testsupport::kTestVideoCapture);
    auto tee = add(CLSID_SmartTee);
    auto grabber = add(CLSID_SampleGrabber);
    auto null = add(CLSID_NullRenderer);
    auto renderer = add(CLSID_VideoRendererDefault);
    ASSERT_EQ(graph->Connect(*capture, PinSpec::ByCategory(PIN_CATEGORY_CAPTURE), *tee, PinSpec::Any()),
              S_OK);
    ASSERT_EQ(graph->Connect(*tee, PinSpec::ByName("Capture"), *grabber, PinSpec::Any()), S_OK);
    ASSERT_EQ(graph->Connect(*grabber, PinSpec::Any(), *null, PinSpec::Any()), S_OK);
    ASSERT_EQ(graph->Connect(*tee, PinSpec::ByName("Preview"), *renderer, PinSpec::Any()), S_OK);

    InterfacePtr<ISampleGrabber> sg;
    ASSERT_EQ(QueryInterface(G_OBJECT(grabber->Element()), &sg), S_OK);
    CountingCallback cb;
    ASSERT_EQ(sg->SetCallback(&cb, 0), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    for (int i = 0; i < 100 && cb.samples < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(graph->Stop(), S_OK);
    ASSERT_EQ(sg->SetCallback(nullptr, 0), S_OK);
    EXPECT_GE(cb.samples.load(), 5);
    EXPECT_EQ(cb.lastLength.load(), 720 * 480 * 2);

    InterfacePtr<IVideoRendererProbe> probe;
    ASSERT_EQ(graph->QueryInterface(&probe), S_OK);
    int64_t frames = 0;
    probe->GetFrameCount(&frames);
    EXPECT_GE(frames, 1);
}

}  // namespace
