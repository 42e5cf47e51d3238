// The sample grabber's logic without GStreamer: callbacks, one-shot, buffering, and a detach that
// waits for the callback running on the streaming thread.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "SampleGrabber.h"
#include "support/media/SampleCounter.h"

namespace {

using namespace media;
using namespace std::chrono_literals;
using media::elements::SampleGrabber;
using Recorder = testsupport::SampleCounter;

// Feeds samples straight into the grabber and looks at the verdicts, the recorded callbacks and
// the buffered copy. The helper's sample only points at the caller's vector, which must outlive
// the call it is passed to. One test calls from a second thread to check the locking between
// delivery and detach.
Sample sampleOf(const std::vector<uint8_t>& bytes, REFERENCE_TIME start) {
    Sample s;
    s.data = bytes.data();
    s.length = static_cast<int32_t>(bytes.size());
    s.hasTime = true;
    s.start = start;
    return s;
}

TEST(SampleGrabberCore, CallsTheChosenCallbackWithBufferAndLength) {
    SampleGrabber g;
    Recorder r;
    std::vector<uint8_t> bytes{7, 8, 9};
    // The second argument picks the callback: 0 the one for samples, 1 the one for buffers. A null
    // pointer detaches both.
    ASSERT_EQ(g.SetCallback(&r, 0), S_OK);
    EXPECT_EQ(g.OnSample(sampleOf(bytes, 20000000)), SampleGrabber::Verdict::Pass);
    EXPECT_EQ(r.samples, 1);
    EXPECT_EQ(r.lastLength, 3);
    // 20,000,000 units of 100 ns are 2.0 seconds, the unit the callback receives.
    EXPECT_DOUBLE_EQ(r.lastTime.load(), 2.0);
    ASSERT_EQ(g.SetCallback(&r, 1), S_OK);
    g.OnSample(sampleOf(bytes, 0));
    EXPECT_EQ(r.buffers, 1);
    EXPECT_EQ(r.firstByte, 7);
    ASSERT_EQ(g.SetCallback(nullptr, 0), S_OK);
    g.OnSample(sampleOf(bytes, 0));
    EXPECT_EQ(r.samples + r.buffers, 2);
}

TEST(SampleGrabberCore, OneShotPassesOneSampleUntilTheNextStream) {
    SampleGrabber g;
    std::vector<uint8_t> bytes{1};
    g.SetOneShot(TRUE);
    EXPECT_EQ(g.OnSample(sampleOf(bytes, 0)), SampleGrabber::Verdict::Pass);
    EXPECT_EQ(g.OnSample(sampleOf(bytes, 0)), SampleGrabber::Verdict::EndOfStream);
    // Restart stands for a new stream and lets one more sample through. That one uses up the shot
    // again, so the Pass after SetOneShot(FALSE) shows that switching it off lifts the block.
    g.Restart();
    EXPECT_EQ(g.OnSample(sampleOf(bytes, 0)), SampleGrabber::Verdict::Pass);
    g.SetOneShot(FALSE);
    EXPECT_EQ(g.OnSample(sampleOf(bytes, 0)), SampleGrabber::Verdict::Pass);
}

TEST(SampleGrabberCore, BufferingKeepsTheLastSample) {
    SampleGrabber g;
    int32_t size = 0;
    EXPECT_EQ(g.GetCurrentBuffer(&size, nullptr), E_INVALIDARG);  // not buffering
    g.SetBufferSamples(TRUE);
    EXPECT_EQ(g.GetCurrentBuffer(&size, nullptr), VFW_E_WRONG_STATE);
    std::vector<uint8_t> a{1, 2, 3, 4}, b{5, 6};
    g.OnSample(sampleOf(a, 0));
    g.OnSample(sampleOf(b, 0));
    // A null buffer asks for the size alone: 2, as the second sample replaced the four bytes of
    // the first.
    ASSERT_EQ(g.GetCurrentBuffer(&size, nullptr), S_OK);
    EXPECT_EQ(size, 2);
    uint8_t out[2] = {};
    // size is also an input, the room in the buffer; 1 byte is too little for 2.
    size = 1;
    EXPECT_EQ(g.GetCurrentBuffer(&size, out), E_OUTOFMEMORY);
    size = 2;
    ASSERT_EQ(g.GetCurrentBuffer(&size, out), S_OK);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(g.GetCurrentBuffer(nullptr, out), E_POINTER);
}

TEST(SampleGrabberCore, DetachingWaitsForTheCallbackThatRuns) {
    SampleGrabber g;
    Recorder r;
    r.delay = 100ms;
    g.SetCallback(&r, 0);
    std::vector<uint8_t> bytes{1};
    std::thread streaming([&] { g.OnSample(sampleOf(bytes, 0)); });
    // Waits until the callback has really begun; a detach before that would have nothing to wait
    // for and prove nothing. The 100 ms delay keeps it running meanwhile.
    while (!r.inside)
        std::this_thread::yield();
    g.SetCallback(nullptr, 0);
    EXPECT_FALSE(r.inside) << "the callback was still running when the detach returned";
    streaming.join();
    EXPECT_EQ(r.samples, 1);
}

}  // namespace
