// What the routes keep in the handle: the channel and input after a successful tune or switch
// only, the time-shift player or recorder picked by a flag, and the frequency tables after a scan
// as the channel dialog runs one (fine-tune, scan, cancel or finish, reload or save).

#include <chrono>

#include "RoutedFixture.h"
#include "waits/Handle.h"
#include "waits/Wait.h"

namespace {

using namespace tvapi;
using namespace routedtest;
using namespace std::chrono_literals;

using HandleFields = RoutedTest;

// A carrier whose divider the tuner refuses (above 15 bits): the tune by frequency fails.
constexpr int32_t kUnreachableKHz = 2000000;

// Both modes are tried on one handle, each with a tune that works and then one that fails.
TEST_F(HandleFields, OnlyASuccessfulTuneIsKeptInCaptureAndTimeShiftModes) {
    ASSERT_NO_FATAL_FAILURE(open());
    for (int mode : {TVAPI_MODE_CAPTURE, TVAPI_MODE_TIMESHIFT}) {
        SCOPED_TRACE(kModeNames[mode]);
        ASSERT_NO_FATAL_FAILURE(enter(mode));
        // The unreachable carrier below is put into the antenna table, so the antenna must be the
        // input in use.
        ASSERT_EQ(SetInputMode(handle, INPUT_SOURCE_ANTENNA), TVAPI_OK);
        // The display number and the tuned channel differ, so swapping them would be noticed.
        ASSERT_EQ(SetChannel(handle, 9, 12), TVAPI_OK);
        EXPECT_EQ(handle->nDispChannel, 9);
        EXPECT_EQ(handle->nChannel, 12);
        uint32_t channel = 0;
        EXPECT_EQ(GetChannel(handle, &channel), TVAPI_OK);
        EXPECT_EQ(channel, 12u);

        // An element other than 0 makes the channel tune by frequency, which is what lets channel
        // 4 fail.
        ASSERT_EQ(SetChannelFrequecy(handle, INPUT_SOURCE_ANTENNA, 4, kUnreachableKHz), TVAPI_OK);
        EXPECT_NE(SetChannel(handle, 7, 4), TVAPI_OK);
        EXPECT_EQ(handle->nDispChannel, 9);
        EXPECT_EQ(handle->nChannel, 12);
        // Back to 0, so the next mode starts with the same table.
        ASSERT_EQ(SetChannelFrequecy(handle, INPUT_SOURCE_ANTENNA, 4, 0), TVAPI_OK);
        // The second mode is entered on the same handle, which must be idle again by then.
        leaveMode();
    }
}

TEST_F(HandleFields, SurfModeTunesWithoutKeepingTheChannelButKeepsTheInput) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(enter(TVAPI_MODE_SURF));
    ASSERT_EQ(SetChannel(handle, 9, 12), TVAPI_OK);
    // 4 is the channel a new handle starts with. The tune returned success, but neither 9 nor 12
    // was stored.
    EXPECT_EQ(handle->nDispChannel, 4);
    EXPECT_EQ(handle->nChannel, 4);
    ASSERT_EQ(SetInputMode(handle, INPUT_SOURCE_CABLE), TVAPI_OK);
    EXPECT_EQ(handle->nInputMode, INPUT_SOURCE_CABLE);
}

TEST_F(HandleFields, InTimeShiftModeFlagBit0PicksThePlayerElseTheRecorder) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(enter(TVAPI_MODE_TIMESHIFT));  // recording, the player stopped
    // Neither of the states expected below, so a call that wrote nothing would show.
    int32_t state = -1;
    EXPECT_EQ(GetState(handle, &state, 0), TVAPI_OK);
    EXPECT_EQ(state, 2) << "the recorder runs";
    EXPECT_EQ(GetState(handle, &state, 1), TVAPI_OK);
    EXPECT_EQ(state, 0) << "the player is stopped";
    // Each of the low 16 bits is set except bit 0, and the recorder is still the one asked.
    EXPECT_EQ(GetState(handle, &state, 0xFFFE), TVAPI_OK);
    EXPECT_EQ(state, 2);
    // Player and recorder now change places: with the player running and the recorder stopped the
    // two answers must swap, which shows that each flag value reads its own graph.
    ASSERT_EQ(StartTimeShiftPlay(handle), TVAPI_OK);
    ASSERT_EQ(StopTimeShiftRecord(handle), TVAPI_OK);
    EXPECT_EQ(GetState(handle, &state, 1), TVAPI_OK);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(GetState(handle, &state, 0), TVAPI_OK);
    EXPECT_EQ(state, 0);
    // Neither offers a playing speed in this mode.
    int32_t percent = 0;
    EXPECT_EQ(GetPlayingSpeed(handle, &percent), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(SetPlayingSpeed(handle, 100), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(Mute(handle, 1), TVAPI_ERR_INVALID_STATE);
}

// Each test first saves a fine-tuned channel to the file and then scans. Whether a later load
// brings back the fine tuning or the reset tables tells who wrote the file last.
class ScanTables : public RoutedTest {
  protected:
    static constexpr int32_t kFineTuned = 537500;  // antenna channel 25, fine-tuned
    // The message number handed to AutoTuningEx, which the tests then look for in the window.
    static constexpr UINT kComplete = 0x1403;

    void fineTuneAndSave() {
        ASSERT_EQ(SetChannelFrequecy(handle, INPUT_SOURCE_ANTENNA, 25, kFineTuned), TVAPI_OK);
        ASSERT_EQ(SaveFrequencyTable(handle), TVAPI_OK);
    }
    // Starts from -1, so a failed call is not mistaken for a reset element, which is 0.
    int32_t carrier(int32_t band, int32_t channel) {
        int32_t kHz = -1;
        EXPECT_EQ(GetChannelFrequecy(handle, band, channel, &kHz), TVAPI_OK);
        return kHz;
    }
    // After a reset each antenna element is 0 and each cable element its default carrier, the same
    // state that loading without a file gives.
    void expectResetTables() {
        for (int32_t n = 1; n <= RF_CHANNEL_COUNT; ++n)
            EXPECT_EQ(carrier(INPUT_SOURCE_ANTENNA, n), 0) << "antenna " << n;
        for (int32_t n = 1; n <= CABLE_CHANNEL_COUNT; ++n) {
            int32_t standard = -1;
            ASSERT_EQ(GetDefaultChannelFrequecy(handle, INPUT_SOURCE_CABLE, n, &standard), TVAPI_OK);
            EXPECT_EQ(carrier(INPUT_SOURCE_CABLE, n), standard) << "cable " << n;
        }
    }
    uint32_t list[80] = {};
    // Passed in as the room in the list; a test that scans again sets it back to 80.
    uint32_t count = 80;
    HANDLE thread = nullptr;
};

TEST_F(ScanTables, ACancelledScanLeavesTheFileSoAReloadBringsTheFineTuningBack) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(fineTuneAndSave());
    ASSERT_NO_FATAL_FAILURE(enter(TVAPI_MODE_CAPTURE));
    // Without the delay the scan could end before the cancel, and the result would not be
    // TVAPI_ERR_CANCELLED.
    devices::SimulatedCard::Instance()->SetLockDelay(50ms);  // a scan long enough to cancel
    ASSERT_EQ(AutoTuningEx(handle, list, &count, INPUT_SOURCE_ANTENNA, window.hwnd(), kComplete, &thread, 0),
              TVAPI_OK);
    // The reset is expected to be done by the time AutoTuningEx returns, while the scan itself
    // still runs.
    EXPECT_EQ(carrier(INPUT_SOURCE_ANTENNA, 25), 0) << "the tables are reset for the scan";
    EXPECT_EQ(CancelAutoTuning(handle), TVAPI_OK);
    // With a timeout of 0 this succeeds only if the thread has already ended.
    EXPECT_EQ(platform::WaitForSingleObject(thread, 0), platform::WAIT_OBJECT_0)
        << "the cancel waited for the scan";
    platform::CloseHandle(thread);
    EXPECT_EQ(GetAutoTuneError(handle), TVAPI_ERR_CANCELLED);
    // A cancelled scan sends no completion message.
    EXPECT_EQ(window.count(kComplete), 0u);

    ASSERT_EQ(LoadFrequencyTable(handle), TVAPI_OK);  // the dialog closed with cancel
    EXPECT_EQ(carrier(INPUT_SOURCE_ANTENNA, 25), kFineTuned);
}

TEST_F(ScanTables, AFinishedScanThenTheHostsSaveWritesTheResetTables) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(fineTuneAndSave());
    ASSERT_NO_FATAL_FAILURE(enter(TVAPI_MODE_CAPTURE));
    ASSERT_EQ(AutoTuningEx(handle, list, &count, INPUT_SOURCE_ANTENNA, window.hwnd(), kComplete, &thread, 0),
              TVAPI_OK);
    const auto done = window.waitFor(kComplete, 1, 60s);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->lParam, 0);
    // The message may arrive shortly before the thread ends, so the thread gets up to ten seconds
    // more.
    EXPECT_EQ(platform::WaitForSingleObject(thread, 10000), platform::WAIT_OBJECT_0);
    platform::CloseHandle(thread);
    EXPECT_EQ(GetAutoTuneError(handle), TVAPI_OK);
    EXPECT_GT(count, 0u);

    ASSERT_EQ(SaveFrequencyTable(handle), TVAPI_OK);  // the dialog closed with OK
    // Makes memory differ from the file, so a load that changed nothing would fail the check
    // below.
    ASSERT_EQ(SetChannelFrequecy(handle, INPUT_SOURCE_ANTENNA, 25, 1), TVAPI_OK);
    ASSERT_EQ(LoadFrequencyTable(handle), TVAPI_OK);
    expectResetTables();
}

TEST_F(ScanTables, AScanOnTheCallersThreadSavesTheResetTablesItself) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(fineTuneAndSave());
    ASSERT_NO_FATAL_FAILURE(enter(TVAPI_MODE_CAPTURE));
    // Returns when the scan is over, with no window or thread involved. The input is cable, yet
    // the antenna table is reset as well, as channel 25 shows.
    ASSERT_EQ(AutoTuning(handle, list, &count, INPUT_SOURCE_CABLE, 0), TVAPI_OK);
    EXPECT_GT(count, 0u);
    ASSERT_EQ(SetChannelFrequecy(handle, INPUT_SOURCE_ANTENNA, 25, 1), TVAPI_OK);
    // The test has not saved since the scan, so the reset tables in the file must come from
    // AutoTuning.
    ASSERT_EQ(LoadFrequencyTable(handle), TVAPI_OK);
    expectResetTables();

    // A failed scan resets nothing.
    ASSERT_NO_FATAL_FAILURE(fineTuneAndSave());
    count = 80;
    // The missing list is refused before the tables are touched.
    EXPECT_EQ(AutoTuning(handle, nullptr, &count, INPUT_SOURCE_CABLE, 0), TVAPI_ERR_NULL_POINTER);
    EXPECT_EQ(carrier(INPUT_SOURCE_ANTENNA, 25), kFineTuned);
}

}  // namespace
