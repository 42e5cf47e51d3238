// A host calls the getters and setters on its thread while a stream starts (ReadSettings) and
// drains (WriteStatistics) on another: the values in memory have their own lock, every batch is
// whole, and the store ends up holding what memory holds.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CStreamEncoderFilter.h"
#include "EncoderStore.h"

using namespace ferrolite;
using ferrolite::testing::EncoderStore;
using ferrolite::testing::ReportRecorder;

TEST(StreamEncoderSettingsConcurrency, HostCallsWhileStreamsStartAndDrain) {
    EncoderStore store;
    ReportRecorder reports;
    CStreamEncoderFilter filter(reports.Sink());
    constexpr int kRounds = 60;

    std::atomic<bool> hostDone{false};
    std::thread streaming([&] {
        EncoderRunStatistics run;
        for (int i = 0; !hostDone.load() || i < 5; ++i) {
            const EncoderSettingValues v = filter.ReadSettings();
            EXPECT_TRUE(v.dct == 0 || v.dct == 1);
            EXPECT_TRUE(v.mpegType == 1 || v.mpegType == 2);
            run.frameNumber = i;
            run.pushedFrames = i / 2;
            filter.WriteStatistics(run);
            for (int k = 0; k < 200; ++k)
                EXPECT_LE(filter.Settings().doubleLine, 1u);
        }
    });

    IStreamEncoderConfig& config = filter;
    for (int i = 0; i < kRounds; ++i) {
        const uint32_t bit = static_cast<uint32_t>(i % 2);
        EXPECT_EQ(config.SetDCT(bit), S_OK);
        EXPECT_EQ(config.SetMpegType(1 + bit), S_OK);
        EXPECT_EQ(config.SetDataRate(1000 + static_cast<uint32_t>(i)), S_OK);
        // Bursts of the calls that touch memory only, so they overlap the stream's batches.
        uint32_t fdct = 0;
        for (int k = 0; k < 200; ++k)
            EXPECT_EQ(config.SetMpegDoubleLine(bit), S_OK);
        for (int k = 0; k < 200; ++k)
            EXPECT_EQ(config.SetMpegFDCTMode(bit), S_OK);
        for (int k = 0; k < 200; ++k)
            EXPECT_EQ(config.GetMpegFDCTMode(&fdct), S_OK);
        EXPECT_EQ(config.SetFrameMaxRate(static_cast<uint32_t>(i % 10)), S_OK);
        EXPECT_EQ(config.SetFrameMinRate(static_cast<uint32_t>((i + 3) % 10)), S_OK);
        EXPECT_EQ(config.SetFrameRate(static_cast<uint32_t>((i + 5) % 10)), S_OK);
        uint32_t value = 0, channels = 0;
        EXPECT_EQ(config.GetDCT(&value), S_OK);
        EXPECT_EQ(config.GetFrameRate(&value), S_OK);
        EXPECT_LE(value, 9u);
        EXPECT_EQ(config.GetAudioRate(&value, &channels), S_OK);
    }
    hostDone = true;
    streaming.join();

    EXPECT_TRUE(reports.Texts().empty());
    const EncoderSettingValues v = filter.Settings();
    EXPECT_EQ(store.Held("DCT"), v.dct);
    EXPECT_EQ(store.Held("MpegTypeFlg"), v.mpegType);
    EXPECT_EQ(store.Held("VideoBitRate"), 1000u + kRounds - 1);
    EXPECT_EQ(store.Held("FrameMaxRate"), v.frameMaxRate);
    EXPECT_EQ(store.Held("FrameMinRate"), v.frameMinRate);
    EXPECT_EQ(store.Held("FrameRate"), v.frameRate);
    EXPECT_GE(v.frameMaxRate, v.frameMinRate);
}
