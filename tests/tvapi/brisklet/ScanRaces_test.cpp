// Rounds of a scan that another thread cancels or closes at a random moment (before it starts, while
// it runs, as it ends), followed by a new scan: the new scan always runs to its end, every cancel
// and close returns only once the scan's thread has ended, within its bound, and no thread is
// left behind. Under AddressSanitizer a close that freed the object under its scan would show.

#include <random>
#include <thread>

#include "ScanRig.h"
#include "ThreadCount.h"

namespace brisklettest {
namespace {

using namespace std::chrono_literals;

constexpr UINT kFirstDone = 0x7F01;
constexpr UINT kNewDone = 0x7F02;
#ifdef BRISKLET_SOAK
constexpr int kRounds = 1000;
#else
constexpr int kRounds = 200;
#endif

using ScanRaces = ScanTest;

TEST_F(ScanRaces, ACancelOrCloseAtAnyMomentThenANewScan) {
    fastScans();
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(CloseTVCapture(&handle), TVAPI_OK);
    const int threadsBefore = testsupport::IdleThreadCount();
    ASSERT_NO_FATAL_FAILURE(open());

    // How long a whole scan takes here at best (sanitizers slow it down): the moments fall up to
    // twice as long after the start, so on both sides of its end.
    int64_t scanUs = INT64_MAX;
    for (int calibration = 1; calibration <= 3; ++calibration) {
        List list(64, 0);
        uint32_t count = 64;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(startScan(&list, &count, INPUT_SOURCE_ANTENNA, kFirstDone, nullptr), TVAPI_OK);
        ASSERT_TRUE(window.waitFor(kFirstDone, static_cast<size_t>(calibration)));
        scanUs = std::min<int64_t>(scanUs, std::chrono::duration_cast<std::chrono::microseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count());
    }
    window.clear();

    std::mt19937 random(35);
    int closes = 0, completedFirst = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const bool close = random() % 2 == 0;
        const auto delay = std::chrono::microseconds(random() % static_cast<uint32_t>(scanUs * 2 + 1));
        List first(64, 0);
        uint32_t firstCount = 64;
        platform::HANDLE firstThread = nullptr;
        ASSERT_EQ(startScan(&first, &firstCount, INPUT_SOURCE_ANTENNA, kFirstDone, &firstThread), TVAPI_OK);

        std::chrono::steady_clock::duration took{};
        std::thread other([&] {
            std::this_thread::sleep_for(delay);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(close ? CloseTVCapture(&handle) : cancelScan(), TVAPI_OK);
            took = std::chrono::steady_clock::now() - start;
        });
        other.join();
        EXPECT_LT(took, 10s);
        EXPECT_TRUE(ThreadEnded(firstThread))
            << (close ? "close" : "cancel") << " returned before the thread ended";
        EXPECT_TRUE(platform::CloseHandle(firstThread));
        if (close) {
            ++closes;
            ASSERT_NO_FATAL_FAILURE(open());
        }

        List next(64, 0);
        uint32_t nextCount = 64;
        ASSERT_EQ(startScan(&next, &nextCount, INPUT_SOURCE_CABLE, kNewDone, nullptr), TVAPI_OK);
        const auto done = window.waitFor(kNewDone, static_cast<size_t>(round) + 1);
        ASSERT_TRUE(done) << "the new scan did not end";
        EXPECT_EQ(done->lParam, 0) << "the new scan failed";
        EXPECT_EQ(List(next.begin(), next.begin() + nextCount), kCableStations);
        EXPECT_EQ(GetAutoTuneError_C(&handle), TVAPI_OK);
        completedFirst = static_cast<int>(window.count(kFirstDone));
    }
    // The moments fell on both sides of the first scan's end.
    EXPECT_GT(closes, 0);
    EXPECT_LT(closes, kRounds);
    EXPECT_GT(completedFirst, 0);
    EXPECT_LT(completedFirst, kRounds);

    ASSERT_EQ(CloseTVCapture(&handle), TVAPI_OK);
    EXPECT_LE(testsupport::SettledThreadCount(threadsBefore), threadsBefore) << "threads left behind";
}

}  // namespace
}  // namespace brisklettest
