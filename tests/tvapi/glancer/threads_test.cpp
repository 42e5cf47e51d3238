// The mosaic's use of the surf: a worker thread tunes through a lock-holding stand-in for the
// facade and grabs a picture of each channel while the host's thread reads the graph state and
// switches the label the same way. Every call finishes within one picture wait and a margin.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "SurfFixture.h"

namespace {

using namespace tvapi;
using namespace glancertest;
using Clock = std::chrono::steady_clock;

constexpr auto kRun = std::chrono::seconds(60);
// One picture wait of 5000 ms and a margin for a loaded machine.
constexpr auto kLongestCall = std::chrono::milliseconds(5500);

// Times one call; keeps the longest.
template <class Fn>
uint32_t Timed(Clock::duration* longest, Fn&& call) {
    const auto start = Clock::now();
    const uint32_t rc = call();
    *longest = std::max(*longest, Clock::now() - start);
    return rc;
}

using GlancerThreads = SurfTest;

TEST_F(GlancerThreads, TheWorkerTunesAndGrabsWhileTheHostCallsTheFacade) {
    ASSERT_NO_FATAL_FAILURE(startSurf());
    const int32_t channels[] = {1, 3, 4, 6, 8, 10, 12, 62};
    std::atomic<bool> stop{false};
    Clock::duration workerLongest{}, hostLongest{};
    int pictures = 0, banded = 0, failures = 0;

    std::thread worker([&] {
        std::vector<uint8_t> buffer(kFrameBytes);
        for (size_t turn = 0; !stop.load(); ++turn) {
            const int32_t channel = channels[turn % std::size(channels)];
            uint32_t rc = Timed(&workerLongest, [&] {
                std::lock_guard lock(h()->csLock);
                const uint32_t input = SetInputMode_S(h(), INPUT_SOURCE_ANTENNA);
                return input != TVAPI_OK ? input : SetChannel_S(h(), channel, channel);
            });
            if (rc == TVAPI_OK)
                rc = Timed(&workerLongest,
                           [&] { return GetCurrentPicture(h(), buffer.data(), uint32_t(buffer.size()), 0); });
            if (rc != TVAPI_OK) {
                ++failures;
                continue;
            }
            ++pictures;
            devices::BandWord band;
            if (BandOf(buffer, &band)) ++banded;
        }
    });

    int hostCalls = 0, hostFailures = 0;
    const auto end = Clock::now() + kRun;
    for (BOOL visible = 0; Clock::now() < end; visible = !visible) {
        int32_t state = -1;
        const uint32_t a = Timed(&hostLongest, [&] {
            std::lock_guard lock(h()->csLock);
            return GetState_S(h(), &state);
        });
        const uint32_t b = Timed(&hostLongest, [&] {
            std::lock_guard lock(h()->csLock);
            return SetChannelVisible_S(h(), visible);
        });
        hostCalls += 2;
        if (a != TVAPI_OK || state != 2 || b != TVAPI_OK) ++hostFailures;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop = true;
    worker.join();

    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(hostFailures, 0);
    EXPECT_GT(pictures, 20) << "the worker kept grabbing";
    EXPECT_EQ(banded, pictures) << "every picture is of a station";
    EXPECT_GT(hostCalls, 100);
    EXPECT_LE(workerLongest, kLongestCall) << duration_cast<milliseconds>(workerLongest).count() << " ms";
    EXPECT_LE(hostLongest, kLongestCall) << duration_cast<milliseconds>(hostLongest).count() << " ms";
}

}  // namespace
