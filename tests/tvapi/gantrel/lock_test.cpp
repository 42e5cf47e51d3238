// The handle lock around the table exports: left on every path, and the tables copied under it
// while another thread tunes.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "GantrelFixture.h"
#include "TvapiResults.h"
#include "support/TempDir.h"

namespace {

using namespace tvapi;
using namespace gantreltest;

using TableLock = GantrelTest;

// Asks from a new thread, since a recursive lock would open again for the thread that holds it.
// The lock is given back at once, so the check leaves no trace.
bool freeForAnotherThread(tag_TVAPI_HANDLE& h) {
    return std::async(std::launch::async,
                      [&] {
                          if (!h.csLock.try_lock()) return false;
                          h.csLock.unlock();
                          return true;
                      })
        .get();
}

TEST_F(TableLock, NoPathLeavesTheLockHeld) {
    tag_TVAPI_HANDLE h;
    int32_t kHz = 0;
    EXPECT_EQ(GetDefaultChannelFrequecy(&h, 0, 63, &kHz), TVAPI_ERR_INVALID_PARAM);
    EXPECT_TRUE(freeForAnotherThread(h));
    // A valid call from another thread has to get through after the refused one; with the lock
    // still held it would wait forever.
    EXPECT_EQ(
        std::async(std::launch::async, [&] { return GetDefaultChannelFrequecy(&h, 3, 63, &kHz); }).get(),
        TVAPI_OK);
    // A mix of ways out: wrong band, wrong index, null pointer, load and save without a registered
    // data folder, and a call that succeeds.
    const std::function<uint32_t()> calls[] = {[&] { return SetChannelFrequecy(&h, 1, 13, 1); },
                                               [&] { return SetChannelFrequecy(&h, 0, 0, 1); },
                                               [&] { return GetChannelFrequecy(&h, 3, 64, &kHz); },
                                               [&] { return GetChannelFrequecy(&h, 0, 1, nullptr); },
                                               [&] { return GetDefaultChannelFrequecy(&h, 2, 1, &kHz); },
                                               [&] { return GetDefaultChannelFrequecy(&h, 0, 1, nullptr); },
                                               [&] { return LoadFrequencyTable(&h); },
                                               [&] { return SaveFrequencyTable(&h); },
                                               [&] { return SetChannelFrequecy(&h, 3, 13, 109250); }};
    for (const auto& call : calls) {
        // The result is ignored, because what counts here is the lock afterwards.
        call();
        EXPECT_TRUE(freeForAnotherThread(h));
    }
}

TEST_F(TableLock, LoadAndSaveRunBesideATuningThread) {
    testsupport::TempDir folder;
    setString(kAppPathKey, "APP_DATA_PATH", folder.path());
    tag_TVAPI_HANDLE h;
    std::atomic<bool> stop{false};
    std::thread tuner([&] {
        int32_t kHz = 0;
        for (int i = 0; !stop; ++i) {
            // The remainder keeps the channels within 1 to 63 for cable and 1 to 62 for the
            // antenna: i = 62 gives cable 63 and antenna 1.
            SetChannelFrequecy(&h, 3, 1 + i % 63, i);
            GetChannelFrequecy(&h, 0, 1 + i % 62, &kHz);
        }
    });
    for (int i = 0; i < 20; ++i) {
        // The values cannot be predicted while the other thread writes, so the results alone are
        // checked. EXPECT is needed here: an ASSERT would return with the thread still joinable,
        // and that ends the process.
        EXPECT_EQ(SaveFrequencyTable(&h), TVAPI_OK);
        EXPECT_EQ(LoadFrequencyTable(&h), TVAPI_OK);
    }
    // Must come before the join, as the thread's loop ends by this flag alone.
    stop = true;
    tuner.join();
}

}  // namespace
