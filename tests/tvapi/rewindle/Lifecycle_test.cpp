// The time-shift player's lifecycle and checks on the fake clock: who may attach and close it, the
// codes of a null handle, another mode, a null or missing file; the waits of the build (1 s, then
// connection attempts 500 ms apart until the file holds both streams); the initialisation thread's
// timing, message and cancel; the position units the accessors convert.

#include <gtest/gtest.h>

#include <functional>

#include "IMpeg2VideoDecoder.h"
#include "PlayerFixture.h"
#include "platform/FakeClock.h"
#include "support/TempDir.h"
#include "waits/Wait.h"

namespace rewindletest {
// Drives the player through its plain functions on the fixture's one handle, whose player pointer
// is the state at stake: an init call attaches a player, while a close, a failed build or a cancel
// leaves it null. Waits run on a fake clock, so elapsed times are compared exactly. Where a call
// blocks the test's own thread the clock advances itself; where the work has its own thread, the
// test steps the clock. The fixture only declares this static pointer, and the play test defines
// it too, so the two sources must be linked into separate programs.
std::string* PlayerTest::file_ = nullptr;

namespace {

using RewindleLifecycle = PlayerTest;

std::chrono::milliseconds since(const platform::FakeClock& clock, platform::BootClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start);
}

// One handle passes through its states in order: no player, a foreign mode, a bad file, a built
// player, and closed again. Each block relies on the state the one before it left.
TEST_F(RewindleLifecycle, ChecksAndCodes) {
    int32_t i = 0;
    int64_t l = 0;
    BOOL b = 0;
    HWND w = nullptr;
    uint32_t u = 0;
    COLORREF c = 0;
    _VOICE_MODE v = VOICE_MODE_MAIN;
    struct Call {
        const char* name;
        std::function<uint32_t(tag_TVAPI_HANDLE*)> call;
        // Marks the calls that are repeated once a player exists. The others run only without one,
        // since some of them, the close first of all, would change or remove the player.
        bool titleOnly = false;
    } calls[] = {
        {"CloseTimeShiftPlay", [](auto h) { return CloseTimeShiftPlay(h); }},
        {"StartTimeShiftPlay", [](auto h) { return StartTimeShiftPlay(h); }},
        {"PauseTimeShiftPlay", [](auto h) { return PauseTimeShiftPlay(h); }},
        {"StopTimeShiftPlay", [](auto h) { return StopTimeShiftPlay(h); }},
        {"BuildTimeShiftPlayEx", [&](auto h) { return BuildTimeShiftPlayEx(h, file_->c_str(), nullptr, 0); }},
        {"CancelInitialize", [](auto h) { return CancelInitialize(h); }},
        {"GetInitializeError", [](auto h) { return GetInitializeError(h); }},
        {"GetVideoWindowPos_T", [&](auto h) { return GetVideoWindowPos_T(h, &i, &i, &i, &i); }},
        {"SetVideoWindowPos_T", [](auto h) { return SetVideoWindowPos_T(h, 0, 0, 320, 240); }},
        {"GetAudioVolume_T", [&](auto h) { return GetAudioVolume_T(h, &i); }},
        {"SetAudioVolume_T", [](auto h) { return SetAudioVolume_T(h, 0); }},
        {"GetAudioBalance_T", [&](auto h) { return GetAudioBalance_T(h, &i); }},
        {"SetAudioBalance_T", [](auto h) { return SetAudioBalance_T(h, 0); }},
        {"GetDuration_T", [&](auto h) { return GetDuration_T(h, &l); }},
        {"GetPlayingPosition_T", [&](auto h) { return GetPlayingPosition_T(h, &l); }},
        {"SetPlayingPosition_T", [](auto h) { return SetPlayingPosition_T(h, 0, 0, 0); }},
        {"GetState_TP", [&](auto h) { return GetState_TP(h, &i); }},
        {"SetNotification_TP", [&](auto h) { return SetNotification_TP(h, window.hwnd(), 0x8001, 0); }},
        {"IsVisible_TP", [&](auto h) { return IsVisible_TP(h, &b); }},
        {"SetVisible_TP", [](auto h) { return SetVisible_TP(h, 1); }},
        {"GetOwnerWindow_TP", [&](auto h) { return GetOwnerWindow_TP(h, &w); }},
        {"SetOwnerWindow_TP", [&](auto h) { return SetOwnerWindow_TP(h, window.hwnd()); }},
        {"GetVoiceMode_TP", [&](auto h) { return GetVoiceMode_TP(h, &v); }},
        {"SetVoiceMode_TP", [](auto h) { return SetVoiceMode_TP(h, VOICE_MODE_SUB); }},
        {"DisplayTitle_TP", [](auto h) { return DisplayTitle_TP(h, "news"); }, true},
        {"GetTitleBGColor_TP", [&](auto h) { return GetTitleBGColor_TP(h, &c); }, true},
        {"GetTitleFontSize_TP", [&](auto h) { return GetTitleFontSize_TP(h, &u); }, true},
        {"IsD1_TP", [&](auto h) { return IsD1_TP(h, &b); }, true},
        {"IsWide_TP", [&](auto h) { return IsWide_TP(h, &b); }, true},
        {"SetChannelVisible_TP", [](auto h) { return SetChannelVisible_TP(h, 1); }, true},
        {"SetD1_TP", [](auto h) { return SetD1_TP(h, 1); }, true},
        {"SetDispChannel_TP", [](auto h) { return SetDispChannel_TP(h, 0, 5); }, true},
        {"SetTitleBGColor_TP", [&](auto h) { return SetTitleBGColor_TP(h, &c); }, true},
        {"SetTitleFontSize_TP", [](auto h) { return SetTitleFontSize_TP(h, 20); }, true},
        {"SetWide_TP", [](auto h) { return SetWide_TP(h, 1); }, true},
    };
    // The init calls stay out of the table because, with a good handle and no player, they would
    // attach one instead of returning the state error.
    EXPECT_EQ(InitTimeShiftPlay(nullptr, file_->c_str(), window.hwnd(), 0), TVAPI_ERR_INVALID_HANDLE);
    EXPECT_EQ(InitTimeShiftPlayEx(nullptr, file_->c_str(), window.hwnd(), kDoneMessage, nullptr),
              TVAPI_ERR_INVALID_HANDLE);
    for (const auto& call : calls) {
        EXPECT_EQ(call.call(nullptr), TVAPI_ERR_INVALID_HANDLE) << call.name;
        // The fixture has already set time-shift mode, so the state error here comes from the null
        // player pointer alone.
        EXPECT_EQ(call.call(&handle), TVAPI_ERR_INVALID_STATE) << call.name << " without a player";
    }
    // Another library owns the card.
    handle.nMode = TVAPI_MODE_CAPTURE;
    // The file is a good one, so only the mode can cause the refusal. The pointer check below
    // shows that a refused call attaches nothing.
    EXPECT_EQ(open(*file_), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(InitTimeShiftPlayEx(&handle, file_->c_str(), window.hwnd(), kDoneMessage, nullptr),
              TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(handle.pTimeShiftPlay, nullptr);
    handle.nMode = TVAPI_MODE_TIMESHIFT;

    // A null file, a file that does not exist.
    EXPECT_EQ(InitTimeShiftPlay(&handle, nullptr, window.hwnd(), 0), TVAPI_ERR_NULL_POINTER);
    EXPECT_EQ(InitTimeShiftPlayEx(&handle, nullptr, window.hwnd(), kDoneMessage, nullptr),
              TVAPI_ERR_NULL_POINTER);
    testsupport::TempDir temp;
    EXPECT_EQ(open(temp.file("none.mpg")), TVAPI_ERR_SET);
    EXPECT_EQ(handle.pTimeShiftPlay, nullptr);

    {
        // The build's waits pass in fake time, and the clock's scope ends before the player is
        // started further down.
        platform::FakeClock clock;
        clock.setAutoAdvance(true);
        ASSERT_EQ(open(*file_), TVAPI_OK);
    }
    CTimeShiftPlay* first = handle.pTimeShiftPlay;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(handle.nMode, TVAPI_MODE_TIMESHIFT);
    // A second player is refused and the first stays.
    EXPECT_EQ(open(*file_), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(InitTimeShiftPlayEx(&handle, file_->c_str(), window.hwnd(), kDoneMessage, nullptr),
              TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(handle.pTimeShiftPlay, first);
    EXPECT_EQ(StartTimeShiftPlay(&handle), TVAPI_OK);
    // The player has no label or title: the check's result, nothing done.
    for (const auto& call : calls) {
        if (call.titleOnly) {
            EXPECT_EQ(call.call(&handle), TVAPI_OK) << call.name;
        }
    }
    // The bold title calls give the same code even for a null handle, so they cannot share the
    // table's expectations.
    EXPECT_EQ(IsBoldTitle_TP(&handle, &b), TVAPI_ERR_UNAVAILABLE);
    EXPECT_EQ(SetBoldTitle_TP(&handle, 1), TVAPI_ERR_UNAVAILABLE);
    EXPECT_EQ(IsBoldTitle_TP(nullptr, &b), TVAPI_ERR_UNAVAILABLE);
    EXPECT_EQ(BuildTimeShiftPlayEx(&handle, file_->c_str(), window.hwnd(), 0), TVAPI_ERR_INIT_FAILED)
        << "already built";
    // With a built player a good file gives the init error but a null file gives the pointer
    // error, so the file argument is checked before the build state.
    EXPECT_EQ(BuildTimeShiftPlayEx(&handle, nullptr, window.hwnd(), 0), TVAPI_ERR_NULL_POINTER);
    EXPECT_EQ(GetDuration_T(&handle, nullptr), TVAPI_ERR_NULL_POINTER);
    EXPECT_EQ(GetInitializeError(&handle), TVAPI_OK);
    EXPECT_EQ(CloseTimeShiftPlay(&handle), TVAPI_OK);
    EXPECT_EQ(handle.pTimeShiftPlay, nullptr);
    EXPECT_EQ(handle.nMode, TVAPI_MODE_TIMESHIFT) << "the mode stays the recorder's";
    // The mode still fits after the close, so the second close fails on the null player pointer.
    EXPECT_EQ(CloseTimeShiftPlay(&handle), TVAPI_ERR_INVALID_STATE);
}

TEST_F(RewindleLifecycle, TheVideoDecoderGetsItsModeAndTheBuildIsNotRunning) {
    platform::FakeClock clock;
    clock.setAutoAdvance(true);
    ASSERT_EQ(open(*file_), TVAPI_OK);
    media::InterfacePtr<media::IMpeg2VideoDecoder> decoder;
    ASSERT_EQ(
        media::QueryInterface(G_OBJECT(handle.pTimeShiftPlay->m_MPEG2Dec.pVideoDecoder->Element()), &decoder),
        media::S_OK);
    // Starts at 0 so that the expected 1 must have been written by the call; the state below
    // starts at -1 for the same reason, as 0 is expected there.
    int32_t mode = 0;
    ASSERT_EQ(decoder->GetMode(&mode), media::S_OK);
    EXPECT_EQ(mode, 1);
    int32_t state = -1;
    ASSERT_EQ(GetState_TP(&handle, &state), TVAPI_OK);
    EXPECT_EQ(state, 0);
}

// The build on the fake clock while the recorder's first packs come late, or never hold both streams.
TEST_F(RewindleLifecycle, TheSourceConnectsOnceTheFileHoldsBothStreams) {
    testsupport::TempDir temp;
    const auto bytes = recording();
    {
        SCOPED_TRACE("first packs 1.7 s after the build began");
        const std::string file = temp.file("late.mpg");
        // The constructor creates the file empty, so the build finds a file but no streams. The
        // writer is never started, so only the head written below reaches the file.
        PacedRecording writer(bytes, file);
        platform::FakeClock clock;
        const auto start = clock.now();
        uint32_t rc = 0xFFFF;
        // The build blocks in its waits, so it needs its own thread while this one steps the
        // clock. Its result is read only after the join.
        std::thread build([&] { rc = open(file); });
        bool written = false;
        // Ends when no thread blocks on the clock within the limit, which is the case once the
        // build has returned.
        while (clock.waitForBlocked(1, 2s)) {
            const auto next = platform::manualClockWaits().nextDeadline;
            if (!next) break;
            // Looks at the deadline before moving to it. Deadlines of 1.0 and 1.5 s are below 1.7
            // s and pass with an empty file; at 2.0 s the head is written first, while the build
            // is still blocked, so the attempt at 2.0 s finds it complete.
            if (!written && *next - start >= 1700ms) {
                writer.WriteHead(2.0);
                written = true;
            }
            clock.advanceToNextDeadline();
        }
        build.join();
        EXPECT_EQ(rc, TVAPI_OK);
        EXPECT_EQ(since(clock, start), 2000ms) << "1 s, then attempts at 1.0, 1.5 and 2.0 s";
        // The next block opens on the same handle, which would be refused while this player is
        // attached.
        EXPECT_EQ(CloseTimeShiftPlay(&handle), TVAPI_OK);
    }
    {
        SCOPED_TRACE("a file that never holds both streams");
        const std::string file = temp.file("never.mpg");
        // The file exists, so the missing-file error cannot arise, but 64 bytes are too few to
        // hold both streams.
        ASSERT_TRUE(testsupport::writeFile(file, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 64)));
        platform::FakeClock clock;
        clock.setAutoAdvance(true);
        const auto start = clock.now();
        EXPECT_EQ(open(file), TVAPI_ERR_CONNECT_FILTER);
        // Eighty attempts have 79 gaps between them: 1000 + 39500 = 40500 ms.
        EXPECT_EQ(since(clock, start), 1000ms + 79 * 500ms) << "80 attempts";
        EXPECT_EQ(handle.pTimeShiftPlay, nullptr);
    }
}

// Runs the initialisation thread on the fake clock until it ends: the fake time it took.
std::chrono::milliseconds RunThread(platform::FakeClock& clock, HANDLE thread) {
    const auto start = clock.now();
    // The zero timeout only polls the thread. Fake time moves only when the thread is found
    // blocked, and then just to its next deadline, so the sum is exactly the time it waited.
    while (platform::WaitForSingleObject(thread, 0) != platform::WAIT_OBJECT_0)
        if (clock.waitForBlocked(1, 100ms)) clock.advanceToNextDeadline();
    return since(clock, start);
}

TEST_F(RewindleLifecycle, TheInitialisationThreadWaitsForTheFileAndPostsItsResult) {
    testsupport::TempDir temp;
    const std::string absent = temp.file("later.mpg");
    struct Case {
        const char* name;
        std::string file;
        std::chrono::milliseconds wait;
        // The code expected from the separate build call after the thread has ended, not from the
        // thread itself.
        uint32_t build;
    } cases[] = {{"file present", *file_, 11000ms, TVAPI_OK}, {"file absent", absent, 8000ms, TVAPI_ERR_SET}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the message of the case before, which would otherwise satisfy the wait for this
        // one.
        window.clear();
        platform::FakeClock clock;
        HANDLE thread = nullptr;
        ASSERT_EQ(InitTimeShiftPlayEx(&handle, c.file.c_str(), window.hwnd(), kDoneMessage, &thread),
                  TVAPI_OK);
        ASSERT_NE(thread, nullptr);
        ASSERT_NE(handle.pTimeShiftPlay, nullptr) << "attached at once, not built";
        // A null result pointer gives the pointer error rather than the state error, so the mode
        // check already passes on a player that is attached but not built.
        EXPECT_EQ(GetDuration_T(&handle, nullptr), TVAPI_ERR_NULL_POINTER);
        // With the file present, the 100 ms rounds fill 10000 ms and the last wait adds 1000 ms.
        // An absent file costs a single wait of 8000 ms.
        EXPECT_EQ(RunThread(clock, thread), c.wait);
        const auto done = window.waitFor(kDoneMessage);
        ASSERT_TRUE(done);
        // Both parameters are zero even when the file is absent: the thread reports success in
        // either case, and the missing file shows only in the build call below.
        EXPECT_EQ(done->wParam, 0u);
        EXPECT_EQ(done->lParam, 0);
        EXPECT_EQ(GetInitializeError(&handle), TVAPI_OK);
        // The caller's handle is its own: closing it leaves the player's.
        EXPECT_TRUE(platform::CloseHandle(thread));
        // The build now runs on this thread, so nobody is left to step the clock and it must
        // advance by itself.
        clock.setAutoAdvance(true);
        EXPECT_EQ(BuildTimeShiftPlayEx(&handle, c.file.c_str(), window.hwnd(), 0), c.build);
        if (c.build != TVAPI_OK) {
            EXPECT_EQ(handle.pTimeShiftPlay, nullptr) << "a failed build detaches the player";
            continue;
        }
        ASSERT_NE(handle.pTimeShiftPlay, nullptr);
        // Fake time stands still from here on; the ten frames are awaited against the real steady
        // clock.
        clock.setAutoAdvance(false);
        ASSERT_EQ(StartTimeShiftPlay(&handle), TVAPI_OK);
        const auto until = Clock::now() + 10s;
        while (frames() < 10 && Clock::now() < until)
            std::this_thread::sleep_for(10ms);
        EXPECT_GE(frames(), 10) << "the graph plays";
        EXPECT_EQ(CloseTimeShiftPlay(&handle), TVAPI_OK);
    }
}

TEST_F(RewindleLifecycle, ACancelEndsEveryWaitAtOnceAndLeavesNoPlayer) {
    testsupport::TempDir temp;
    const std::string absent = temp.file("later.mpg");
    // In the 100 ms rounds, in the last 1000 ms wait, and in the 8000 ms wait for a missing file.
    struct Case {
        const char* name;
        std::string file;
        // Fake time to let pass before the cancel, which selects the wait it hits: 3000 ms is
        // within the rounds, 10000 ms is where the last wait begins, and 4000 ms is halfway
        // through the 8000 ms wait.
        std::chrono::milliseconds after;
    } cases[] = {
        {"rounds", *file_, 3000ms}, {"last wait", *file_, 10000ms}, {"missing file", absent, 4000ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.clear();
        platform::FakeClock clock;
        HANDLE thread = nullptr;
        ASSERT_EQ(InitTimeShiftPlayEx(&handle, c.file.c_str(), window.hwnd(), kDoneMessage, &thread),
                  TVAPI_OK);
        const auto start = clock.now();
        // Moves in 100 ms steps instead of to the next deadline, which would jump over the whole
        // 8000 ms wait and leave nothing to cancel.
        while (clock.now() - start < c.after) {
            clock.waitForBlocked(1, 100ms);
            clock.advance(100ms);
        }
        // The thread must be inside a wait when the cancel comes. The fake clock no longer moves,
        // so only the cancel can end that wait, and the time it takes is measured on the real
        // clock.
        ASSERT_TRUE(clock.waitForBlocked(1));
        const auto began = Clock::now();
        EXPECT_EQ(CancelInitialize(&handle), TVAPI_OK);
        EXPECT_LT(Clock::now() - began, 200ms);
        // A poll with no waiting: the thread must already be over when the cancel call returns.
        EXPECT_EQ(platform::WaitForSingleObject(thread, 0), platform::WAIT_OBJECT_0)
            << "the thread has ended";
        EXPECT_EQ(handle.pTimeShiftPlay, nullptr) << "no player left";
        EXPECT_EQ(GetInitializeError(&handle), TVAPI_ERR_INVALID_STATE);
        // Gives a wrongly posted message real time to reach the window, which runs on its own
        // thread, before the count is taken.
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(window.count(kDoneMessage), 0u) << "a cancel posts nothing";
        platform::CloseHandle(thread);
    }
}

// A stand-in source that records the seek it was given.
class RecordingSource : public media::ITimeShiftSource {
  public:
    media::HRESULT GetDuration(int64_t* ms) override { return answer(ms, 90061); }
    media::HRESULT GetPosition(int64_t* ms) override { return answer(ms, 42); }
    media::HRESULT SetRecordingFinished() override { return media::S_OK; }
    media::HRESULT Seek(int64_t ms, int32_t a, int32_t b) override {
        // Recorded before the failure switch is looked at, so a failing seek is noted too.
        seeks.push_back({ms, a, b});
        return fail ? media::E_FAIL : media::S_OK;
    }
    struct Call {
        int64_t ms;
        int32_t a, b;
    };
    std::vector<Call> seeks;
    bool fail = false;

  private:
    media::HRESULT answer(int64_t* ms, int64_t value) {
        // A failure leaves the caller's value untouched.
        if (fail) return media::E_FAIL;
        *ms = value;
        return media::S_OK;
    }
};

TEST_F(RewindleLifecycle, PositionsAreHundredNanosecondUnitsOfTheSourcesMilliseconds) {
    {
        platform::FakeClock clock;
        clock.setAutoAdvance(true);
        ASSERT_EQ(open(*file_), TVAPI_OK);
    }
    CTimeShiftPlay& play = *handle.pTimeShiftPlay;
    const auto real = play.m_pTimeShiftSource;
    RecordingSource fake;
    play.m_pTimeShiftSource = media::InterfacePtr<media::ITimeShiftSource>(nullptr, &fake);
    int64_t value = 0;
    ASSERT_EQ(GetDuration_T(&handle, &value), TVAPI_OK);
    // One millisecond is 10000 units of 100 ns: 90061 ms gives 900610000, and 42 ms gives 420000
    // below.
    EXPECT_EQ(value, 900610000);
    ASSERT_EQ(GetPlayingPosition_T(&handle, &value), TVAPI_OK);
    EXPECT_EQ(value, 420000);
    // The division by 10000 drops the remainder towards zero: 123456789 gives 12345, and -9999
    // gives 0 where rounding down would give -1. Negative positions are handed on as they are,
    // leaving any clamping to the source.
    const struct {
        int64_t position;
        int64_t ms;
    } seeks[] = {{600000000, 60000}, {9999, 0}, {-9999, 0}, {-600000000, -60000}, {123456789, 12345}};
    for (const auto& s : seeks) {
        fake.seeks.clear();
        // The last two arguments must reach the source unchanged; their different values would
        // reveal a swap.
        ASSERT_EQ(SetPlayingPosition_T(&handle, s.position, 7, -3), TVAPI_OK) << s.position;
        ASSERT_EQ(fake.seeks.size(), 1u);
        EXPECT_EQ(fake.seeks[0].ms, s.ms) << s.position;
        EXPECT_EQ(fake.seeks[0].a, 7);
        EXPECT_EQ(fake.seeks[0].b, -3);
    }
    fake.fail = true;
    // The source's failure becomes the set error for a seek and the get error for the two
    // readings.
    EXPECT_EQ(SetPlayingPosition_T(&handle, 0, 0, 0), TVAPI_ERR_SET);
    EXPECT_EQ(GetDuration_T(&handle, &value), TVAPI_ERR_GET);
    EXPECT_EQ(GetPlayingPosition_T(&handle, &value), TVAPI_ERR_GET);
    play.m_pTimeShiftSource = real;
    // The real source clamps: far past the end lands within the last group of what is written.
    int64_t duration = 0;
    ASSERT_EQ(GetDuration_T(&handle, &duration), TVAPI_OK);
    // More than 39 s in 100 ns units.
    EXPECT_GT(duration, 390000000);
    // The target is 600 s, beyond the range of 32 bits, and a position past the end still counts
    // as success.
    EXPECT_EQ(SetPlayingPosition_T(&handle, int64_t{6000000000}, 0, 0), TVAPI_OK);
}

}  // namespace
}  // namespace rewindletest
