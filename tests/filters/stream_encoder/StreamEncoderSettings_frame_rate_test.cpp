// The frame-rate index and the three frame-rate setters, which limit against the rates the
// filter holds in memory: from the store at creation, so a host can set a new filter at once.
#include <gtest/gtest.h>

#include "CStreamEncoderFilter.h"
#include "EncoderStore.h"
#include "FrameRateIndex.h"

using namespace ferrolite;
using ferrolite::testing::EncoderStore;

TEST(FrameRateIndex, IndexesAndStoredRatesMapByRanges) {
    const uint32_t rates[] = {30, 15, 10, 7, 6, 5, 4, 3, 2, 1};
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(FrameRateOfIndex(i), rates[i]);
    EXPECT_EQ(FrameRateOfIndex(10), std::nullopt);
    EXPECT_EQ(FrameRateOfIndex(0xFFFFFFFF), std::nullopt);

    const uint32_t expected[31] = {9, 9, 8, 7, 6, 5, 4, 3, 3, 3, 2, 2, 2, 2, 2, 1,
                                   1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    for (uint32_t rate = 0; rate <= 30; ++rate)
        EXPECT_EQ(FrameRateIndex(rate), expected[rate]) << rate;
    EXPECT_EQ(FrameRateIndex(31), 0u);
}

TEST(FrameRateSetters, AStoredRateReadsAsItsRangeAndIsStoredAsTheIndexRate) {
    EncoderStore store;
    store.Put("FrameMaxRate", 20);
    CStreamEncoderFilter filter;
    uint32_t index = 0;
    EXPECT_EQ(filter.GetFrameMaxRate(&index), S_OK);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(filter.SetFrameMaxRate(index), S_OK);
    EXPECT_EQ(store.Held("FrameMaxRate"), 15u);
}

TEST(FrameRateSetters, TheMaximumIsRaisedToTheMinimumAndTheMinimumLoweredToTheMaximum) {
    {
        EncoderStore store;
        store.Put("FrameMinRate", 10);
        CStreamEncoderFilter filter;
        EXPECT_EQ(filter.SetFrameMaxRate(5), S_OK);  // 5 per second
        EXPECT_EQ(store.Held("FrameMaxRate"), 10u);
    }
    {
        EncoderStore store;
        store.Put("FrameMaxRate", 15);
        CStreamEncoderFilter filter;
        EXPECT_EQ(filter.SetFrameMinRate(0), S_OK);  // 30 per second
        EXPECT_EQ(store.Held("FrameMinRate"), 15u);
    }
}

// A new filter on an empty store holds the defaults (30, 3, 30) before anything is read.
TEST(FrameRateSetters, OnAnEmptyStoreTheLimitsAreTheDefaults) {
    EncoderStore store;
    CStreamEncoderFilter filter;
    EXPECT_EQ(filter.SetFrameMaxRate(8), S_OK);  // 2 per second, below the default minimum 3
    EXPECT_EQ(store.Held("FrameMaxRate"), 3u);
    EXPECT_EQ(filter.SetFrameMaxRate(1), S_OK);
    EXPECT_EQ(store.Held("FrameMaxRate"), 15u);
    EXPECT_EQ(filter.SetFrameMinRate(0), S_OK);
    EXPECT_EQ(store.Held("FrameMinRate"), 15u);
    EXPECT_EQ(filter.SetFrameMinRate(2), S_OK);
    EXPECT_EQ(filter.SetFrameMaxRate(5), S_OK);
    EXPECT_EQ(store.Held("FrameMaxRate"), 10u);
}

TEST(FrameRateSetters, TheStartRateIsLoweredToTheMaximumThenRaisedToTheMinimum) {
    EncoderStore store;
    CStreamEncoderFilter filter;
    EXPECT_EQ(filter.SetFrameMinRate(2), S_OK);  // 10
    EXPECT_EQ(filter.SetFrameMaxRate(1), S_OK);  // 15
    EXPECT_EQ(filter.SetFrameRate(0), S_OK);
    EXPECT_EQ(store.Held("FrameRate"), 15u);
    EXPECT_EQ(filter.SetFrameRate(9), S_OK);
    EXPECT_EQ(store.Held("FrameRate"), 10u);
    EXPECT_EQ(filter.SetFrameRate(3), S_OK);  // 7
    EXPECT_EQ(store.Held("FrameRate"), 10u);

    // A minimum above the maximum (stored so by hand): the minimum wins, as it is applied last.
    EncoderStore crossed;
    crossed.Put("FrameMaxRate", 10);
    crossed.Put("FrameMinRate", 20);
    CStreamEncoderFilter other;
    EXPECT_EQ(other.SetFrameRate(0), S_OK);
    EXPECT_EQ(crossed.Held("FrameRate"), 20u);
}

TEST(FrameRateSetters, AnIndexAboveNineKeepsTheHeldRateAndStillLimitsAndWrites) {
    EncoderStore store;
    store.Put("FrameRate", 7);
    CStreamEncoderFilter filter;
    EXPECT_EQ(filter.SetFrameRate(10), S_OK);
    EXPECT_EQ(store.Held("FrameRate"), 7u);
    EXPECT_EQ(filter.SetFrameMaxRate(5), S_OK);  // 5
    EXPECT_EQ(filter.SetFrameRate(0xFFFFFFFF), S_OK);
    EXPECT_EQ(store.Held("FrameRate"), 5u);
    EXPECT_EQ(filter.SetFrameMinRate(12), S_OK);  // keeps 3
    EXPECT_EQ(store.Held("FrameMinRate"), 3u);
    EXPECT_EQ(filter.SetFrameMaxRate(10), S_OK);  // keeps 5
    EXPECT_EQ(store.Held("FrameMaxRate"), 5u);
    uint32_t index = 0;
    EXPECT_EQ(filter.GetFrameRate(&index), S_OK);
    EXPECT_EQ(index, 5u);
}
