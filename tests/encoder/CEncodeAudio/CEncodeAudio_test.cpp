/*
 * Checks which settings the MPEG audio encoder stage accepts, how its runs end and which frames it
 * hands to a sink stage. SetConfiguration tests the index ranges and reports a bad one in a
 * message box; a bit rate that the encoder cannot use in stereo passes there and makes StartLoop
 * fail instead, with the reason in the log. Tests that start the sink themselves do so before
 * starting the encoder and stop it after the encoder has ended, because the encoder's frames go to
 * it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "CEncodeAudio/CEncodeAudio.h"
#include "encoder/audioEncoder/AudioTestSupport.h"
#include "messagebox/MessageBox.h"
#include "platform/MessageRecorder.h"

using namespace quenmark;

namespace {

using audiotest::LogCapture;
using audiotest::runChain;
using audiotest::SinkStage;

TEST(CEncodeAudio, ConfigurationIsChecked) {
    platform::MessageRecorder boxes;
    CEncodeAudio stage;
    EXPECT_STREQ(stage.Name(), "MPEG Audio Encoder Module");
    struct Case {
        int bitrate, sampling, mode, protection;
        const char* text;
    } refused[] = {
        {0, 1, 0, 1, "Invalid MPEG audio bitrate index 0 (allowed rage is 1 ... 14)."},
        {15, 1, 0, 1, "Invalid MPEG audio bitrate index 15 (allowed rage is 1 ... 14)."},
        {11, 3, 0, 1, "Invalid MPEG audio sampling index 3 (allowed rage is 0 ... 2)."},
        {11, -1, 0, 1, "Invalid MPEG audio sampling index -1 (allowed rage is 0 ... 2)."},
        {11, 1, 4, 1, "Invalid MPEG audio mode index 4 (allowed rage is 0 ... 3)."},
        {11, 1, 0, 2, "Invalid MPEG audio protection bit 2 (allowed rage is 0 ... 1)."},
    };
    // Each row breaks one value, just outside its range where possible. The recorder is cleared
    // every time, so the count of 1 shows that this call alone raised exactly one box.
    for (const auto& c : refused) {
        boxes.clear();
        EXPECT_EQ(stage.SetConfiguration(c.bitrate, c.sampling, c.mode, c.protection, 1), 0u);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, c.text);
        EXPECT_EQ(boxes.boxes()[0].caption, "MPEG Audio Encoder Module");
    }
    // Padding follows the sampling index: 0 (44.1 kHz) needs it to hold the bit rate, while 1 (48
    // kHz) gives whole frame sizes.
    EXPECT_EQ(stage.SetConfiguration(11, 0, 0, 0, 1), 1u);
    EXPECT_EQ(stage.PaddingAllowed(), 1);
    EXPECT_EQ(stage.SetConfiguration(2, 1, 0, 1, 1), 1u);  // refused only when the run starts
    EXPECT_EQ(stage.PaddingAllowed(), 0);
    EXPECT_EQ(stage.BitrateIndex(), 2);
}

// No configuration is set first, so the stage also has to start with its default values.
TEST(CEncodeAudio, ConfigurationIsRefusedWhileRunning) {
    platform::MessageRecorder boxes;
    CEncodeAudio stage;
    SinkStage sink;
    stage.SetNextStage(&sink, 0);
    ASSERT_TRUE(sink.StartLoop());
    ASSERT_TRUE(stage.StartLoop());
    EXPECT_EQ(stage.SetConfiguration(11, 1, 0, 1, 1), 0u);
    EXPECT_TRUE(boxes.contains("The configuration can not be changed while the module is running."));
    stage.StopAndWait();
    sink.StopAndWait();
}

TEST(CEncodeAudio, StereoRatesRefusedByTheEncoderEndTheStartPromptly) {
    // Layer II does not allow these four rates in stereo. Index 4, 64 kbps, is missing because it
    // is allowed.
    struct Case {
        int bitrateIndex, kbps;
    } cases[] = {{1, 32}, {2, 48}, {3, 56}, {5, 80}};
    for (const auto& c : cases) {
        LogCapture log;
        platform::MessageRecorder boxes;
        CEncodeAudio stage;
        SinkStage sink;
        stage.SetNextStage(&sink, 0);
        ASSERT_EQ(stage.SetConfiguration(c.bitrateIndex, 1, 0, 1, 1), 1u);
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(stage.StartLoop(), 0u);
        // The two-second limit proves that the failed start is reported at once and not found by
        // waiting for a timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        EXPECT_TRUE(audiotest::waitEnded(stage));
        EXPECT_EQ(stage.State(), STATE_ERROR);
        EXPECT_EQ(stage.Error(), ERROR_PROCESSING);
        EXPECT_EQ(log.text(), "ERROR in encode_init: For audio bitrate = " + std::to_string(c.kbps) +
                                  " kbps, mode must be MONO\r\n\r\n");
        EXPECT_TRUE(boxes.boxes().empty());  // an engine error goes to the log, not a box
    }
}

TEST(CEncodeAudio, ChainFrameCountAndSizes) {
    // floor(bytes / 4608) frames, then the final zero-padded (or silent) one.
    for (size_t pairs : {size_t{0}, size_t{1}, size_t{1151}, size_t{1152}, size_t{10000}}) {
        // A sample pair takes 4 bytes and a frame 1152 pairs. 1151 pairs give 4604 / 4608 + 1 = 1
        // frame, 1152 pairs give 2, the second one silent, and 10000 pairs give 8 + 1 = 9.
        const auto pcm = audiotest::tone(pairs, 48000.0);
        const auto r = runChain(11, 1, 1, pcm, 3333);
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.encodeState, STATE_FINISHED);
        EXPECT_EQ(r.sinkState, STATE_FINISHED);
        EXPECT_EQ(r.frames.size(), pairs * 4 / 4608 + 1) << pairs;
        // Index 11 is 224 kbps: 144 x 224000 / 48000 = 672 bytes, with no remainder to pad.
        for (const auto& f : r.frames)
            EXPECT_EQ(f.size(), 672u);
    }
    // At 44.1 kHz a frame needs 144 x 224000 / 44100 = 731 3/7 bytes. The remainder reaches a
    // whole byte at the third frame (9/7), so frames[2] has 732 bytes, and 49 x 3/7 = 21 frames
    // are padded. The fiftieth, final frame is left out of the count.
    const auto r = runChain(11, 0, 0, audiotest::noise(49 * 1152), 4608);
    ASSERT_EQ(r.frames.size(), 50u);
    size_t padded = 0;
    for (size_t i = 0; i < 49; ++i)
        padded += r.frames[i].size() == 732;
    EXPECT_EQ(padded, 21u);
    EXPECT_EQ(r.frames[2].size(), 732u);
}

TEST(CEncodeAudio, BlocksOtherThanAFrame) {
    // A short block is completed with silence; a block longer than a frame is refused.
    platform::MessageRecorder boxes;
    CEncodeAudio stage;
    SinkStage sink;
    stage.SetNextStage(&sink, 0);
    ASSERT_EQ(stage.SetConfiguration(11, 1, 0, 1, 1), 1u);
    ASSERT_TRUE(sink.StartLoop());
    ASSERT_TRUE(stage.StartLoop());
    EXPECT_TRUE(stage.PushInputData(std::calloc(1, 1000), 1000, 0));
    // 4612 bytes are one sample pair more than a frame. The first block has already become a frame
    // by then, which is why the sink still receives one.
    EXPECT_TRUE(stage.PushInputData(std::calloc(1, 4612), 4612, 0));
    EXPECT_TRUE(audiotest::waitEnded(stage));
    EXPECT_EQ(stage.State(), STATE_ERROR);
    EXPECT_TRUE(boxes.contains("Invalid PCM frame of 4612 bytes (a frame holds 4608 bytes)."));
    // The stage ends without an end marker: give the sink its queued frame before stopping it.
    EXPECT_TRUE(sink.waitForBlocks(1));
    sink.StopAndWait();
    const auto frames = sink.blocks();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 672u);
}

}  // namespace
