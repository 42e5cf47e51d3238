// A reader polling the file while thirty seconds of a stream are written sees it grow all along (the
// longest pause is printed: under 200 ms on an idle machine), and the file then holds every byte.

#include <cstdio>
#include <thread>

#include "WriterFixture.h"

namespace {

using namespace media;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::fileSize;
using testsupport::FileWriterTest;

TEST_F(FileWriterTest, AReaderSeesTheFileGrowWhileThirtySecondsAreWritten) {
    build(path, 4096, 50);
    ASSERT_EQ(graph->Run(), S_OK);
    const auto start = Clock::now();
    auto lastGrowth = start;
    int64_t last = 0;
    std::chrono::milliseconds longest{0};
    int growths = 0;
    while (Clock::now() - start < 30s) {
        std::this_thread::sleep_for(20ms);
        const int64_t size = fileSize(path);
        const auto now = Clock::now();
        if (size > last) {
            longest =
                std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - lastGrowth));
            lastGrowth = now;
            last = size;
            ++growths;
        }
    }
    ASSERT_EQ(graph->Stop(), S_OK);
    RecordProperty("longest_pause_in_growth_ms", static_cast<int>(longest.count()));
    std::printf("longest pause in growth: %d ms\n", static_cast<int>(longest.count()));
    // Written through, not at the end: the reader sees the file grow again and again. How long it may
    // pause is a figure of the machine's load (printed above), not a pass condition.
    EXPECT_GE(growths, 100) << "the file grew only " << growths << " times";
    EXPECT_GT(last, 4096 * 50 * 15);  // a starved live source skips chunks; most of them arrive
    expectFileHoldsTheStream(produced());
}

}  // namespace
