// The system stage: configuration, delivery to the hook or the file, end, stop and failure.

#include "CEncodeSystem/CEncodeSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "clock/Clock.h"
#include "encoder/mpeg1System/MuxStreamParser.h"
#include "encoder/mpeg1System/SyntheticStreams.h"
#include "messagebox/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "support/TempDir.h"
#include "support/Waits.h"
#include "systemCalls/logfile.h"

using namespace quenmark;

using namespace muxtest;

namespace {

// A file that is missing or can't be opened gives an empty Block, the same result as an empty
// file. A caller that needs to tell the two apart has to check for existence as well.
Block readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Block(std::istreambuf_iterator<char>(in), {});
}

// Shared between the running stage, which fills it through collectPack, and the test, which reads
// it without the lock once the stage has ended.
struct Collected {
    std::mutex mutex;
    Block bytes;
    int calls = 0;
    // Compared with the zero-based count before it is raised: 5 lets calls 0 to 4 pass and refuses
    // the sixth. The default -1 matches no call, as the count starts at 0.
    int refuseAfter = -1;  // refuse the call with this number
};

// Returns 1 to accept a pack and 0 to refuse it. A refused call is still counted, but its bytes
// are not kept.
int collectPack(void* data, unsigned int length, void* user) {
    auto* c = static_cast<Collected*>(user);
    std::lock_guard lock(c->mutex);
    if (c->calls++ == c->refuseAfter) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    c->bytes.insert(c->bytes.end(), p, p + length);
    return 1;
}

// Sends one whole input. The malloc copies are handed to the stage and not freed here. A null
// pointer with length 0 marks the end of that input only, so a run finishes by itself only after
// both inputs have had theirs; pass end = false to keep the stage waiting.
void push(CEncodeSystem& stage, const std::vector<Block>& blocks, uint32_t input, bool end = true) {
    for (const Block& b : blocks) {
        void* copy = std::malloc(b.size());
        std::memcpy(copy, b.data(), b.size());
        stage.PushInputData(copy, static_cast<uint32_t>(b.size()), input);
    }
    if (end) stage.PushInputData(nullptr, 0, input);
}

// Also true for a stage that never started, so callers assert StartLoop first and check State
// afterwards to learn how the run ended.
bool waitEnd(CEncodeSystem& stage) {
    return testsupport::pollFor([&] { return !stage.IsRunning(); });
}

class CEncodeSystemTest : public ::testing::Test {
  protected:
    void SetUp() override { setLogfileName(log.c_str()); }
    void TearDown() override { closeLogfile(); }
    // Closes the log before reading it, so that buffered text is on disk. A test that goes on
    // logging afterwards has to call setLogfileName again.
    std::string logText() {
        closeLogfile();
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Has to stay above log and out: members are initialised in the order of declaration, and both
    // paths are built from dir.
    testsupport::TempDir dir;
    std::filesystem::path log = dir.file("log.txt");
    std::filesystem::path out = dir.file("out.mpg");
    platform::MessageRecorder boxes;
};

}  // namespace

TEST_F(CEncodeSystemTest, ConfigurationChecks) {
    CEncodeSystem stage;
    EXPECT_STREQ(stage.Name(), "MPEG System Encoder Module");
    EXPECT_EQ(stage.SetConfiguration("", 3, 0, 0), 0u);
    EXPECT_EQ(stage.SetConfiguration("", 0, 0, 0), 0u);
    EXPECT_EQ(stage.SetConfiguration("/nonexistent-dir/x.mpg", 1, 0, 0), 0u);
    const auto texts = boxes.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Invalid MPEG Standard 3 (allowed range is 1 ... 2).");
    EXPECT_EQ(texts[1], "Invalid MPEG Standard 0 (allowed range is 1 ... 2).");
    EXPECT_EQ(texts[2], "Failed to open output file \"/nonexistent-dir/x.mpg\".");
    EXPECT_EQ(boxes.boxes()[0].caption, "MPEG System Encoder Module");

    // The check creates the file; an unconfigured stage does not start.
    EXPECT_EQ(stage.SetConfiguration(out.c_str(), 2, 0, 0), 1u);
    EXPECT_TRUE(std::filesystem::exists(out));
    CEncodeSystem unconfigured;
    // Neither failing start in this test shows a message: the count below is the three refused
    // configurations above plus the one of the stage named refused, 3 + 1 = 4.
    EXPECT_EQ(unconfigured.StartLoop(), 0u);
    EXPECT_EQ(unconfigured.State(), STATE_ERROR);
    // A stage whose output could not be opened fails its start without a second, wrong reason.
    CEncodeSystem refused;
    EXPECT_EQ(refused.SetConfiguration("/nonexistent-dir/y.mpg", 2, 0, 0), 0u);
    EXPECT_EQ(refused.StartLoop(), 0u);
    EXPECT_EQ(refused.State(), STATE_ERROR);
    ASSERT_EQ(boxes.texts().size(), 4u) << boxes.texts().back();
    EXPECT_EQ(boxes.texts()[3], "Failed to open output file \"/nonexistent-dir/y.mpg\".");

    // With no input pushed the stage stays running, which is what makes the next configuration
    // fail. It has to be stopped explicitly, since no end of input will arrive.
    ASSERT_EQ(stage.StartLoop(), 1u);
    EXPECT_EQ(stage.SetConfiguration("", 1, 0, 0), 0u);
    EXPECT_TRUE(boxes.contains("The configuration can not be changed while the module is running."));
    stage.StopAndWait();
    EXPECT_EQ(stage.State(), STATE_STOPPED);
    EXPECT_EQ(stage.Error(), ERROR_STOPPED);
}

// Both standards, to a file and to the hook; with a hook the file is created and stays empty.
TEST_F(CEncodeSystemTest, RunsToTheEndIntoFileOrHook) {
    // Made once and pushed in all four runs, so the same bytes are the expected result for both
    // standards and both outputs.
    const auto video = makeVideo({.pictures = 30});
    const auto audio = makeAudio({.frames = 42});
    for (uint32_t standard : {1u, 2u}) {
        for (bool withHook : {false, true}) {
            SCOPED_TRACE("standard " + std::to_string(standard) + (withHook ? " hook" : " file"));
            Collected collected;
            CEncodeSystem stage;
            // The hook is set before the configuration and the start, so no pack of this run can
            // go elsewhere.
            if (withHook) stage.SetOutputHook(collectPack, &collected);
            ASSERT_EQ(stage.SetConfiguration(out.c_str(), standard, 0, 0), 1u);
            ASSERT_EQ(stage.StartLoop(), 1u);
            push(stage, video, 0);
            push(stage, audio, 1);
            ASSERT_TRUE(waitEnd(stage));
            EXPECT_EQ(stage.State(), STATE_FINISHED);
            // Read only after the stage has ended; before that the file could still be incomplete.
            const Block file = readFile(out);
            const Block& stream = withHook ? collected.bytes : file;
            if (withHook) {
                EXPECT_TRUE(std::filesystem::exists(out));
                // The file run comes first and writes to the same path, so an empty file here also
                // shows that the hook run discarded the earlier content.
                EXPECT_TRUE(file.empty());
            }
            const Stream s = parse(stream, standard == 2);
            ASSERT_TRUE(s.ok()) << s.error;
            // Multiplexing must not alter the payload: the streams taken back out of the packs
            // have to equal the pushed blocks joined end to end.
            EXPECT_EQ(s.video, concat(video));
            EXPECT_EQ(s.audio, concat(audio));
        }
    }
    EXPECT_TRUE(boxes.texts().empty());
}

// Runs may follow one another on the same stage; each starts a new stream.
TEST_F(CEncodeSystemTest, RunWithoutOutputDiscardsThePacks) {
    CEncodeSystem stage;
    // The sequence 1, 2, 1 switches the standard in both directions on one object, so state left
    // over from the previous run would show.
    for (uint32_t standard : {1u, 2u, 1u}) {
        ASSERT_EQ(stage.SetConfiguration("", standard, 0, 0), 1u);
        ASSERT_EQ(stage.StartLoop(), 1u);
        push(stage, makeVideo({.pictures = 15}), 0);
        push(stage, makeAudio({.frames = 21}), 1);
        ASSERT_TRUE(waitEnd(stage));
        EXPECT_EQ(stage.State(), STATE_FINISHED);
    }
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(CEncodeSystemTest, MultiplexerFailureEndsTheStageWithError) {
    {
        CEncodeSystem stage;
        ASSERT_EQ(stage.SetConfiguration("", 2, 0, 0), 1u);
        ASSERT_EQ(stage.StartLoop(), 1u);
        // The zero vbvDelay is what makes the multiplexer fail, and the log line expected below
        // reports it for index 0. The stage may fail while blocks are still being pushed, so push
        // does not look at the results.
        push(stage, makeVideo({.pictures = 15, .vbvDelay = 0}), 0);
        push(stage, makeAudio({.frames = 21}), 1);
        ASSERT_TRUE(waitEnd(stage));
        EXPECT_EQ(stage.State(), STATE_ERROR);
        EXPECT_EQ(stage.Error(), ERROR_PROCESSING);
        EXPECT_NE(logText().find("ERROR in chunkVideo: BUFFER = 0 ########(i=0)"), std::string::npos);
    }
    {
        // The hook refusing a pack ends the run the same way.
        Collected collected;
        collected.refuseAfter = 5;
        // The block above closed the log through logText, so it is named again before this stage
        // can write to it.
        setLogfileName(log.c_str());
        CEncodeSystem stage;
        stage.SetOutputHook(collectPack, &collected);
        ASSERT_EQ(stage.SetConfiguration("", 1, 0, 0), 1u);
        ASSERT_EQ(stage.StartLoop(), 1u);
        push(stage, makeVideo({.pictures = 15}), 0);
        push(stage, makeAudio({.frames = 21}), 1);
        ASSERT_TRUE(waitEnd(stage));
        EXPECT_EQ(stage.State(), STATE_ERROR);
        // Five packs accepted plus the refused one make 6. A higher count would mean that the
        // stage went on delivering after the refusal.
        EXPECT_EQ(collected.calls, 6);
        EXPECT_NE(logText().find("ERROR in systemEncoder: Could not transmit output stream."),
                  std::string::npos);
    }
    {
        // A file that takes no bytes.
        setLogfileName(log.c_str());
        CEncodeSystem stage;
        // This Linux device can be opened but reports a full disk on writing, so the configuration
        // succeeds and the failure appears only during the run.
        ASSERT_EQ(stage.SetConfiguration("/dev/full", 2, 0, 0), 1u);
        ASSERT_EQ(stage.StartLoop(), 1u);
        push(stage, makeVideo({.pictures = 15}), 0);
        push(stage, makeAudio({.frames = 21}), 1);
        ASSERT_TRUE(waitEnd(stage));
        EXPECT_EQ(stage.State(), STATE_ERROR);
        EXPECT_EQ(stage.Error(), ERROR_PROCESSING);
        EXPECT_NE(logText().find("ERROR in PSEncoder: Could not write to output file."), std::string::npos);
    }
    // Failures during a run go to the log only; message boxes are left to configuration errors.
    EXPECT_TRUE(boxes.texts().empty());
}

// A stop while the stage waits for input ends it in state 4; nothing is left behind.
TEST_F(CEncodeSystemTest, StopWhileWaiting) {
    CEncodeSystem stage;
    ASSERT_EQ(stage.SetConfiguration(out.c_str(), 1, 0, 0), 1u);
    ASSERT_EQ(stage.StartLoop(), 1u);
    // Both inputs are left without an end, so the stage can't reach STATE_FINISHED and only the
    // stop can end it.
    push(stage, makeVideo({.pictures = 5}), 0, false);
    push(stage, makeAudio({.frames = 8}), 1, false);
    // Gives the stage time to use up the short input and begin waiting, which is the situation to
    // be stopped.
    platform::sleepMs(20);
    stage.Stop();
    ASSERT_TRUE(waitEnd(stage));
    EXPECT_EQ(stage.State(), STATE_STOPPED);
    EXPECT_EQ(stage.Error(), ERROR_STOPPED);
    // Stopping a stage that has already ended must return instead of waiting for a second end.
    stage.StopAndWait();
}
