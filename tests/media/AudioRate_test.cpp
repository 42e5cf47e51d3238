// The audio rate filter resamples the capture device's 44.1 kHz to the rate its interface sets, and
// passes the input rate through while none is set.

#include <atomic>
#include <thread>

#include "GraphFixture.h"
#include "IAudioRateConfig.h"
#include "ISampleGrabber.h"
#include "SampleCounter.h"

namespace {

using namespace media;
using namespace std::chrono_literals;
using testsupport::GraphTest;

// Each run builds one chain, capture device to rate filter to grabber to null renderer, plays it
// for about a second and returns the type the grabber was connected with, the byte count and the
// elapsed time through its out parameters. The rate goes in before the first connection, so the
// format is agreed with it already set. The first test checks both type and byte count and the
// second only the type, while the refusal test needs a lone filter and never runs a graph.
class AudioRateTest : public GraphTest {
  protected:
    // Runs the audio capture device through the rate filter for about a second; the connected type.
    MediaType run(uint32_t rate, int64_t* bytes, std::chrono::milliseconds* ran) {
        auto capture = device(DeviceCategory::AudioCapture, testsupport::kTestAudioCapture);
        auto filter = add(CLSID_AudioRateFilter);
        auto grabber = add(CLSID_SampleGrabber);
        auto null = add(CLSID_NullRenderer);
        InterfacePtr<IAudioRateConfig> config;
        EXPECT_EQ(QueryInterface(G_OBJECT(filter->Element()), &config), S_OK);
        // Zero stands for "leave the filter unset". It cannot be passed on, because
        // SetSampleRate(0) answers E_INVALIDARG.
        if (rate) {
            EXPECT_EQ(config->SetSampleRate(rate), S_OK);
        }
        EXPECT_EQ(
            graph->Connect(*capture, PinChoice::ByCategory(PIN_CATEGORY_CAPTURE), *filter, PinChoice::Any()),
            S_OK);
        EXPECT_EQ(graph->Connect(*filter, PinChoice::Any(), *grabber, PinChoice::Any()), S_OK);
        EXPECT_EQ(graph->Connect(*grabber, PinChoice::Any(), *null, PinChoice::Any()), S_OK);
        InterfacePtr<ISampleGrabber> sg;
        EXPECT_EQ(QueryInterface(G_OBJECT(grabber->Element()), &sg), S_OK);
        testsupport::SampleCounter counter;
        sg->SetCallback(&counter, 0);
        // The clock starts before Run and is read after Stop, so start-up and the draining of
        // captured sound both count as running time.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(graph->Run(), S_OK);
        std::this_thread::sleep_for(1s);
        MediaType connected;
        EXPECT_EQ(sg->GetConnectedMediaType(&connected), S_OK);
        EXPECT_EQ(graph->Stop(), S_OK);
        *ran =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // The grabber was given the address of a local, so it has to let go before this method
        // returns and the counter is destroyed.
        sg->SetCallback(nullptr, 0);
        *bytes = counter.bytes;
        return connected;
    }
};

TEST_F(AudioRateTest, ResamplesToTheRateSet) {
    int64_t bytes = 0;
    std::chrono::milliseconds ran;
    MediaType t = run(48000, &bytes, &ran);
    ASSERT_NE(t.waveFormat(), nullptr);
    EXPECT_EQ(t.waveFormat()->nSamplesPerSec, 48000u);
    EXPECT_EQ(t.waveFormat()->nChannels, 2);
    EXPECT_EQ(t.waveFormat()->wBitsPerSample, 16);
    // About as many 48 kHz frames as the time ran (the stop drains what was captured).
    const double seconds = static_cast<double>(bytes) / 4 / 48000;
    // Two channels of 16 bits make 4 bytes a frame, so 192000 bytes are one second of sound. A run
    // of 1050 ms accepts 0.80 to 1.30 s.
    EXPECT_NEAR(seconds, ran.count() / 1000.0, 0.25);
}

TEST_F(AudioRateTest, WithoutARateTheInputRatePasses) {
    int64_t bytes = 0;
    std::chrono::milliseconds ran;
    MediaType t = run(0, &bytes, &ran);
    ASSERT_NE(t.waveFormat(), nullptr);
    EXPECT_EQ(t.waveFormat()->nSamplesPerSec, 44100u);
}

TEST_F(GraphTest, AnUnusableRateIsRefused) {
    auto filter = add(CLSID_AudioRateFilter);
    InterfacePtr<IAudioRateConfig> config;
    ASSERT_EQ(QueryInterface(G_OBJECT(filter->Element()), &config), S_OK);
    // Zero is what GetSampleRate reports while no rate is set, yet it is refused as a value to
    // set.
    EXPECT_EQ(config->SetSampleRate(0), E_INVALIDARG);
    EXPECT_EQ(config->SetSampleRate(500000), E_INVALIDARG);
    EXPECT_EQ(config->GetSampleRate(nullptr), E_POINTER);
}

}  // namespace
