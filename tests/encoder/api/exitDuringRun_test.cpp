// exit() during a run, many times over: every run of the host ends with its own status and
// nothing reported by the sanitizers (the sanitizer builds run this test too).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/Run.h"
#include "support/TempDir.h"

namespace {

TEST(ExitDuringRun, StageThreadsNeverTouchDestroyedObjects) {
    // TVS_EXIT_RUNS=100 for the long check.
    const char* env = std::getenv("TVS_EXIT_RUNS");
    const int runs = env && *env ? std::atoi(env) : 20;
    testsupport::TempDir dir;
    int clean = 0;
    for (int i = 0; i < runs; ++i) {
        const auto r = testsupport::runAll(std::string(EXIT_HOST) + " " + std::to_string(i % 40) + " " +
                                           dir.file("out.mpg"));
        EXPECT_EQ(r.status, 0) << "run " << i << ":\n" << r.output;
        EXPECT_EQ(r.output, "") << "run " << i;
        clean += r.status == 0 && r.output.empty();
    }
    std::printf("%d of %d runs clean\n", clean, runs);
}

}  // namespace
