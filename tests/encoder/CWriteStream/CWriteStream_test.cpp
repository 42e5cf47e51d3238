/*
 * Drives the stage that writes incoming blocks to a file through its configuration and the three
 * ways a run can end: the end mark, a failed write and a stop. Each run configures first, starts
 * the loop, pushes heap blocks and calls StopAndWait before the state or the file is read. A
 * recorder captures message boxes, so refusals and failures are checked by their text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "CWriteStream/CWriteStream.h"
#include "clock/Clock.h"
#include "messagebox/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/Waits.h"

using namespace quenmark;

namespace {

using testsupport::readFile;

// Nothing here frees the block: it passes to the stage with the push, so it has to come from
// malloc.
void* copyOf(const std::string& text) {
    void* block = std::malloc(text.size());
    std::memcpy(block, text.data(), text.size());
    return block;
}

// On a timeout, the ASSERT leaves only this helper; the calling test is marked failed but still
// goes on to StopAndWait.
void waitEnded(CModule& m) {
    ASSERT_TRUE(testsupport::pollFor([&] { return !m.IsRunning(); }));
}

TEST(CWriteStream, ConfigurationChecksTheFileAndThePass) {
    platform::MessageRecorder boxes;
    testsupport::TempDir dir;
    const std::string path = dir.file("ws_config.bin");
    {
        std::ofstream old(path);
        old << "old contents";
    }
    CWriteStream stage;
    EXPECT_EQ(stage.SetConfiguration(path.c_str(), 0), 1u);
    EXPECT_EQ(readFile(path), "");  // created anew as a check
    EXPECT_EQ(stage.SetConfiguration(path.c_str(), 3), 0u);
    EXPECT_EQ(stage.SetConfiguration("/nonexistent-dir/x.m2v", 0), 0u);
    EXPECT_EQ(stage.SetConfiguration("", 0), 0u);
    EXPECT_EQ(boxes.texts(),
              (std::vector<std::string>{"Invalid parameter value vbrEncodingPass = 3",
                                        "Failed to open output file \"/nonexistent-dir/x.m2v\".",
                                        "Failed to open output file \"\"."}));
    EXPECT_EQ(boxes.boxes()[0].caption, "Stream Output Module");
}

TEST(CWriteStream, WritesEveryBlockInOrderAndFinishesAtTheEnd) {
    testsupport::TempDir dir;
    const std::string path = dir.file("ws_run.bin");
    CWriteStream stage;
    ASSERT_EQ(stage.SetConfiguration(path.c_str(), 0), 1u);
    ASSERT_EQ(stage.StartLoop(), 1u);
    // Configuring empties the file, so accepting this call would disturb the output of the current
    // run.
    EXPECT_EQ(stage.SetConfiguration(path.c_str(), 0), 0u);  // not while running
    std::string expected;
    for (int i = 0; i < 20; ++i) {
        // Lengths run from 100 to 119 and letters from 'a' to 't', so a lost, swapped or cut block
        // shows in the comparison.
        std::string chunk(static_cast<size_t>(100 + i), static_cast<char>('a' + i));
        expected += chunk;
        ASSERT_EQ(stage.PushInputData(copyOf(chunk), static_cast<uint32_t>(chunk.size()), 0), 1u);
    }
    stage.PushInputData(nullptr, 0, 0);
    // Waiting before StopAndWait lets the end mark finish the run, rather than the stop.
    waitEnded(stage);
    stage.StopAndWait();
    EXPECT_EQ(stage.State(), STATE_FINISHED);
    EXPECT_EQ(readFile(path), expected);
}

TEST(CWriteStream, ShortWriteIsAFileError) {
    platform::MessageRecorder boxes;
    CWriteStream stage;
    // On Linux /dev/full opens normally and fails on writing, so configuration succeeds and the
    // error appears only during the run.
    ASSERT_EQ(stage.SetConfiguration("/dev/full", 0), 1u);
    ASSERT_EQ(stage.StartLoop(), 1u);
    stage.PushInputData(copyOf(std::string(16, 'x')), 16, 0);
    waitEnded(stage);
    stage.StopAndWait();
    EXPECT_EQ(stage.State(), STATE_ERROR);
    EXPECT_EQ(stage.Error(), ERROR_FILE);
    EXPECT_TRUE(boxes.contains("Failed to write 16 bytes into output file \"/dev/full\" (rc = -1)."));
}

TEST(CWriteStream, StopEndsInState4) {
    testsupport::TempDir dir;
    const std::string path = dir.file("ws_stop.bin");
    CWriteStream stage;
    ASSERT_EQ(stage.SetConfiguration(path.c_str(), 0), 1u);
    ASSERT_EQ(stage.StartLoop(), 1u);
    stage.PushInputData(copyOf("abc"), 3, 0);
    // No end mark was pushed, so the stop decides the final state; whether "abc" reached the file
    // is left open.
    stage.Stop();
    stage.StopAndWait();
    EXPECT_EQ(stage.State(), STATE_STOPPED);
    EXPECT_EQ(stage.Error(), ERROR_STOPPED);
}

}  // namespace
