// The file play mode's lifecycle and checks: who may open and close it, the codes of a null
// handle, another mode and a missing file, the speed's range, and what stays idle after a failure.

#include <gtest/gtest.h>

#include <functional>

#include "PlayerFixture.h"

namespace windreltest {
// Puts the exported file play calls through refusal, opening, closing and failed opens, comparing
// each code with the one expected and then looking at the handle's nMode and pFilePlay. The cases
// in a test run in order on one handle, so each starts from the state the one before it left. The
// recording is named through this static pointer, which the test bodies dereference unchecked, so
// it must be set before they run.
std::string* PlayerTest::file_ = nullptr;

namespace {

using LifecycleTest = PlayerTest;

// Every export with a null handle, and every accessor while the handle is idle.
TEST_F(LifecycleTest, ANullHandleAndAnotherModeAreRefused) {
    int32_t i = 0;
    int64_t l = 0;
    BOOL b = 0;
    HWND w = nullptr;
    _VOICE_MODE v = VOICE_MODE_MAIN;
    // Each call is kept as a function of the handle, so one table serves both the null and the
    // idle handle. The other arguments are usable ones, such as a speed of 100, which leaves the
    // handle as the reason for a refusal.
    struct Call {
        const char* name;
        std::function<uint32_t(tag_TVAPI_HANDLE*)> call;
    } calls[] = {
        {"CloseFilePlay", [](auto h) { return CloseFilePlay(h); }},
        {"StartFilePlay", [](auto h) { return StartFilePlay(h); }},
        {"PauseFilePlay", [](auto h) { return PauseFilePlay(h); }},
        {"StopFilePlay", [](auto h) { return StopFilePlay(h); }},
        {"GetPlayingSpeed_FP", [&](auto h) { return GetPlayingSpeed_FP(h, &i); }},
        {"SetPlayingSpeed_FP", [](auto h) { return SetPlayingSpeed_FP(h, 100); }},
        {"GetDuration_FP", [&](auto h) { return GetDuration_FP(h, &l); }},
        {"GetPlayingPosition_FP", [&](auto h) { return GetPlayingPosition_FP(h, &l); }},
        {"SetPlayingPosition_FP", [](auto h) { return SetPlayingPosition_FP(h, 0, 1); }},
        {"GetVideoWindowPos_FP", [&](auto h) { return GetVideoWindowPos_FP(h, &i, &i, &i, &i); }},
        {"SetVideoWindowPos_FP", [](auto h) { return SetVideoWindowPos_FP(h, 0, 0, 320, 240); }},
        {"IsVisible_FP", [&](auto h) { return IsVisible_FP(h, &b); }},
        {"SetVisible_FP", [](auto h) { return SetVisible_FP(h, 1); }},
        {"GetOwnerWindow_FP", [&](auto h) { return GetOwnerWindow_FP(h, &w); }},
        {"SetOwnerWindow_FP", [&](auto h) { return SetOwnerWindow_FP(h, window.hwnd()); }},
        {"GetAudioVolume_FP", [&](auto h) { return GetAudioVolume_FP(h, &i); }},
        {"SetAudioVolume_FP", [](auto h) { return SetAudioVolume_FP(h, 0); }},
        {"GetAudioBalance_FP", [&](auto h) { return GetAudioBalance_FP(h, &i); }},
        {"SetAudioBalance_FP", [](auto h) { return SetAudioBalance_FP(h, 0); }},
        {"GetVoiceMode_FP", [&](auto h) { return GetVoiceMode_FP(h, &v); }},
        {"SetVoiceMode_FP", [](auto h) { return SetVoiceMode_FP(h, VOICE_MODE_SUB); }},
        {"GetState_FP", [&](auto h) { return GetState_FP(h, &i); }},
        {"SetNotification_FP", [&](auto h) { return SetNotification_FP(h, window.hwnd(), 0x8001, 0); }},
    };
    // Opening stands outside the table because an idle handle is just what it accepts.
    EXPECT_EQ(InitFilePlay(nullptr, file_->c_str(), window.hwnd(), 1), TVAPI_ERR_INVALID_HANDLE);
    for (const auto& c : calls) {
        EXPECT_EQ(c.call(nullptr), TVAPI_ERR_INVALID_HANDLE) << c.name;
        EXPECT_EQ(c.call(&handle), TVAPI_ERR_INVALID_STATE) << c.name << " while idle";
    }
    // Capture mode: another library owns the card.
    handle.nMode = TVAPI_MODE_CAPTURE;
    // Only nMode differs from an openable handle here, so the refusal has to come from the mode.
    EXPECT_EQ(open(*file_), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(CloseFilePlay(&handle), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(handle.pFilePlay, nullptr);
    handle.nMode = TVAPI_MODE_IDLE;

    // Open, the accessors answer; a second open is refused and changes nothing.
    openFixture();
    EXPECT_EQ(handle.nMode, TVAPI_MODE_FILEPLAY);
    // Kept to compare after the second open: a player replaced by that call would show as another
    // pointer.
    CFilePlay* play = handle.pFilePlay;
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(open(*file_), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(handle.pFilePlay, play);
    // No state is -1, so an output left unwritten fails the comparison.
    int32_t state = -1;
    EXPECT_EQ(GetState_FP(&handle, &state), TVAPI_OK);
    EXPECT_EQ(state, 0) << "opened, the graph is not running";
    // The code for a null output depends on the call: the state gives TVAPI_ERR_GET, the speed
    // TVAPI_ERR_NULL_POINTER.
    EXPECT_EQ(GetState_FP(&handle, nullptr), TVAPI_ERR_GET);
    EXPECT_EQ(GetPlayingSpeed_FP(&handle, nullptr), TVAPI_ERR_NULL_POINTER);
    EXPECT_EQ(CloseFilePlay(&handle), TVAPI_OK);
    EXPECT_EQ(handle.nMode, TVAPI_MODE_IDLE);
    EXPECT_EQ(handle.pFilePlay, nullptr);
    EXPECT_EQ(CloseFilePlay(&handle), TVAPI_ERR_INVALID_STATE) << "closed once";
}

// A file the source cannot open, a null name, a sound card the handle does not name and no owner
// window: each is the code of its step, and the handle stays idle.
TEST_F(LifecycleTest, AFailedOpenLeavesTheHandleIdle) {
    // The opens are stored and run in the loop, one at a time. The sound card case comes last
    // because it overwrites a name in the shared handle, which would spoil the cases after it.
    struct Case {
        const char* what;
        std::function<uint32_t()> open;
        uint32_t code;
    } cases[] = {
        {"missing file", [&] { return open(*file_ + ".missing"); }, TVAPI_ERR_SET},
        {"null file", [&] { return InitFilePlay(&handle, nullptr, window.hwnd(), 1); }, TVAPI_ERR_SET},
        {"no owner window", [&] { return InitFilePlay(&handle, file_->c_str(), nullptr, 1); },
         TVAPI_ERR_INIT_FAILED},
        {"unknown sound card",
         [&] {
             std::strcpy(handle.szNames[SLOT_AUDIOCAPTURE], "No Such Card");
             return open(*file_);
         },
         TVAPI_ERR_LOAD_FILTER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.open(), c.code) << c.what;
        EXPECT_EQ(handle.nMode, TVAPI_MODE_IDLE) << c.what;
        EXPECT_EQ(handle.pFilePlay, nullptr) << c.what;
    }
    // The name written by the last case is still in the handle, and the final open needs the real
    // output.
    std::strcpy(handle.szNames[SLOT_AUDIOCAPTURE], kSoundOutput);
    EXPECT_EQ(open(*file_), TVAPI_OK) << "the handle opens after the failures";
}

TEST_F(LifecycleTest, TheSpeedIsRangeCheckedAndReadsBackAsSet) {
    openFixture();
    // The value in reads is what the getter gives after the set, so a refused speed must leave the
    // one before it: 9 is refused after 29 and 29 is read. Both ends, 10 and 10000, are accepted.
    // The odd values 29 and 57 catch rounding: 0.29 * 100 in a double is just under 29 and would
    // be cut to 28.
    struct Case {
        int32_t set;
        uint32_t code;
        int32_t reads;
    } cases[] = {
        {50, TVAPI_OK, 50},
        {29, TVAPI_OK, 29},
        {9, TVAPI_ERR_INVALID_PARAM, 29},
        {10, TVAPI_OK, 10},
        {10000, TVAPI_OK, 10000},
        {10001, TVAPI_ERR_INVALID_PARAM, 10000},
        {-100, TVAPI_ERR_INVALID_PARAM, 10000},
        {57, TVAPI_OK, 57},
        {100, TVAPI_OK, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetPlayingSpeed_FP(&handle, c.set), c.code) << c.set;
        int32_t percent = -1;
        EXPECT_EQ(GetPlayingSpeed_FP(&handle, &percent), TVAPI_OK);
        EXPECT_EQ(percent, c.reads) << "after " << c.set;
    }
}

}  // namespace
}  // namespace windreltest
