// The processor-load reader on /proc/stat snapshots: the aggregate line only, guest time not
// counted twice, a counter that has not moved, and the pinned load of the environment.

#include "cpu/CpuLoad.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/ScopedEnv.h"
#include "support/TempDir.h"

using namespace platform;

namespace {

// user nice system idle iowait irq softirq steal guest guest_nice
const char* kManyCpus =
    "cpu  1000 100 400 8000 300 50 50 100 600 0\n"
    "cpu0 10 1 4 80 3 0 0 1 6 0\n"
    "cpu1 990 99 396 7920 297 50 50 99 594 0\n"
    "cpu63 0 0 0 0 0 0 0 0 0 0\n"
    "intr 12345 0 0\n"
    "ctxt 99\n";

// Busy is everything but idle and iowait, and total is the first eight fields. The first case
// gives 1000+100+400+50+50+100 = 1700 busy, and with 8000+300 idle a total of 10000. Guest's 600
// is already within user, so adding it would give 10600.
TEST(CpuLoad, ParsesTheAggregateLine) {
    struct Case {
        const char* what;
        const char* text;
        std::optional<CpuTimes> want;
    } cases[] = {
        {"many processors, guest fields inside user", kManyCpus, CpuTimes{1700, 10000}},
        {"an old kernel's four fields", "cpu  10 20 30 40\n", CpuTimes{60, 100}},
        {"not first in the file", "btime 1\ncpu  1 0 0 1 0 0 0 0\n", CpuTimes{1, 2}},
        {"per-processor lines only", "cpu0 1 2 3 4\n", std::nullopt},
        {"too few fields", "cpu  1 2 3\n", std::nullopt},
        {"garbage", "cpu  a b c d\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<CpuTimes> got = ParseProcStat(c.text);
        // Stops the test on a mismatch, so that below a value in got means c.want has one too and
        // may be dereferenced.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(got->busy, c.want->busy);
            EXPECT_EQ(got->total, c.want->total);
        }
    }
}

TEST(CpuLoad, PercentBetweenTwoReadings) {
    // Busy rose by 500 while total rose by 1000, hence 50.
    EXPECT_DOUBLE_EQ(BusyPercent({1700, 10000}, {2200, 11000}), 50.0);
    EXPECT_DOUBLE_EQ(BusyPercent({1700, 10000}, {1700, 10000}), 0.0);  // nothing moved
    EXPECT_DOUBLE_EQ(BusyPercent({1700, 10000}, {1600, 9000}), 0.0);   // counters went back
    EXPECT_DOUBLE_EQ(BusyPercent({0, 0}, {100, 100}), 100.0);
}

TEST(CpuLoad, MeterReadsTheFileAndSurvivesABadReading) {
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/stat";
    // The stream is a temporary: it truncates the file, writes, and is closed at the end of the
    // statement, so Collect reads complete text.
    auto write = [&](const char* text) { std::ofstream(path) << text; };
    auto meter = OpenProcStatMeter(path);
    write("cpu  100 0 0 100 0 0 0 0\n");
    meter->Collect();
    EXPECT_EQ(meter->Percent(), 0.0);  // one reading only
    write("cpu  175 0 0 125 0 0 0 0\n");
    meter->Collect();
    // Between the two readings busy went from 100 to 175 and total from 200 to 300: 75 of 100.
    EXPECT_DOUBLE_EQ(meter->Percent(), 75.0);
    write("nothing\n");
    meter->Collect();
    // A reading that does not parse leaves the last percentage standing.
    EXPECT_DOUBLE_EQ(meter->Percent(), 75.0);
    write("cpu  175 0 0 125 0 0 0 0\n");
    meter->Collect();
    EXPECT_EQ(meter->Percent(), 0.0);  // the counter has not moved
}

TEST(CpuLoad, TheEnvironmentPinsTheLoad) {
    {
        ScopedEnv pin("PELLIX_CPU_LOAD", "100");
        auto meter = OpenCpuLoadMeter();
        meter->Collect();
        meter->Collect();
        EXPECT_EQ(meter->Percent(), 100.0);
    }
    // Text that is no number, or one outside 0 to 100, pins nothing.
    for (const char* bad : {"", "x", "101", "-1"}) {
        ScopedEnv pin("PELLIX_CPU_LOAD", bad);
        EXPECT_FALSE(PinnedCpuLoad()) << bad;
    }
    ScopedEnv unset("PELLIX_CPU_LOAD", nullptr);
    auto meter = OpenCpuLoadMeter();  // the machine's own
    meter->Collect();
    meter->Collect();
    // The real load is unknown here, so only its range can be checked.
    EXPECT_GE(meter->Percent(), 0.0);
    EXPECT_LE(meter->Percent(), 100.0);
}

}  // namespace
