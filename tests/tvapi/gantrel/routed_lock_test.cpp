// The handle lock around the routed accessors: held while the target runs (the cancel of a scan
// waits for the scan's thread with it), and a host's lifecycle call that holds it (a surf picture
// that does not come) keeps the accessors waiting until it returns.

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "RoutedFixture.h"
#include "waits/Handle.h"

namespace {

using namespace tvapi;
using namespace routedtest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using RoutedLock = RoutedTest;

TEST_F(RoutedLock, TheCancelOfAScanHoldsTheLockUntilTheScanHasEnded) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(enter(TVAPI_MODE_CAPTURE));
    devices::SimulatedCard::Instance()->SetLockDelay(300ms);  // each channel takes a while
    uint32_t list[80] = {};
    uint32_t count = 80;
    HANDLE thread = nullptr;
    ASSERT_EQ(AutoTuningEx(handle, list, &count, INPUT_SOURCE_ANTENNA, window.hwnd(), 0x1403, &thread, 0),
              TVAPI_OK);
    std::this_thread::sleep_for(50ms);  // the scan is on its first channel

    std::atomic<bool> cancelling{false};
    Clock::time_point cancelled{};
    std::thread host([&] {
        cancelling = true;
        EXPECT_EQ(CancelAutoTuning(handle), TVAPI_OK);
        cancelled = Clock::now();
    });
    while (!cancelling)
        std::this_thread::yield();
    std::this_thread::sleep_for(100ms);  // the cancel has the lock and waits
    int32_t mode = -1;
    EXPECT_EQ(GetCurrentMode(handle, &mode), TVAPI_OK);
    const Clock::time_point answered = Clock::now();
    host.join();
    EXPECT_GE(answered, cancelled) << "an accessor ran while the cancel waited";
    EXPECT_EQ(GetAutoTuneError(handle), TVAPI_ERR_CANCELLED);
    platform::CloseHandle(thread);
}

TEST_F(RoutedLock, AnAccessorWaitsForAPictureCallThatHoldsTheLock) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(enter(TVAPI_MODE_SURF));
    devices::SimulatedCard::Instance()->SetStalled(true);  // no picture: the call waits its 5 s
    std::vector<uint8_t> picture(320 * 240 * 3);
    auto worker = std::async(std::launch::async, [&] {
        const uint32_t rc =
            GetCurrentPicture(handle, picture.data(), static_cast<uint32_t>(picture.size()), 0);
        return std::make_pair(rc, Clock::now());
    });
    std::this_thread::sleep_for(200ms);
    uint32_t channel = 0;
    EXPECT_EQ(GetChannel(handle, &channel), TVAPI_OK);
    const Clock::time_point answered = Clock::now();
    const auto [rc, pictureEnded] = worker.get();
    EXPECT_EQ(rc, TVAPI_ERR_PICTURE_TIMEOUT);
    EXPECT_GE(answered, pictureEnded);
    devices::SimulatedCard::Instance()->SetStalled(false);
}

}  // namespace
