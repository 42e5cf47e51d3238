// The file writer: a stop by end of stream leaves every byte the source produced, each run
// truncates, and a full disk or a path that cannot be created is an element error (EC_ERRORABORT)
// after which the graph still stops within its bound.

#include <thread>

#include "GraphEvents.h"
#include "WriterFixture.h"

namespace {

using namespace media;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::FileWriterTest;

TEST_F(FileWriterTest, AStopByEndOfStreamLeavesEveryByteAndEachRunTruncates) {
    build(path);
    ASSERT_EQ(graph->Run(), S_OK);
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(sink->SetFileName("/tmp/other.mpg", nullptr), VFW_E_WRONG_STATE);
    ASSERT_EQ(graph->Stop(), S_OK);
    const uint64_t first = produced();
    EXPECT_GT(first, 8192u * 10);
    expectFileHoldsTheStream(first);

    ASSERT_EQ(graph->Run(), S_OK);
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(graph->Stop(), S_OK);
    EXPECT_LT(produced(), first);
    expectFileHoldsTheStream(produced());
}

TEST_F(FileWriterTest, APausedRecordingStopsWithEveryByte) {
    build(path);
    ASSERT_EQ(graph->Run(), S_OK);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(graph->Pause(), S_OK);
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(graph->Stop(), S_OK);
    EXPECT_GT(produced(), 8192u * 5);
    expectFileHoldsTheStream(produced());
}

TEST_F(FileWriterTest, AFullDiskPostsErrorAbortAndTheGraphStillStops) {
    build("/dev/full");
    ASSERT_EQ(graph->Run(), S_OK);
    GraphEvent e;
    ASSERT_TRUE(graph->GetEvent(&e, 3s));
    EXPECT_EQ(e.code, EC_ERRORABORT);
    EXPECT_EQ(e.param1, HRESULT_DISK_FULL);
    const auto start = Clock::now();
    EXPECT_EQ(graph->Stop(), S_OK);
    EXPECT_LT(Clock::now() - start, 1s);
    GraphState state;
    graph->GetState(&state);
    EXPECT_EQ(state, GraphState::Stopped);
}

TEST_F(FileWriterTest, AFileThatCannotBeCreatedFailsTheRun) {
    build("/nonexistent-folder/recording.mpg");
    const HRESULT hr = graph->Run();
    EXPECT_TRUE(FAILED(hr));
    GraphEvent e;
    ASSERT_TRUE(graph->GetEvent(&e, 1s));
    EXPECT_EQ(e.code, EC_ERRORABORT);
    EXPECT_EQ(e.param1, hr);
    EXPECT_EQ(e.param1, E_ACCESSDENIED);
    EXPECT_FALSE(graph->GetEvent(&e, 200ms)) << "one failure, one event";
    GraphState state;
    graph->GetState(&state);
    EXPECT_EQ(state, GraphState::Stopped);
}

}  // namespace
