// A recording process that dies and a disk that fills: the recorder runs in a child process (so it
// can be killed, and its disk made small without touching ours) and reports each step.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

#include "Judges.h"
#include "platform/ChildProcess.h"
#include "platform/TempRegistry.h"
#include "support/TempDir.h"

namespace faultstest {
namespace {

using namespace std::chrono_literals;

struct Step {
    std::string name;
    std::vector<long long> values;
};

// The recorder's next report, or an empty step at the end of its output.
Step next(testsupport::ChildProcess& child) {
    std::string line;
    do {
        if (!child.readLine(line)) return {};
    } while (line.empty() || line[0] != '@');
    std::istringstream in(line.substr(1));
    Step step;
    in >> step.name;
    for (long long v; in >> v;) step.values.push_back(v);
    return step;
}

class ProcessFaults : public testing::Test {
  protected:
    platform::TempRegistry registry;  // the child inherits its stores
    testsupport::TempDir dir;
};

// Killed eight seconds into its recording, the recorder leaves a file that plays up to its last
// whole pack: at least seven seconds of pictures, no decoding error.
TEST_F(ProcessFaults, AKilledRecordingPlaysUpToItsLastPack) {
    const std::string rec = dir.path() + "/killed.mpg";
    testsupport::ChildProcess child(FAULT_RECORDER, {"--file", rec});
    ASSERT_TRUE(child.started());
    const Step start = next(child);
    ASSERT_EQ(start.name, "start");
    ASSERT_EQ(start.values.at(0), 0);
    std::this_thread::sleep_for(8s);
    child.kill(SIGKILL);
    EXPECT_EQ(child.wait(), 128 + SIGKILL);

    const std::string cut = CutAtLastPack(rec);
    EXPECT_GT(WalkPacks(testsupport::readBytes(cut)).count, 100u);
    EXPECT_EQ(DecodeErrors(cut), "");
    const std::vector<Picture> pictures = Pictures(cut);
    ASSERT_FALSE(pictures.empty());
    EXPECT_GE(pictures.back().time - pictures.front().time, 7.0) << pictures.size() << " pictures";
    EXPECT_GE(pictures.size(), 210u);
}

// The recording's disk fills: the host hears EC_ERRORABORT, StopCaptureToHDD returns within three
// seconds, the file holds whole packs only and plays, and the preview and the next recording work.
TEST_F(ProcessFaults, AFullDiskAbortsTheRecordingAndKeepsWholePacks) {
    std::filesystem::create_directory(dir.path() + "/small");
    const std::string rec = dir.path() + "/small/full.mpg", copy = dir.path() + "/full.mpg",
                      after = dir.path() + "/after.mpg";
    testsupport::ChildProcess child(FAULT_RECORDER, {"--file", rec, "--seconds", "20", "--fill-kb", "3000",
                                                     "--copy-to", copy, "--after", after});
    ASSERT_TRUE(child.started());
    const Step fill = next(child);
    ASSERT_TRUE(fill.name == "fill") << fill.name;
    const Step start = next(child);
    ASSERT_EQ(start.name, "start");
    ASSERT_EQ(start.values.at(0), 0);
    const Step abort = next(child);
    ASSERT_EQ(abort.name, "abort") << "3000 KiB last about six seconds";
    EXPECT_LT(abort.values.at(0), 12000);
    const Step stop = next(child);
    ASSERT_EQ(stop.name, "stop");
    EXPECT_EQ(stop.values.at(0), 0);
    EXPECT_LT(stop.values.at(1), 3000) << "ms";
    EXPECT_EQ(next(child).name, "preview-shows") << "the preview runs on";
    const Step copied = next(child);
    ASSERT_EQ(copied.name, "copied");
    ASSERT_GT(copied.values.at(0), 0);
    const Step again = next(child);
    ASSERT_EQ(again.name, "after");
    EXPECT_EQ(again.values, (std::vector<long long>{0, 0}));
    EXPECT_EQ(next(child).name, "done");
    EXPECT_EQ(child.wait(), 0);

    const std::vector<uint8_t> bytes = testsupport::readBytes(copy);
    const Packs packs = WalkPacks(bytes);
    EXPECT_TRUE(packs.wholeOnly) << bytes.size() << " bytes, whole packs end at " << packs.wholeEnd;
    EXPECT_GT(bytes.size(), 2000000u);
    EXPECT_EQ(DecodeErrors(copy), "");
    EXPECT_EQ(DecodeErrors(after), "");
    EXPECT_FALSE(Pictures(after).empty());
}

}  // namespace
}  // namespace faultstest
