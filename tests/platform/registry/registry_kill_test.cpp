// A channel table written whole in one transaction, its writer killed with SIGKILL at random
// points: the store always holds exactly the old or exactly the new table, and a reader enumerating
// the table all the while never sees the two mixed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "ChannelTable.h"
#include "RegTree.h"
#include "platform/ChildProcess.h"
#include "platform/TempRegistry.h"

using namespace platform;
using testsupport::ChildProcess;

namespace {

constexpr int rounds = 200;
constexpr int maxDelayUs = 30000;  // a few of the writer's transactions

TEST(RegistryKill, AWriterKilledAnywhereLeavesTheOldOrTheNewTableWhole) {
    TempRegistry temp;
    const std::string path = "Software\\Vantrelle\\Pellix\\1.0\\postable";
    ASSERT_EQ(registrytest::saveTable(path, 0), ERROR_SUCCESS);
    std::string text;
    ASSERT_EQ(pellixreg::exportTree({HKEY_CURRENT_USER, path}, text), ERROR_SUCCESS);
    ASSERT_EQ(text, registrytest::tableText(path, 0));

    const std::string stop = temp.dir() + "/stop";
    ChildProcess reader(REGISTRY_PEER, {"read-whole", path, stop});
    ASSERT_TRUE(reader.started());
    std::mt19937 random(20030405);
    DWORD current = 0;
    int older = 0, newer = 0, inFlight = 0;
    for (int round = 0; round < rounds; ++round) {
        ChildProcess writer(REGISTRY_PEER, {"save-forever", path, std::to_string(current + 1)});
        std::string line;
        ASSERT_TRUE(writer.readLine(line));
        ASSERT_EQ(line, "start");
        std::this_thread::sleep_for(std::chrono::microseconds(random() % maxDelayUs));
        writer.kill(SIGKILL);
        DWORD saved = current;
        bool writing = false;
        while (writer.readLine(line)) {
            writing = line.rfind("writing ", 0) == 0;
            if (line.rfind("saved ", 0) == 0)
                saved = static_cast<DWORD>(std::stoul(line.substr(6)));
            else if (!writing)
                ADD_FAILURE() << "round " << round << ": " << line;
        }
        ASSERT_EQ(writer.wait(), 128 + SIGKILL);
        inFlight += writing;

        ASSERT_EQ(pellixreg::exportTree({HKEY_CURRENT_USER, path}, text), ERROR_SUCCESS) << "round " << round;
        // The one being written when the kill came may have committed without saying so.
        if (text == registrytest::tableText(path, saved)) {
            ++older;
            current = saved;
        } else if (text == registrytest::tableText(path, saved + 1)) {
            ++newer;
            current = saved + 1;
        } else {
            FAIL() << "round " << round << ": neither generation " << saved << " nor " << saved + 1 << ":\n"
                   << text.substr(0, 2000);
        }
    }
    std::ofstream{stop};
    std::string summary;
    std::string line;
    while (reader.readLine(line))
        summary += line + "\n";
    EXPECT_EQ(reader.wait(), 0);
    long passes = 0, mixes = -1;
    size_t generations = 0;
    ASSERT_EQ(std::sscanf(summary.substr(summary.rfind("passes")).c_str(),
                          "passes %ld generations %zu mixes %ld", &passes, &generations, &mixes),
              3)
        << summary;
    EXPECT_EQ(mixes, 0) << summary;
    EXPECT_GT(generations, 10u) << "the reader ran beside the writers";
    // Most kills came in the middle of a transaction.
    EXPECT_GT(inFlight, rounds / 2);
    RecordProperty("kept_old", older);
    RecordProperty("kept_new", newer);
    RecordProperty("killed_in_a_transaction", inFlight);
    RecordProperty("reader_passes", static_cast<int>(passes));
    std::printf("old %d, new %d, killed while writing %d; reader: %s", older, newer, inFlight,
                summary.c_str());
}

}  // namespace
