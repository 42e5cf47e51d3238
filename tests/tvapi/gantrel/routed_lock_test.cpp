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
    // Until the cancel has the lock and waits for the scan's thread.
    const auto until = Clock::now() + 2s;
    while (lockFree() && Clock::now() < until)
        std::this_thread::sleep_for(5ms);
    int32_t mode = -1;
    EXPECT_EQ(GetCurrentMode(handle, &mode), TVAPI_OK);
    EXPECT_EQ(platform::WaitForSingleObject(thread, 0), platform::WAIT_OBJECT_0)
        << "an accessor ran while the cancel waited for the scan";
    host.join();
    EXPECT_EQ(GetAutoTuneError(handle), TVAPI_ERR_CANCELLED);
    platform::CloseHandle(thread);
}

TEST_F(RoutedLock, AnAccessorWaitsForAPictureCallThatHoldsTheLock) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(enter(TVAPI_MODE_SURF));
    devices::SimulatedCard::Instance()->SetStalled(true);  // no picture: the call waits its 5 s
    std::vector<uint8_t> picture(320 * 240 * 3);
    const Clock::time_point asked = Clock::now();
    auto worker = std::async(std::launch::async, [&] {
        return GetCurrentPicture(handle, picture.data(), static_cast<uint32_t>(picture.size()), 0);
    });
    // Until the picture call has the lock.
    const auto until = Clock::now() + 4s;
    while (lockFree() && Clock::now() < until)
        std::this_thread::sleep_for(10ms);
    uint32_t channel = 0;
    EXPECT_EQ(GetChannel(handle, &channel), TVAPI_OK);
    const Clock::time_point answered = Clock::now();
    EXPECT_EQ(worker.get(), TVAPI_ERR_PICTURE_TIMEOUT);
    EXPECT_GE(answered - asked, 4900ms) << "the accessor did not wait for the picture's 5000 ms";
    devices::SimulatedCard::Instance()->SetStalled(false);
}

}  // namespace
