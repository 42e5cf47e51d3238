/*
 * Runs one filter from two threads: a host thread cycles through the modes while the test thread
 * refills and transforms a stereo buffer. The first pair of a result tells which mode was applied,
 * and the rest of that buffer must agree with it. Two atomics carry the stop request and the
 * progress count across.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "CChannelModeFilter.h"

using namespace humlet;

// The players set the mode from their thread while the streaming thread transforms: every buffer
// must come out wholly in one mode, never switched part-way.
TEST(CChannelModeFilterConcurrency, ModeChangesLandBetweenBuffers) {
    CChannelModeFilter filter;
    const WaveFormat stereo{WAVE_FORMAT_PCM, 2, 48000, 8};
    ASSERT_EQ(filter.SetMediaType(&stereo), S_OK);

    // The two values differ from each other and from the silence 128, so the five pairs are
    // distinct and one pair identifies its mode.
    constexpr uint8_t kLeft = 10, kRight = 20;
    // The pair every sample of a buffer becomes in each mode.
    const std::pair<uint8_t, uint8_t> kPairByMode[] = {
        {kLeft, kRight}, {kLeft, 128}, {128, kRight}, {kLeft, kLeft}, {kRight, kRight}};

    std::atomic<bool> stop{false};
    std::atomic<uint32_t> changes{0};
    std::thread host([&] {
        for (uint32_t i = 0; !stop.load(); ++i) {
            EXPECT_EQ(filter.SetMode(static_cast<_CHANNEL_MODE>(i % kChannelModeCount)), S_OK);
            _CHANNEL_MODE mode;
            EXPECT_EQ(filter.GetMode(&mode), S_OK);
            uint32_t channels = 0;
            EXPECT_EQ(filter.GetChannels(&channels), S_OK);
            changes.fetch_add(1);
            std::this_thread::yield();
        }
    });

    std::vector<uint8_t> buffer(2 * 8192);
    std::set<int> modesSeen;
    int mixed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // At least 300 rounds run, then more until every mode was seen and 100 changes were made. The
    // deadline turns a stalled host into a failed check instead of a hang.
    for (int n = 0; (n < 300 || modesSeen.size() < kChannelModeCount || changes.load() < 100) &&
                    std::chrono::steady_clock::now() < deadline;
         ++n) {
        // Transform works in place, so without a refill a 10,10 result would be the next input and
        // hide later modes.
        for (size_t i = 0; i < buffer.size(); i += 2) {
            buffer[i] = kLeft;
            buffer[i + 1] = kRight;
        }
        ASSERT_EQ(filter.Transform(buffer), S_OK);
        int mode = -1;
        for (int m = 0; m < static_cast<int>(kChannelModeCount); ++m)
            if (buffer[0] == kPairByMode[m].first && buffer[1] == kPairByMode[m].second) mode = m;
        ASSERT_GE(mode, 0) << "unknown pair " << int{buffer[0]} << "," << int{buffer[1]};
        modesSeen.insert(mode);
        for (size_t i = 0; i < buffer.size(); i += 2)
            if (buffer[i] != kPairByMode[mode].first || buffer[i + 1] != kPairByMode[mode].second) {
                ++mixed;
                break;
            }
    }
    // The host loop ends only on this flag, so it must be set before the join.
    stop = true;
    host.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(modesSeen.size(), kChannelModeCount) << "the mode did not change while buffers flowed";
}
