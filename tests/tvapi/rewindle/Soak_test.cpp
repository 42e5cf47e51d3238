// Rounds of the asynchronous build with cancel, build, close and the result query coming from two
// threads at random moments, the clock driven fast by a third: every call gives one of its codes,
// no player is left, and the player's threads all end (run under the sanitizers too).

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "PlayerFixture.h"
#include "ThreadCount.h"
#include "platform/FakeClock.h"
#include "support/TempDir.h"

namespace rewindletest {
std::string* PlayerTest::file_ = nullptr;

namespace {

using RewindleSoak = PlayerTest;

TEST_F(RewindleSoak, InitialisationRacesCancelBuildAndCloseFromTwoThreads) {
    constexpr int kRounds = 200;
    testsupport::TempDir temp;
    const std::string absent = temp.file("none.mpg");
    platform::FakeClock clock;
    clock.setAutoAdvance(true);  // the build's sleeps; the thread's timed waits follow the driver
    std::atomic<bool> done{false};
    // About 200 ms of fake time a millisecond: the 11 s wait lasts some 50 ms.
    std::thread driver([&] {
        while (!done) {
            clock.advance(200ms);
            std::this_thread::sleep_for(1ms);
        }
    });
    const std::set<uint32_t> lifecycle = {TVAPI_OK, TVAPI_ERR_INVALID_STATE};
    const std::set<uint32_t> build = {TVAPI_OK, TVAPI_ERR_INVALID_STATE, TVAPI_ERR_INIT_FAILED,
                                      TVAPI_ERR_CANCELLED, TVAPI_ERR_SET};
    const std::set<uint32_t> result = {TVAPI_OK, TVAPI_ERR_INVALID_STATE, TVAPI_ERR_CANCELLED};
    std::atomic<int> round{0};
    std::atomic<int> unexpected{0};
    auto act = [&](std::mt19937& random, int who) {
        const std::string& file = random() % 4 ? *file_ : absent;
        auto expect = [&](const char* name, uint32_t rc, const std::set<uint32_t>& codes) {
            if (codes.count(rc)) return;
            if (++unexpected <= 5) ADD_FAILURE() << name << " on thread " << who << ": " << rc;
        };
        switch (random() % 4) {
            case 0:
                expect("CancelInitialize", CancelInitialize(&handle), lifecycle);
                break;
            case 1:
                expect("GetInitializeError", GetInitializeError(&handle), result);
                break;
            case 2:
                expect("BuildTimeShiftPlayEx", BuildTimeShiftPlayEx(&handle, file.c_str(), window.hwnd(), 0),
                       build);
                break;
            default:
                expect("CloseTimeShiftPlay", CloseTimeShiftPlay(&handle), lifecycle);
                break;
        }
    };
    auto pause = [](std::mt19937& random) {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    };

    auto oneRound = [&](std::mt19937& random) {
        HANDLE thread = nullptr;
        const std::string& file = random() % 4 ? *file_ : absent;
        const uint32_t rc = InitTimeShiftPlayEx(&handle, file.c_str(), window.hwnd(), kDoneMessage,
                                                random() % 2 ? &thread : nullptr);
        if (!lifecycle.count(rc)) ++unexpected;
        pause(random);
        act(random, 0);
        pause(random);
        if (random() % 2) act(random, 0);
        if (thread) platform::CloseHandle(thread);
    };
    std::mt19937 first(37);
    oneRound(first);  // GStreamer's own threads and pools that live for the process start here
    CloseTimeShiftPlay(&handle);
    const int threads = testsupport::IdleThreadCount();

    std::thread other([&] {
        std::mt19937 random(7);
        while (round < kRounds) {
            act(random, 1);
            pause(random);
        }
    });
    std::mt19937 random(1);
    for (; round < kRounds; ++round) {
        oneRound(random);
    }
    other.join();
    EXPECT_TRUE(lifecycle.count(CloseTimeShiftPlay(&handle)));
    EXPECT_EQ(handle.pTimeShiftPlay, nullptr);
    EXPECT_EQ(unexpected.load(), 0);
    done = true;
    driver.join();
    EXPECT_EQ(testsupport::SettledThreadCount(threads - 1), threads - 1) << "the driver has gone";
}

}  // namespace
}  // namespace rewindletest
