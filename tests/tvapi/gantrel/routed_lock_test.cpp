// The handle lock around the routed accessors: held while the target runs (the cancel of a scan
// waits for the scan's thread with it), and a host's lifecycle call that holds it (a surf picture
// that does not come) keeps the accessors waiting until it returns.

#include <chrono>
#include <future>
#include <thread>

#include "RoutedFixture.h"
#include "waits/Handle.h"
#include "waits/Wait.h"

namespace {

using namespace tvapi;
using namespace routedtest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using RoutedLock = RoutedTest;

// True once another thread holds the handle's lock (a loaded machine may start its call late).
bool waitUntilHeldElsewhere(tag_TVAPI_HANDLE* handle) {
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
        if (!handle->csLock.try_lock()) return true;
        handle->csLock.unlock();
        std::this_thread::yield();
    }
    return false;
}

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

    std::thread host([&] { EXPECT_EQ(CancelAutoTuning(handle), TVAPI_OK); });
    ASSERT_TRUE(waitUntilHeldElsewhere(handle)) << "the cancel never took the lock";
    int32_t mode = -1;
    EXPECT_EQ(GetCurrentMode(handle, &mode), TVAPI_OK);
    // The cancel lets the lock go only after the scan's thread has ended.
    EXPECT_EQ(platform::WaitForSingleObject(thread, 0), platform::WAIT_OBJECT_0)
        << "an accessor ran while the cancel waited";
    host.join();
    EXPECT_EQ(GetAutoTuneError(handle), TVAPI_ERR_CANCELLED);
    platform::CloseHandle(thread);
}

TEST_F(RoutedLock, AnAccessorWaitsForAPictureCallThatHoldsTheLock) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(enter(TVAPI_MODE_SURF));
    devices::SimulatedCard::Instance()->SetStalled(true);  // no picture: the call waits its 5 s
    std::vector<uint8_t> picture(320 * 240 * 3);
    const Clock::time_point started = Clock::now();
    auto worker = std::async(std::launch::async, [&] {
        return GetCurrentPicture(handle, picture.data(), static_cast<uint32_t>(picture.size()), 0);
    });
    ASSERT_TRUE(waitUntilHeldElsewhere(handle)) << "the picture call never took the lock";
    uint32_t channel = 0;
    EXPECT_EQ(GetChannel(handle, &channel), TVAPI_OK);
    // The picture call holds the lock through its whole 5 s wait.
    EXPECT_GE(Clock::now() - started, 5s);
    EXPECT_EQ(worker.get(), TVAPI_ERR_PICTURE_TIMEOUT);
    devices::SimulatedCard::Instance()->SetStalled(false);
}

}  // namespace
