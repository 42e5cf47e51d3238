// A process killed with SIGKILL at a random point of its save: the channel list reader always finds
// the whole old table or the whole new one.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "ScanwickTesting.h"
#include "dialbook.h"
#include "platform/TempRegistry.h"

using namespace scanwick::testing;

namespace {

using Table = std::array<ChListEntry, 124>;

// Reads through the public list reader into a zeroed table. A result other than 1 is recorded as a
// failure, but the table is still returned.
Table readTable() {
    Table table{};
    EXPECT_EQ(Dialbook_GetChList(table.data()), 1) << "a table cut short";
    return table;
}

// Compares raw bytes, including the bytes behind a name's end and the field the reader leaves
// alone. That works because readTable zeroes each table first.
bool same(const Table& x, const Table& y) {
    return std::memcmp(x.data(), y.data(), sizeof(Table)) == 0;
}

// Starts the child saving `variant` and waits for it to begin; false when it does not.
bool startSave(testsupport::ChildProcess& child) {
    // The child flushes "saving" just before it calls save, so a return of true marks the start of
    // the save.
    std::string line;
    while (child.readLine(line))
        if (line == "saving") return true;
    return false;
}

TEST(SaveKill, AKilledSaveLeavesTheWholeOldOrTheWholeNewTable) {
    platform::TempRegistry registry;
    const std::string regions = fixture("VavODOD.dat");
    Table tables[2];
    std::chrono::steady_clock::duration saveTime{};
    for (int v = 0; v < 2; ++v) {
        testsupport::ChildProcess child(SAVE_CHILD, {regions, v ? "b" : "a"});
        ASSERT_TRUE(startSave(child));
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(child.wait(), 0);
        // Keeps the longer of the two saves, timed from "saving" to the child's exit.
        saveTime = std::max(saveTime, std::chrono::steady_clock::now() - start);
        tables[v] = readTable();
    }
    ASSERT_FALSE(same(tables[0], tables[1]));
    // Half as long again as the slowest save, so that some kills also land after the commit: 2000
    // us gives delays from 0 to 3000 us.
    const auto window = std::chrono::duration_cast<std::chrono::microseconds>(saveTime * 3 / 2).count();

    std::mt19937 random(48);
    // Table b was saved last, so index 1 is what the registry holds now.
    int current = 1, keptOld = 0, tookNew = 0;
    for (int i = 0; i < 100; ++i) {
        const int target = 1 - current;
        testsupport::ChildProcess child(SAVE_CHILD, {regions, target ? "b" : "a"});
        ASSERT_TRUE(startSave(child)) << i;
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (window + 1)));
        child.kill(SIGKILL);
        // Reaps the child before the table is read; its exit status may be either a kill or a
        // normal end.
        child.wait();
        const Table found = readTable();
        if (same(found, tables[current])) {
            ++keptOld;
        } else {
            ASSERT_TRUE(same(found, tables[target])) << "kill " << i << " left a mixed table";
            ++tookNew;
            // The next round aims at the other table again, so old and new always differ.
            current = target;
        }
    }
    std::printf(
        "save of %lld us: %d kills kept the old table, %d came after the new one\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count()),
        keptOld, tookNew);
    // If one count stayed at zero, the kills would all have hit the same side of the commit and
    // proved little.
    EXPECT_GT(keptOld, 0);
    EXPECT_GT(tookNew, 0);
}

}  // namespace
