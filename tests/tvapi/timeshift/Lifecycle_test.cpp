// The recorder with a real player beside it: the recorder refuses to close under the player and
// keeps both running, the host's order closes them and leaves the card's sound on, and full
// start-stop cycles leave no thread behind.

#include <gtest/gtest.h>

#include "ThreadCount.h"
#include "TimeShiftRig.h"
#include "support/Files.h"
#include "support/Waits.h"

namespace timeshifttest {
namespace {

using RecorderAndPlayer = TimeShiftTest;

// The player's build waits for both streams in the file itself; these cycles skip the host's wait.
constexpr auto kNoWait = 0ms;

TEST_F(RecorderAndPlayer, RecorderRefusesToCloseUnderAPlayerAndTheHostsOrderCloses) {
    ASSERT_EQ(startTimeShift(kNoWait), TVAPI_OK);
    ASSERT_TRUE(testsupport::pollFor([&] { return rewindletest::ShownFrames(play()) > 5; }, 10s)) << "plays";
    CTimeShiftRecord* recordObject = handle.pTimeShiftRecord;
    CTimeShiftPlay* playObject = handle.pTimeShiftPlay;

    EXPECT_EQ(CloseTimeShiftRecord(&handle, 3, 2), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(handle.pTimeShiftRecord, recordObject);
    EXPECT_EQ(handle.pTimeShiftPlay, playObject);
    EXPECT_EQ(handle.nMode, TVAPI_MODE_TIMESHIFT);
    EXPECT_EQ(handle.bRunning, 1u) << "still recording";
    EXPECT_EQ(line1Muted(), 1);
    // Both still work: the player keeps showing pictures and its duration keeps growing.
    const int64_t shown = rewindletest::ShownFrames(play());
    const int64_t duration = rewindletest::PlayDuration(&handle);
    EXPECT_TRUE(testsupport::pollFor([&] { return rewindletest::ShownFrames(play()) > shown + 10; }, 5s));
    EXPECT_TRUE(testsupport::pollFor([&] { return rewindletest::PlayDuration(&handle) > duration; }, 5s));
    int32_t state = -1;
    EXPECT_EQ(GetState_TP(&handle, &state), TVAPI_OK);
    EXPECT_EQ(state, 2);

    ASSERT_EQ(stopTimeShift(), TVAPI_OK);
    EXPECT_EQ(handle.nMode, TVAPI_MODE_IDLE);
    EXPECT_EQ(handle.pTimeShiftPlay, nullptr);
    EXPECT_EQ(handle.pTimeShiftRecord, nullptr);
    EXPECT_EQ(handle.bRunning, 0u);
    EXPECT_EQ(line1Muted(), 0);
    EXPECT_EQ(CARD_Free(), 0) << "the vendor library was left open";
    // The player is given the file only, never the recorder: the program end code the recorder's
    // stop leaves is what tells a source still reading that the file is complete.
    const std::vector<uint8_t> bytes = testsupport::readBytes(file);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0, 0, 1, 0xB9}));
}

TEST_F(RecorderAndPlayer, FullCyclesLeaveNoThreadBehind) {
    // GStreamer's lasting threads start with the first graphs.
    ASSERT_EQ(startTimeShift(kNoWait), TVAPI_OK);
    ASSERT_EQ(stopTimeShift(), TVAPI_OK);
    const int start = testsupport::IdleThreadCount();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(startTimeShift(kNoWait), TVAPI_OK);
        EXPECT_TRUE(testsupport::pollFor([&] { return rewindletest::ShownFrames(play()) > 0; }, 10s));
        ASSERT_EQ(stopTimeShift(), TVAPI_OK);
        EXPECT_EQ(handle.nMode, TVAPI_MODE_IDLE);
        EXPECT_EQ(line1Muted(), 0);
    }
    EXPECT_LE(testsupport::SettledThreadCount(start), start) << "threads left behind";
}

}  // namespace
}  // namespace timeshifttest
