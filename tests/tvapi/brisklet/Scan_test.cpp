// The background channel scan on the simulated card, its messages read by a window of the message
// core: progress and completion, a list too small, a cancel (silent, the tuner left on its channel),
// a second scan refused while one runs and accepted from the first one's completion, a close during
// a scan, and the caller's own thread handle.

#include <thread>

#include "ScanRig.h"

namespace brisklettest {
namespace {

using namespace std::chrono_literals;
constexpr UINT kDone = WM_AUTOTUNE_COMPLETE;

using Scans = ScanTest;

TEST_F(Scans, ProgressThenCompletionWithTheReceivableChannelsOnBothBands) {
    ASSERT_NO_FATAL_FAILURE(open());
    fastScans();
    EXPECT_EQ(GetAutoTuneError_C(&handle), TVAPI_OK) << "before any scan";
    struct Case {
        _INPUT_SOURCE input;
        int32_t useOffset;
        const List& found;
        uint32_t steps;
    };
    for (const Case& c : {Case{INPUT_SOURCE_ANTENNA, 0, kAntennaStations, 62},
                          Case{INPUT_SOURCE_CABLE, 1, kCableStations, 51}}) {
        SCOPED_TRACE(testing::Message() << "input " << c.input << " offset " << c.useOffset);
        window.clear();
        List list(64, 0);
        uint32_t count = 64;
        platform::HANDLE thread = nullptr;
        ASSERT_EQ(startScan(&list, &count, c.input, kDone, &thread, c.useOffset), TVAPI_OK);
        ASSERT_NE(thread, nullptr);
        const auto done = window.waitFor(kDone);
        ASSERT_TRUE(done) << "no completion";
        EXPECT_EQ(done->wParam, 0u);
        EXPECT_EQ(done->lParam, 0);
        // Every progress message came before the completion.
        const auto all = window.messages();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back().message, kDone);
        const auto steps = progress();
        ASSERT_EQ(steps.size(), c.steps);
        for (uint32_t step = 1; step <= c.steps; ++step)
            EXPECT_EQ(steps[step - 1], 100 * step / c.steps);
        EXPECT_EQ(steps.front(), 1u);
        EXPECT_EQ(steps.back(), 100u);
        EXPECT_EQ(List(list.begin(), list.begin() + count), c.found);
        EXPECT_EQ(GetAutoTuneError_C(&handle), TVAPI_OK);
        // The caller's handle is waitable and the caller's to close.
        EXPECT_TRUE(testsupport::pollFor([&] { return ThreadEnded(thread); }));
        uint32_t exitCode = 1;
        EXPECT_TRUE(ThreadEnded(thread, &exitCode));
        EXPECT_EQ(exitCode, TVAPI_OK);
        EXPECT_TRUE(platform::CloseHandle(thread));
        uint32_t channel = 0;
        ASSERT_EQ(GetChannel_C(&handle, &channel), TVAPI_OK);
        EXPECT_EQ(channel, 4u) << "put back after the scan";
    }
    // Without a handle slot the scan runs all the same.
    List list(64, 0);
    uint32_t count = 64;
    window.clear();
    ASSERT_EQ(startScan(&list, &count, INPUT_SOURCE_CABLE, kDone, nullptr), TVAPI_OK);
    EXPECT_TRUE(window.waitFor(kDone));
}

TEST_F(Scans, AListTooSmallEndsWith49) {
    ASSERT_NO_FATAL_FAILURE(open());
    fastScans();
    List list(2, 0);
    uint32_t count = 2;
    platform::HANDLE thread = nullptr;
    ASSERT_EQ(startScan(&list, &count, INPUT_SOURCE_ANTENNA, kDone, &thread), TVAPI_OK);
    const auto done = window.waitFor(kDone);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->wParam, 0u);
    EXPECT_EQ(done->lParam, static_cast<LPARAM>(TVAPI_ERR_GET));
    EXPECT_EQ(list, (List{1, 3}));
    EXPECT_TRUE(testsupport::pollFor([&] { return ThreadEnded(thread); }));
    EXPECT_EQ(GetAutoTuneError_C(&handle), TVAPI_ERR_GET);
    platform::CloseHandle(thread);
    // Without a window or message nothing is posted, and the result is kept all the same.
    window.clear();
    count = 2;
    {
        std::lock_guard lock(handle.csLock);
        ASSERT_EQ(
            AutoTuningEx_C(&handle, list.data(), &count, INPUT_SOURCE_ANTENNA, nullptr, kDone, &thread, 0),
            TVAPI_OK);
    }
    EXPECT_TRUE(testsupport::pollFor([&] { return ThreadEnded(thread); }));
    EXPECT_EQ(GetAutoTuneError_C(&handle), TVAPI_ERR_GET);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(window.count(kDone), 0u);
    platform::CloseHandle(thread);
}

TEST_F(Scans, ACancelEndsTheScanSilentlyOnItsChannelAndASecondScanWaitsItsTurn) {
    ASSERT_NO_FATAL_FAILURE(open());
    // Real time, slowed down, so that the scan is still running when the cancel comes.
    card()->SetLockDelay(20ms);
    List list(64, 0), other(64, 0);
    uint32_t count = 64, otherCount = 64;
    platform::HANDLE thread = nullptr, refused = nullptr;
    ASSERT_EQ(startScan(&list, &count, INPUT_SOURCE_ANTENNA, kDone, &thread), TVAPI_OK);
    EXPECT_EQ(startScan(&other, &otherCount, INPUT_SOURCE_CABLE, kDone, &refused), TVAPI_ERR_ALREADY_RUNNING);
    EXPECT_EQ(refused, nullptr);
    ASSERT_TRUE(testsupport::pollFor([&] { return window.count(WM_AUTOTUNE_PROGRESS) >= 5; }));
    EXPECT_EQ(cancelScan(), TVAPI_OK);
    uint32_t exitCode = 0;
    EXPECT_TRUE(ThreadEnded(thread, &exitCode)) << "the cancel returned before the thread ended";
    EXPECT_EQ(exitCode, TVAPI_ERR_CANCELLED);
    EXPECT_EQ(GetAutoTuneError_C(&handle), TVAPI_ERR_CANCELLED);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(window.count(kDone), 0u) << "a cancelled scan posts no completion";
    // The tuner stays on the last channel tried: one progress message came before each.
    uint32_t channel = 0;
    ASSERT_EQ(GetChannel_C(&handle, &channel), TVAPI_OK);
    EXPECT_EQ(channel, window.count(WM_AUTOTUNE_PROGRESS));
    EXPECT_GE(channel, 5u);
    EXPECT_LT(channel, 62u);
    EXPECT_TRUE(platform::CloseHandle(thread));

    // A cancel without a scan leaves nothing behind for the next one.
    EXPECT_EQ(cancelScan(), TVAPI_OK);
    card()->SetLockDelay(0ms);
    fastScans();
    window.clear();
    ASSERT_EQ(startScan(&other, &otherCount, INPUT_SOURCE_CABLE, kDone, nullptr), TVAPI_OK);
    const auto done = window.waitFor(kDone);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->lParam, 0);
    EXPECT_EQ(List(other.begin(), other.begin() + otherCount), kCableStations);
}

// The channel dialog starts the cable scan from the antenna scan's completion.
class ChainedScans : public ScanTest {
  protected:
    ChainedScans()
        : ScanTest(platform::RecordingWindow::Options().answering([this](HWND, UINT message, WPARAM, LPARAM) {
              if (message == kDone && !chained) {
                  chained = true;
                  chainedResult = startScan(&cable, &cableCount, INPUT_SOURCE_CABLE, kDone, nullptr);
              }
              return platform::LRESULT{0};
          })) {}
    bool chained = false;
    uint32_t chainedResult = 0xFFFF;
    List cable = List(64, 0);
    uint32_t cableCount = 64;
};

TEST_F(ChainedScans, AScanStartedFromTheCompletionOfTheLastIsAccepted) {
    ASSERT_NO_FATAL_FAILURE(open());
    fastScans();
    List antenna(64, 0);
    uint32_t antennaCount = 64;
    ASSERT_EQ(startScan(&antenna, &antennaCount, INPUT_SOURCE_ANTENNA, kDone, nullptr), TVAPI_OK);
    ASSERT_TRUE(window.waitFor(kDone, 2));
    EXPECT_EQ(chainedResult, TVAPI_OK);
    EXPECT_EQ(List(antenna.begin(), antenna.begin() + antennaCount), kAntennaStations);
    EXPECT_EQ(List(cable.begin(), cable.begin() + cableCount), kCableStations);
}

TEST_F(Scans, ACloseDuringAScanJoinsItAndLeavesTheCallersHandleToTheCaller) {
    ASSERT_NO_FATAL_FAILURE(open());
    card()->SetLockDelay(20ms);
    List list(64, 0);
    uint32_t count = 64;
    platform::HANDLE thread = nullptr;
    ASSERT_EQ(startScan(&list, &count, INPUT_SOURCE_ANTENNA, kDone, &thread), TVAPI_OK);
    ASSERT_TRUE(testsupport::pollFor([&] { return window.count(WM_AUTOTUNE_PROGRESS) >= 3; }));
    ASSERT_EQ(CloseTVCapture(&handle), TVAPI_OK);
    EXPECT_TRUE(ThreadEnded(thread)) << "the object went before its scan's thread";
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(window.count(kDone), 0u);
    EXPECT_TRUE(platform::CloseHandle(thread)) << "the library closed the caller's handle";
    EXPECT_FALSE(platform::CloseHandle(thread));
}

TEST_F(Scans, TheModeCheckComesFirst) {
    uint32_t count = 0;
    EXPECT_EQ(AutoTuningEx_C(nullptr, nullptr, &count, INPUT_SOURCE_ANTENNA, nullptr, 0, nullptr, 0),
              TVAPI_ERR_INVALID_HANDLE);
    EXPECT_EQ(CancelAutoTuning_C(nullptr), TVAPI_ERR_INVALID_HANDLE);
    EXPECT_EQ(GetAutoTuneError_C(nullptr), TVAPI_ERR_INVALID_HANDLE);
    EXPECT_EQ(AutoTuningEx_C(&handle, nullptr, &count, INPUT_SOURCE_ANTENNA, nullptr, 0, nullptr, 0),
              TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(CancelAutoTuning_C(&handle), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(GetAutoTuneError_C(&handle), TVAPI_ERR_INVALID_STATE);
}

}  // namespace
}  // namespace brisklettest
