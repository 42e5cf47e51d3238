// The driver's pacing: every wait makes progress or ends, whatever the two streams ask for.
#include "MediaPacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using encodeDriver::MediaPacer;
using namespace std::chrono_literals;

// Waits in a thread of its own; true when the wait returned within the bound.
bool returns(std::future<void>& wait) {
    return wait.wait_for(5s) == std::future_status::ready;
}

TEST(MediaPacer, AStreamAheadWaitsForTheOtherAndGoesOnWhenItCatchesUp) {
    MediaPacer pacer;
    auto video = std::async(std::launch::async, [&] { pacer.waitTurn(MediaPacer::kVideo, 2.5); });
    EXPECT_EQ(video.wait_for(200ms), std::future_status::timeout);
    pacer.reached(MediaPacer::kAudio, 1.6);
    EXPECT_TRUE(returns(video));
}

TEST(MediaPacer, TwoStreamsWaitingForEachOtherNeverBothWait) {
    // Skipped frames put the video far ahead; the audio asks for more than a lead beyond it.
    MediaPacer pacer;
    pacer.reached(MediaPacer::kVideo, 0.4);
    pacer.reached(MediaPacer::kAudio, 0.3);
    auto video = std::async(std::launch::async, [&] { pacer.waitTurn(MediaPacer::kVideo, 2.7); });
    auto audio = std::async(std::launch::async, [&] { pacer.waitTurn(MediaPacer::kAudio, 3.0); });
    // The one further behind goes on at once.
    EXPECT_TRUE(returns(video));
    pacer.reached(MediaPacer::kVideo, 2.7);
    EXPECT_TRUE(returns(audio));
}

TEST(MediaPacer, AnEndedStreamOrAStopEndsEveryWait) {
    MediaPacer pacer;
    auto video = std::async(std::launch::async, [&] { pacer.waitTurn(MediaPacer::kVideo, 10); });
    EXPECT_EQ(video.wait_for(200ms), std::future_status::timeout);
    pacer.ended(MediaPacer::kAudio);
    EXPECT_TRUE(returns(video));
    auto audio = std::async(std::launch::async, [&] { pacer.waitTurn(MediaPacer::kAudio, 10); });
    EXPECT_EQ(audio.wait_for(200ms), std::future_status::timeout);
    pacer.stop();
    EXPECT_TRUE(returns(audio));
    EXPECT_TRUE(pacer.stopped());
}

}  // namespace
