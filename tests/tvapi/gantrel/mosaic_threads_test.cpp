// The channel mosaic's worker thread on the facade for a minute: it switches the input, tunes and
// grabs a picture of each channel while the host's thread reads and sets through other routed
// accessors. The lock serialises them; no call waits longer than one picture wait and a margin.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "RoutedFixture.h"

namespace {

using namespace tvapi;
using namespace routedtest;
using Clock = std::chrono::steady_clock;

constexpr auto kRun = std::chrono::seconds(60);
// One picture wait of 5000 ms and a margin for a loaded machine.
constexpr auto kLongestCall = std::chrono::milliseconds(5500);

// Runs one call and raises the longest time seen so far. The time includes any wait for the handle
// lock, which is what the limit is meant to catch. The maximum is a plain variable, so each thread
// must pass its own.
template <class Fn>
uint32_t Timed(Clock::duration* longest, Fn&& call) {
    const auto start = Clock::now();
    const uint32_t rc = call();
    *longest = std::max(*longest, Clock::now() - start);
    return rc;
}

using MosaicThreads = RoutedTest;

TEST_F(MosaicThreads, TheWorkerTunesAndGrabsWhileTheHostUsesTheFacade) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(enter(TVAPI_MODE_SURF));
    const int32_t channels[] = {1, 3, 4, 6, 8, 10, 12, 62};
    // Only the stop flag is shared while both threads run. The worker alone writes its counters
    // and its longest time, and the test reads them after the join, so they need no atomics.
    std::atomic<bool> stop{false};
    Clock::duration workerLongest{}, hostLongest{};
    int pictures = 0, workerFailures = 0;

    std::thread worker([&] {
        // Room for a picture of 320 x 240 pixels at three bytes each, 230400 bytes.
        std::vector<uint8_t> buffer(320 * 240 * 3);
        for (size_t turn = 0; !stop.load(); ++turn) {
            const int32_t channel = channels[turn % std::size(channels)];
            // Turns 4, 9, 14 and so on use composite. As 5 and 8 share no factor, the composite
            // turns move through all eight channels in 40 turns.
            const auto input = turn % 5 == 4 ? INPUT_SOURCE_COMPOSITE : INPUT_SOURCE_ANTENNA;
            // The three calls form a chain that ends at the first error, so a turn counts as one
            // picture or one failure, never both.
            uint32_t rc = Timed(&workerLongest, [&] { return SetInputMode(handle, input); });
            if (rc == TVAPI_OK)
                rc = Timed(&workerLongest, [&] { return SetChannel(handle, channel, channel); });
            if (rc == TVAPI_OK)
                rc = Timed(&workerLongest, [&] {
                    return GetCurrentPicture(handle, buffer.data(), uint32_t(buffer.size()), 0);
                });
            if (rc == TVAPI_OK)
                ++pictures;
            else
                ++workerFailures;
        }
    });

    int hostCalls = 0, hostFailures = 0;
    const auto end = Clock::now() + kRun;
    for (uint32_t turn = 0; Clock::now() < end; ++turn) {
        int32_t state = -1, mode = -1;
        uint32_t size = 0, channel = 0;
        // The elements of a braced list are evaluated from left to right, so the seven calls run
        // one after another in this order.
        const uint32_t rc[] = {
            Timed(&hostLongest, [&] { return GetState(handle, &state, 0); }),
            Timed(&hostLongest, [&] { return SetChannelVisible(handle, BOOL(turn & 1)); }),
            Timed(&hostLongest, [&] { return SetTitleFontSize(handle, 20 + turn % 8); }),
            Timed(&hostLongest, [&] { return GetTitleFontSize(handle, &size); }),
            Timed(&hostLongest, [&] { return GetChannel(handle, &channel); }),
            Timed(&hostLongest, [&] { return GetCurrentMode(handle, &mode); }),
            Timed(&hostLongest, [&] { return SetAudioVolume(handle, -2000); }),
        };
        hostCalls += static_cast<int>(std::size(rc));
        if (std::any_of(std::begin(rc), std::end(rc), [](uint32_t r) { return r != TVAPI_OK; }) ||
            state != 2 || mode != TVAPI_MODE_SURF)
            ++hostFailures;
        // The pause limits the host to about 3000 turns in the minute; more than 1000 calls needs
        // only 143 of them.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // No fatal assertion may stand between starting the worker and this join: leaving the test
    // with a joinable thread would end the whole process.
    stop = true;
    worker.join();

    EXPECT_GT(pictures, 100);
    EXPECT_EQ(workerFailures, 0);
    EXPECT_GT(hostCalls, 1000);
    EXPECT_EQ(hostFailures, 0);
    EXPECT_LE(workerLongest, kLongestCall);
    EXPECT_LE(hostLongest, kLongestCall);
}

}  // namespace
