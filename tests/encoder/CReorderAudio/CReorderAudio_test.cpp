#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "CReorderAudio/CReorderAudio.h"
#include "encoder/audioEncoder/AudioTestSupport.h"

using namespace quenmark;

namespace {

using audiotest::SinkStage;
using audiotest::waitEnded;

// Pushes the blocks (then the end) through a reordering stage into a sink.
std::vector<std::vector<uint8_t>> reorder(const std::vector<std::vector<uint8_t>>& blocks,
                                          CReorderAudio* stage = nullptr) {
    CReorderAudio own;
    CReorderAudio& r = stage ? *stage : own;
    SinkStage sink;
    r.SetNextStage(&sink, 0);
    EXPECT_TRUE(sink.StartLoop());
    EXPECT_TRUE(r.StartLoop());
    for (auto b : blocks)  // a copy: the stage copies, so each push may reuse its buffer
        EXPECT_TRUE(r.PushInputData(b.data(), static_cast<uint32_t>(b.size()), 0));
    r.PushInputData(nullptr, 0, 0);
    EXPECT_TRUE(waitEnded(r));
    EXPECT_TRUE(waitEnded(sink));
    EXPECT_EQ(r.State(), STATE_FINISHED);
    EXPECT_TRUE(sink.sawEnd());
    return sink.blocks();
}

std::vector<uint8_t> counting(size_t n, size_t from = 0) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((from + i) * 7 + 1);
    return v;
}

TEST(CReorderAudio, FramesAndTheFinalPaddedFrame) {
    CReorderAudio r;
    EXPECT_EQ(r.SamplesPerFrame(), 1152u);
    EXPECT_STREQ(r.Name(), "PCM Audio Reordering Module");
    EXPECT_TRUE(r.Input(0).CopyFlag());

    // 4600 bytes and the end: one frame whose last 8 bytes are zero.
    auto frames = reorder({counting(4600)});
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].size(), 4608u);
    EXPECT_TRUE(std::equal(frames[0].begin(), frames[0].begin() + 4600, counting(4600).begin()));
    EXPECT_EQ(std::accumulate(frames[0].begin() + 4600, frames[0].end(), 0), 0);

    // Exactly one frame and the end: that frame and a silent one.
    frames = reorder({counting(4608)});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], counting(4608));
    EXPECT_EQ(frames[1], std::vector<uint8_t>(4608, 0));

    // Nothing at all: one silent frame.
    frames = reorder({});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], std::vector<uint8_t>(4608, 0));
}

TEST(CReorderAudio, BlocksOfAnyLengthKeepEveryByteInOrder) {
    // Odd block lengths split samples across blocks and frames.
    const size_t lengths[] = {1, 3, 4607, 9216, 2, 5000, 777, 13};
    std::vector<std::vector<uint8_t>> blocks;
    size_t total = 0;
    for (size_t n : lengths) {
        blocks.push_back(counting(n, total));
        total += n;
    }
    const auto frames = reorder(blocks);
    ASSERT_EQ(frames.size(), total / 4608 + 1);
    std::vector<uint8_t> joined;
    for (const auto& f : frames) {
        EXPECT_EQ(f.size(), 4608u);
        joined.insert(joined.end(), f.begin(), f.end());
    }
    EXPECT_TRUE(std::equal(joined.begin(), joined.begin() + total, counting(total).begin()));
    EXPECT_TRUE(std::all_of(joined.begin() + total, joined.end(), [](uint8_t b) { return b == 0; }));
}

TEST(CReorderAudio, StopEndsTheStageWithoutTheEnd) {
    CReorderAudio r;
    SinkStage sink;
    r.SetNextStage(&sink, 0);
    ASSERT_TRUE(sink.StartLoop());
    ASSERT_TRUE(r.StartLoop());
    auto b = counting(100);
    EXPECT_TRUE(r.PushInputData(b.data(), 100, 0));
    r.Stop();
    EXPECT_TRUE(waitEnded(r));
    EXPECT_EQ(r.State(), STATE_STOPPED);
    sink.StopAndWait();
    EXPECT_TRUE(sink.blocks().empty());
}

}  // namespace
