// One CTVInput used from three threads at once, as the live capture library does: a scan on its
// tuning thread, the host tuning and reading picture properties on another, and a cancel from a
// third. Every call stays bounded and consistent; ThreadSanitizer runs it.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TunerackRig.h"
#include "platform/FakeClock.h"

namespace {

using namespace tvapi;
using testsupport::TunerackRig;

class Threads : public testsupport::FreshCard {};

TEST_F(Threads, AScanRunsWhileTheHostTunesReadsPropertiesAndCancels) {
    platform::FakeClock clock;
    clock.setAutoAdvance(true);  // the scan's polls take no real time
    TunerackRig rig;
    ASSERT_TRUE(rig.Load());
    CTVInput& input = rig.input;
    for (int round = 0; round < 50; ++round) {
        std::atomic<bool> scanning{true};
        uint32_t rc = 0, count = 64;
        uint32_t list[64] = {};
        const uint32_t offset = round % 2 ? 58750 : 0;
        std::thread scan([&] {
            rc = input.AutoTuning(list, &count, round % 3 ? INPUT_SOURCE_ANTENNA : INPUT_SOURCE_CABLE,
                                  nullptr, offset);
            scanning = false;
        });
        std::thread host([&] {
            for (int32_t n = 1; scanning; n = n % 62 + 1) {
                EXPECT_EQ(input.SetChannel(n), TVAPI_OK);
                int32_t value = -1;
                EXPECT_EQ(input.GetVideoProperty(VIDEO_PROP_BRIGHTNESS, &value), TVAPI_OK);
                EXPECT_EQ(value, 128);
                std::this_thread::yield();
            }
        });
        std::thread canceller([&] {
            for (int i = 0; i < round % 7 * 20 && scanning; ++i)
                std::this_thread::yield();
            input.CancelAutoTuning();
        });
        scan.join();
        host.join();
        canceller.join();
        ASSERT_TRUE(rc == TVAPI_OK || rc == TVAPI_ERR_CANCELLED) << "round " << round << ": " << rc;
        if (rc == TVAPI_OK) {
            // A cancel that came after the end is still pending: the next scan stops at once.
            uint32_t none = 0;
            EXPECT_EQ(input.AutoTuning(list, &none, INPUT_SOURCE_ANTENNA, nullptr, 0), TVAPI_ERR_CANCELLED);
        }
    }
}

}  // namespace
