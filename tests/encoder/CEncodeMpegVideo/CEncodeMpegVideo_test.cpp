/*
 * Tests the video encoder stage without a real coder: first the checks and adjustments in
 * SetConfiguration, then whole runs. In a run the test pushes picture blocks, the stage collects a
 * look-ahead window, calls the virtual coder methods and passes their output to a sink that
 * records it until the null end block arrives. Picture counts go to a parent control module. The
 * fixture keeps the order: parent and sink are attached and the sink is running before the stage
 * starts, and the stage has ended before the sink is stopped.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "CControlModule/CControlModule.h"
#include "CEncodeMpegVideo/CEncodeMpegVideo.h"
#include "clock/Clock.h"
#include "messagebox/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "support/Waits.h"

using namespace quenmark;

namespace {

// The pipeline's values: what every run passes.
VideoEncoderSettings pipelineValues() {
    // The high water mark is the smaller number and the low one the larger, and the start value
    // lies between them: 98304 <= 999423 <= 1835007. The buffer size is 112 x 16384. Fields not
    // named here keep their defaults.
    return VideoEncoderSettings{.mpegStandard = 2,
                                .bitRate = 4000000,
                                .aspectRatioCode = 2,
                                .frameRateCode = 4,
                                .vbvBufferSize = 1835008,
                                .vbvLowWaterMark = 1835007,
                                .vbvHighWaterMark = 98304,
                                .vbvStartValue = 999423,
                                .lookAheadPictures = 3};
}

using Change = void (*)(VideoEncoderSettings&);

TEST(CEncodeMpegVideoConfig, EachCheckShowsItsMessageAndStoresNothing) {
    struct Case {
        Change change;
        const char* text;
    } cases[] = {
        {[](VideoEncoderSettings& v) { v.mpegStandard = 0; },
         "Invalid MPEG Standard 0 (allowed range is 1 ... 2)."},
        {[](VideoEncoderSettings& v) { v.mpegStandard = 3; },
         "Invalid MPEG Standard 3 (allowed range is 1 ... 2)."},
        {[](VideoEncoderSettings& v) { v.upperBitRate = 4000000; },
         "Invalid upper bit rate 4000000 for VBR encoding with mean bit rate 4000000."},
        {[](VideoEncoderSettings& v) { v.aspectRatioCode = 0; },
         "Invalid aspect ratio code 0 (allowed range is 1 ... 14)."},
        {[](VideoEncoderSettings& v) { v.aspectRatioCode = 15; },
         "Invalid aspect ratio code 15 (allowed range is 1 ... 14)."},
        {[](VideoEncoderSettings& v) { v.frameRateCode = 9; },
         "Invalid frame rate code 9 (allowed range is 1 ... 8)."},
        {[](VideoEncoderSettings& v) { v.intraDcPrecision = 11; },
         "Invalid INTRA DC precision 11 bit (allowed range is 8 ... 10)."},
        {[](VideoEncoderSettings& v) { v.intraMatrixSelection = 3; },
         "Invalid Intra quantizer matrix selection 3 (allowed range is 0 ... 2)."},
        {[](VideoEncoderSettings& v) { v.nonIntraMatrixSelection = 3; },
         "Invalid non Intra quantizer matrix selection 3 (allowed range is 0 ... 2)."},
        {[](VideoEncoderSettings& v) { v.qScaleType = 2; },
         "Invalid quantizer scale type 2 (allowed range is 0 or 1)."},
        {[](VideoEncoderSettings& v) { v.vbvBufferSize = 16383; },
         "Invalid VBV buffer size 16383 (must be multiple of 16384)."},
        {[](VideoEncoderSettings& v) { v.vbvBufferSize = 0; },
         "Invalid VBV buffer size 0 (must be multiple of 16384)."},
        {[](VideoEncoderSettings& v) { v.vbvLowWaterMark = 1835009; },
         "Invalid low water mark 1835009 of VBV control (allowed range is 1 ... 1835008 (VBV buffer size))."},
        {[](VideoEncoderSettings& v) { v.vbvHighWaterMark = 1835007; },
         "Invalid high water mark 1835007 of VBV control (allowed range is 0 ... 1835007 (low water mark))."},
        {[](VideoEncoderSettings& v) { v.vbvTarget = 5; },
         "Invalid VBV buffer target value 5 (allowed range is 0 (free) or 98304 ... 1835007 (high and low "
         "water marks))."},
        {[](VideoEncoderSettings& v) { v.vbvStartValue = 5; },
         "Invalid VBV buffer start value 5 (allowed range is 98304 ... 1835007 (high and low water marks))."},
        {[](VideoEncoderSettings& v) { v.fixedQuantiser = 32; },
         "Invalid fixed quantizer 32 (allowed range is 0 ... 31)."},
    };
    CEncodeMpegVideo stage;
    ASSERT_EQ(stage.SetConfiguration(pipelineValues()), 1u);
    // A copy, taken after a valid configuration, so that each refused call can be compared with
    // the settings that must survive it.
    const VideoEncoderSettings before = stage.Config();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        platform::MessageRecorder boxes;
        // Starts again from valid values, so a case differs only in the field it changes.
        VideoEncoderSettings x = pipelineValues();
        c.change(x);
        EXPECT_EQ(stage.SetConfiguration(x), 0u);
        // Exactly one box is expected even where a change breaks later rules too. A buffer size of
        // 16383 also puts the low water mark out of range, yet only the size is reported, so
        // checking stops at the first failure and its order matters.
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.text});
        // The byte comparison covers all fields, including those no case changes.
        EXPECT_EQ(std::memcmp(&before, &stage.Config(), sizeof before), 0);
    }
}

TEST(CEncodeMpegVideoConfig, StoredValuesFollowTheStandard) {
    CEncodeMpegVideo stage;
    VideoEncoderSettings x = pipelineValues();
    x.mpegStandard = 1;
    x.upperBitRate = 100;  // forced to 0 for MPEG-1
    x.frameRateCode = 3;
    x.dropFrameFlag = 1;  // only with frame rate code 4
    x.mpeg1PictureOption1 = 1;
    x.intraDcPrecision = 10;  // forced to 8 for MPEG-1
    x.vbvStartValue = 0;      // start value 0 = the low water mark
    x.lookAheadPictures = 0;  // look-ahead 0 = 1
    ASSERT_EQ(stage.SetConfiguration(x), 1u);
    const auto& c = stage.Config();
    EXPECT_EQ(c.upperBitRate, 0u);
    EXPECT_EQ(c.dropFrameFlag, 0u);
    EXPECT_EQ(c.mpeg1PictureOption1, 1u);
    EXPECT_EQ(c.intraDcPrecision, 8u);
    EXPECT_EQ(c.vbvStartValue, 1835007u);
    EXPECT_EQ(c.lookAheadPictures, 1u);
    // x still holds the values from the first call, since the adjustments go only into the stored
    // copy. Under MPEG-2 the precision 10 and the drop frame flag therefore take effect, while the
    // MPEG-1 picture option is now the one cleared.
    x.mpegStandard = 2;
    x.frameRateCode = 4;
    x.upperBitRate = 5000000;
    ASSERT_EQ(stage.SetConfiguration(x), 1u);
    EXPECT_EQ(stage.Config().dropFrameFlag, 1u);
    EXPECT_EQ(stage.Config().mpeg1PictureOption1, 0u);
    EXPECT_EQ(stage.Config().intraDcPrecision, 10u);
    EXPECT_EQ(stage.Config().upperBitRate, 5000000u);
    // (trunc(4000000 / 29.97) + VBV size) / 8
    EXPECT_EQ(stage.OutputBlockSize(), (133466u + 1835008u) / 8);
}

// Collects what the stage hands on; null blocks are recorded as empty strings.
class Sink : public CModule {
  public:
    Sink() : CModule("Sink") {}
    std::vector<std::string> received() {
        // The sink's thread appends while the test thread may read, so the list is returned as a
        // copy made under the lock.
        std::lock_guard lock(mutex_);
        return received_;
    }

  protected:
    void MainLoop() override {
        if (!inputFifo[0].Create(0, 0)) return;
        UpdateStatus(STATE_RUNNING);
        // Signalled only once the input queue exists, so that a started sink can take blocks.
        SignalStarted();
        while (State() == STATE_RUNNING) {
            void* data;
            uint32_t length;
            if (!FetchInputData(&data, &length, 0)) break;
            // Locked after the fetch, so waiting for input never blocks a reader of the list.
            std::lock_guard lock(mutex_);
            received_.emplace_back(static_cast<char*>(data), length);
            // The sink owns each block it fetches and frees it after copying. For the null end
            // block free() does nothing.
            std::free(data);
            if (!data) UpdateStatus(STATE_FINISHED);
        }
        inputFifo[0].Close();
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> received_;
};

// A parent without children: it only gives the stage a place to report its coded and dropped
// pictures.
class Top : public CControlModule {
  public:
    Top() : CControlModule("Top") {}

  protected:
    void CreateChildren() override {}
};

// A coder that writes one byte per picture: the number of pictures in its window.
class WindowCoder : public CEncodeMpegVideo {
  public:
    // Written on the stage's thread without a lock, so tests read these members only after
    // finish().
    std::vector<uint32_t> windows;
    uint32_t initWidth = 0, initHeight = 0;
    bool exited = false;

  protected:
    uint32_t InitEncoder(uint32_t w, uint32_t h) override {
        initWidth = w;
        initHeight = h;
        return 1;
    }
    uint32_t EncodeFrame(uint8_t*, uint8_t*, uint8_t* const*, uint32_t count, uint8_t* output, uint32_t,
                         uint32_t* written) override {
        windows.push_back(count);
        // One digit is enough because the look-ahead here is 3. The sink's strings then show the
        // window sizes directly.
        output[0] = static_cast<uint8_t>('0' + count);
        *written = 1;
        return 1;
    }
    void ExitEncoder() override { exited = true; }
};

// A picture block: the 32-byte header and a picture header (planes are not read here).
void* pictureBlock(uint32_t flags, uint16_t width = 64, uint16_t height = 48) {
    const uint32_t size = 32 + 64 + 64;
    auto* b = static_cast<uint8_t*>(std::calloc(1, size));
    auto put32 = [&](uint32_t at, uint32_t v) { std::memcpy(b + at, &v, 4); };
    put32(0, size);
    put32(4, 32);
    put32(32 + 0, 0x59555620);
    put32(32 + 4, 64);
    std::memcpy(b + 32 + 8, &width, 2);
    std::memcpy(b + 32 + 10, &height, 2);
    put32(32 + 32, flags);
    return b;
}

void waitEnded(CModule& m) {
    // A failed ASSERT leaves only this helper, so the caller still goes on to stop the modules.
    ASSERT_TRUE(testsupport::pollFor([&] { return !m.IsRunning(); }));
}

class VideoStage : public ::testing::Test {
  protected:
    void start(CEncodeMpegVideo& stage) {
        ASSERT_EQ(stage.SetConfiguration(pipelineValues()), 1u);
        stage.SetParent(&top);
        stage.SetNextStage(&sink, 0);
        // The sink must be running first, as the stage may send output as soon as it starts.
        ASSERT_EQ(sink.StartLoop(), 1u);
        ASSERT_EQ(stage.StartLoop(), 1u);
    }
    void finish(CEncodeMpegVideo& stage) {
        // Waits for the stage to end by itself, so a test has to push the null end block or cause
        // an error before calling finish().
        waitEnded(stage);
        stage.StopAndWait();
        if (stage.State() != STATE_FINISHED) sink.Stop();  // no end will reach it
        waitEnded(sink);
        sink.StopAndWait();
    }
    // Fixture members outlive the stage, which is local to each test, so the pointers handed over
    // in start() stay valid.
    Top top;
    Sink sink;
};

TEST_F(VideoStage, EndRightAfterStartSendsOnlyTheSequenceEndCode) {
    CEncodeMpegVideo stage;
    start(stage);
    // No picture reaches the stage, so the base class without a coder is enough here.
    stage.PushInputData(nullptr, 0, 0);
    finish(stage);
    EXPECT_EQ(stage.State(), STATE_FINISHED);
    // The explicit length 4 is needed because the code starts with zero bytes, which would end a C
    // string at once.
    EXPECT_EQ(sink.received(), (std::vector<std::string>{std::string("\x00\x00\x01\xB7", 4), ""}));
}

TEST_F(VideoStage, FirstPictureMustCarryAGopHeader) {
    platform::MessageRecorder boxes;
    WindowCoder stage;
    start(stage);
    // Lacks the 0x20 that the first picture carries in the runs that get as far as the coder.
    stage.PushInputData(pictureBlock(0x01), 160, 0);
    stage.PushInputData(nullptr, 0, 0);  // the window fills up to the end first
    finish(stage);
    EXPECT_EQ(stage.State(), STATE_ERROR);
    EXPECT_EQ(stage.Error(), ERROR_PROCESSING);
    EXPECT_TRUE(boxes.contains("The first picture of a sequence must be a GOP header."));
    // A failed run sends neither a sequence end code nor an end block, which is why finish() stops
    // the sink itself. ExitEncoder is still called although nothing was coded.
    EXPECT_TRUE(sink.received().empty());
    EXPECT_TRUE(stage.windows.empty());
    EXPECT_TRUE(stage.exited);
}

TEST_F(VideoStage, LookAheadWindowShrinksAtTheEndAndDummiesCountAsDropped) {
    WindowCoder stage;
    start(stage);
    // The first picture has a size of its own, 352 x 288 against 64 x 48 for the others, to show
    // that InitEncoder gets the size of the first one.
    stage.PushInputData(pictureBlock(0x20 | 0x80 | 0x01, 352, 288), 160, 0);
    stage.PushInputData(pictureBlock(0x02), 160, 0);
    stage.PushInputData(pictureBlock(0x08), 160, 0);
    stage.PushInputData(pictureBlock(0x04), 160, 0);
    stage.PushInputData(nullptr, 0, 0);
    finish(stage);
    EXPECT_EQ(stage.State(), STATE_FINISHED);
    // With a look-ahead of 3, pictures 0-2 and 1-3 fill the window; after the end only 2-3 and
    // then 3 are left. All four go through EncodeFrame, though one of them is counted as dropped
    // below.
    EXPECT_EQ(stage.windows, (std::vector<uint32_t>{3, 3, 2, 1}));
    EXPECT_EQ(stage.initWidth, 352u);
    EXPECT_EQ(stage.initHeight, 288u);
    EXPECT_EQ(sink.received(),
              (std::vector<std::string>{"3", "3", "2", "1", std::string("\x00\x00\x01\xB7", 4), ""}));
    EXPECT_EQ(top.CodedPictures(), 3u);
    EXPECT_EQ(top.DroppedPictures(), 1u);
}

TEST_F(VideoStage, WithoutACoderThePictureEndsTheRunWithAnError) {
    CEncodeMpegVideo stage;
    start(stage);
    // Carries the 0x20 flag, so the run passes the first-picture check and fails only for want of
    // a coder.
    stage.PushInputData(pictureBlock(0x20 | 0x01), 160, 0);
    stage.PushInputData(nullptr, 0, 0);
    finish(stage);
    EXPECT_EQ(stage.State(), STATE_ERROR);
    EXPECT_EQ(stage.Error(), ERROR_PROCESSING);
}

TEST_F(VideoStage, BlockWithoutPictureIsRefused) {
    platform::MessageRecorder boxes;
    WindowCoder stage;
    start(stage);
    // 8 bytes are shorter than the 32-byte block header. No end block follows, so the refusal
    // alone has to end the run, without waiting for a full window.
    stage.PushInputData(std::calloc(1, 8), 8, 0);
    finish(stage);
    EXPECT_EQ(stage.Error(), ERROR_PROCESSING);
    EXPECT_TRUE(boxes.contains("No picture data found in input buffer."));
}

}  // namespace
