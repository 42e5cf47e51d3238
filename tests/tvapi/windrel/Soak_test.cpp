// Cycles of open, play, seek and close on one handle: every cycle's pictures come, and the
// player's threads all end with it (run under the sanitizers too).

#include <gtest/gtest.h>

#include "MediaSeeking.h"
#include "PlayerFixture.h"
#include "ThreadCount.h"
#include "support/Waits.h"

namespace windreltest {
std::string* PlayerTest::file_ = nullptr;

namespace {

using SoakTest = PlayerTest;

TEST_F(SoakTest, OpenPlaySeekCloseCyclesLeaveNoThreads) {
    constexpr int kCycles = 100;
    // One cycle first: GStreamer's own threads and pools that live for the process start there.
    auto cycle = [&](int n) {
        ASSERT_EQ(open(*file_), TVAPI_OK) << "cycle " << n;
        ASSERT_EQ(StartFilePlay(&handle), TVAPI_OK) << "cycle " << n;
        ASSERT_TRUE(testsupport::pollFor([&] { return frames() > 0; }, 10s)) << "cycle " << n;
        const int64_t before = frames();
        ASSERT_EQ(SetPlayingPosition_FP(&handle, 50000000, media::AM_SEEKING_AbsolutePositioning), TVAPI_OK);
        ASSERT_TRUE(testsupport::pollFor([&] { return frames() > before; }, 10s)) << "cycle " << n;
        // Closed from each state.
        if (n % 2) {
            EXPECT_EQ(PauseFilePlay(&handle), TVAPI_OK);
        }
        if (n % 3 == 0) {
            EXPECT_EQ(StopFilePlay(&handle), TVAPI_OK);
        }
        ASSERT_EQ(CloseFilePlay(&handle), TVAPI_OK) << "cycle " << n;
        ASSERT_EQ(handle.nMode, TVAPI_MODE_IDLE);
    };
    cycle(0);
    const int threads = testsupport::SettledThreadCount(0);
    for (int n = 1; n <= kCycles && !HasFatalFailure(); ++n)
        cycle(n);
    EXPECT_EQ(testsupport::SettledThreadCount(threads), threads);
}

}  // namespace
}  // namespace windreltest
