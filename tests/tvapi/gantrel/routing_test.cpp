// Every routed accessor in every mode, against the real mode libraries on the simulated card: a
// cell with a target gives what that target gives on the same call (and a setter's value reads back
// through the facade), a refused cell gives its code with nothing changed, and no call leaves the
// handle lock held.

#include <functional>
#include <string>

#include "RoutedFixture.h"
#include "waits/Wait.h"

namespace {

using namespace tvapi;
using namespace routedtest;
using H = tag_TVAPI_HANDLE*;

// What one call gave, in a form that can be compared across accessors of different types: the
// return code and its outputs written as text. The facade's outcome and the target's are equal
// only if both parts match.
struct Outcome {
    uint32_t rc;
    std::string out;
    friend bool operator==(const Outcome&, const Outcome&) = default;
    // Lets the test framework print both outcomes when a comparison fails, for example 0 [0:140].
    friend std::ostream& operator<<(std::ostream& o, const Outcome& x) {
        return o << x.rc << " [" << x.out << "]";
    }
};
using Call = std::function<Outcome(H)>;

// A cell: the code the facade gives with nothing changed, or the target the facade must match.
struct Cell {
    // Read only when target is empty; a set target decides the kind of cell.
    uint32_t code = 0;
    Call target;
};
Cell Code(uint32_t code) {
    return {code, {}};
}
Cell Via(Call target) {
    return {0, std::move(target)};
}
// The usual refusal, for an accessor that the current mode does not offer.
const Cell kDash = Code(TVAPI_ERR_INVALID_STATE);

struct Row {
    const char* name;
    Call facade;
    // Indexed directly by the mode's number, so the order of the cells must follow the values 0 to
    // 4 of the mode constants.
    Cell cells[5];  // idle, capture, surf, time-shift, file play
};

template <class T>
std::string show(const T& v) {
    // Pointers and window handles of pointer type are shown as their address, everything else as a
    // signed 64-bit number, which also covers enums. A separate branch is needed because
    // static_cast cannot turn a pointer into an integer.
    if constexpr (std::is_pointer_v<T>)
        return std::to_string(reinterpret_cast<uintptr_t>(v));
    else
        return std::to_string(static_cast<int64_t>(v));
}

// f (handle, args..., &out), the output shown.
template <class T, class F, class... X>
Call Get(F f, X... args) {
    // The arguments are captured by copy, because the call runs long after this function has
    // returned. The output starts at zero, so a call that stores nothing still gives a defined
    // text.
    return [=](H h) {
        T value{};
        const uint32_t rc = f(h, args..., &value);
        return Outcome{rc, show(value)};
    };
}
template <class F, class... X>
Call Set(F f, X... args) {
    // For calls without an output: the text stays empty and only the code counts.
    return [=](H h) { return Outcome{f(h, args...), ""}; };
}
// `set`'s result, then what `get` reads.
Call Then(Call set, Call get) {
    // The getter runs whatever the setter returned, and its own code goes into the text. Setting
    // brightness to 140 and reading it back without error gives code 0 and the text "0:140". The
    // cell's code is compared with the setter's code alone.
    return [=](H h) {
        const Outcome a = set(h);
        const Outcome b = get(h);
        return Outcome{a.rc, std::to_string(b.rc) + ":" + b.out};
    };
}
template <class F>
Call Window(F f) {
    // All four outputs start at -1, so a coordinate that a call leaves unwritten stays visible in
    // the text and differs from a real one.
    return [=](H h) {
        int32_t x = -1, y = -1, w = -1, ht = -1;
        const uint32_t rc = f(h, &x, &y, &w, &ht);
        return Outcome{rc, show(x) + "," + show(y) + "," + show(w) + "," + show(ht)};
    };
}
template <class F>
Call Range(F f, _VIDEO_PROP_ID id) {
    // The four fields of the range are joined into one text, so a single comparison covers them
    // all; unwritten fields stay at -1.
    return [=](H h) {
        tag_VIDEO_PROP_RANGE r{-1, -1, -1, -1};
        const uint32_t rc = f(h, id, &r);
        return Outcome{
            rc, show(r.lMin) + "," + show(r.lMax) + "," + show(r.lSteppingDelta) + "," + show(r.lDefault)};
    };
}
// Plays a whole scan through one set of functions, the facade's or the capture library's, so both
// can be compared step by step. The outcome holds the start's code, and its text holds the
// cancel's code, the scan's error and whether a thread was handed out. The thread's handle value
// differs from run to run and is therefore shown only as "thread" or "none".
template <class S, class C, class E>
Call ScanEx(HWND window, S start, C cancel, E error) {
    return [=](H h) {
        uint32_t count = 80;
        HANDLE thread = nullptr;
        const uint32_t rc = start(h, nullptr, &count, INPUT_SOURCE_ANTENNA, window, UINT{0x1403}, &thread, 0);
        const uint32_t cancelled = cancel(h);
        // The scan's result is read once its thread has ended, so both calls read a finished scan.
        if (thread) platform::WaitForSingleObject(thread, 10000);
        const std::string out = std::to_string(cancelled) + "," + std::to_string(error(h)) + "," +
                                (thread != nullptr ? "thread" : "none");
        // The caller owns the thread handle and closes it once the wait and the error query are
        // done. When the start is refused the handle stays null, and both the wait and the close
        // are skipped.
        if (thread) platform::CloseHandle(thread);
        return Outcome{rc, out};
    };
}
template <class F>
Call Duration(F f) {
    return [=](H h) {
        int64_t d = -1;
        const uint32_t rc = f(h, &d);
        // Facade and target are asked one after the other, so a running duration may differ
        // between them. Any positive value counts as equal, while zero, a negative value or an
        // unwritten -1 is still compared exactly.
        return Outcome{rc, d > 0 ? "some" : show(d)};
    };
}
// Fits a library's GetState, which has no flags argument, to the facade's rows. The output starts
// at 0 here and at -1 in those rows, so a state that neither call writes shows up as a mismatch.
template <class F>
Call StateOf(F f) {
    return Get<int32_t>(f);
}

// Needs static storage: the colour rows capture its address, and they are called after Rows has
// returned.
constexpr COLORREF kColour = 0x00336699;
constexpr _VIDEO_PROP_ID kBrightness = VIDEO_PROP_BRIGHTNESS;

// The table is the routing rule written out, one row for each call. Where time-shift has two
// libraries, the row's argument picks one: GetState with flags 0 goes to TR and with flags 1 to
// TP, and SetNotification sends message 0x8010 to TR and the odd 0x8011 to TP. SetChannel passes
// both of its numbers on in capture and surf, but in time-shift only the second, 20. A new
// accessor needs a row here to be covered by both tests below.
std::vector<Row> Rows(HWND window) {
    // Some cells hold a fixed outcome because the facade works on the mixer itself there. A volume
    // of -2500 is stored as 7500 x 65535 / 10000 = 49151 and reads back as 7499 - 10000, hence
    // "0:-2501". The record level 0x4321 is 17185 in decimal, hence "0:17185" in all five modes.
    // Code 19 is what TVAPI_ERR_INVALID_PARAM stands for in the rows with a value out of range.
    const COLORREF* colour = &kColour;
    // clang-format off
    return {
        {"GetCurrentMode", Get<int32_t>(GetCurrentMode),
         {Via([](H h) { return Outcome{0, show(h->nMode)}; }), Via([](H h) { return Outcome{0, show(h->nMode)}; }),
          Via([](H h) { return Outcome{0, show(h->nMode)}; }), Via([](H h) { return Outcome{0, show(h->nMode)}; }),
          Via([](H h) { return Outcome{0, show(h->nMode)}; })}},
        {"GetState flags 0", [](H h) { int32_t s = -1; uint32_t rc = GetState(h, &s, 0); return Outcome{rc, show(s)}; },
         {kDash, Via(StateOf(GetState_C)), Via(StateOf(GetState_S)), Via(StateOf(GetState_TR)), Via(StateOf(GetState_FP))}},
        {"GetState flags 1", [](H h) { int32_t s = -1; uint32_t rc = GetState(h, &s, 1); return Outcome{rc, show(s)}; },
         {kDash, Via(StateOf(GetState_C)), Via(StateOf(GetState_S)), Via(StateOf(GetState_TP)), Via(StateOf(GetState_FP))}},
        {"SetNotification", Set(SetNotification, window, UINT{0x8010}, LPARAM{5}),
         {kDash, Via(Set(SetNotification_C, window, UINT{0x8010}, LPARAM{5})), Via(Set(SetNotification_S, window, UINT{0x8010}, LPARAM{5})),
          Via(Set(SetNotification_TR, window, UINT{0x8010}, LPARAM{5})), Via(Set(SetNotification_FP, window, UINT{0x8010}, LPARAM{5}))}},
        {"SetNotification odd message", Set(SetNotification, window, UINT{0x8011}, LPARAM{5}),
         {kDash, Via(Set(SetNotification_C, window, UINT{0x8011}, LPARAM{5})), Via(Set(SetNotification_S, window, UINT{0x8011}, LPARAM{5})),
          Via(Set(SetNotification_TP, window, UINT{0x8011}, LPARAM{5})), Via(Set(SetNotification_FP, window, UINT{0x8011}, LPARAM{5}))}},
        // The mixer rows' values are checked on the mixer itself (mixer_routes_test).
        {"SetAudioVolume", Then(Set(SetAudioVolume, -2500), Get<int32_t>(GetAudioVolume)),
         {kDash, Via([](H) { return Outcome{0, "0:-2501"}; }), Via([](H) { return Outcome{0, "0:-2501"}; }),
          Via(Then(Set(SetAudioVolume_T, -2500), Get<int32_t>(GetAudioVolume_T))),
          Via(Then(Set(SetAudioVolume_FP, -2500), Get<int32_t>(GetAudioVolume_FP)))}},
        {"SetAudioBalance", Then(Set(SetAudioBalance, 1200), Get<int32_t>(GetAudioBalance)),
         {kDash, Via(Then(Set(SetAudioBalance_C, 1200), Get<int32_t>(GetAudioBalance_C))), kDash,
          Via(Then(Set(SetAudioBalance_T, 1200), Get<int32_t>(GetAudioBalance_T))),
          Via(Then(Set(SetAudioBalance_FP, 1200), Get<int32_t>(GetAudioBalance_FP)))}},
        {"SetAudioBalance out of range", Set(SetAudioBalance, 20000),
         {Code(19), Code(19), Code(19), Code(19), Code(19)}},
        {"SetVoiceMode", Then(Set(SetVoiceMode, VOICE_MODE_SUB), Get<_VOICE_MODE>(GetVoiceMode)),
         {kDash, Via(Then(Set(SetVoiceMode_C, VOICE_MODE_SUB), Get<_VOICE_MODE>(GetVoiceMode_C))),
          Via(Then(Set(SetVoiceMode_S, VOICE_MODE_SUB), Get<_VOICE_MODE>(GetVoiceMode_S))),
          Via(Then(Set(SetVoiceMode_TP, VOICE_MODE_SUB), Get<_VOICE_MODE>(GetVoiceMode_TP))),
          Via(Then(Set(SetVoiceMode_FP, VOICE_MODE_SUB), Get<_VOICE_MODE>(GetVoiceMode_FP)))}},
        {"Mute", Set(Mute, BOOL{1}),
         {Via([](H) { return Outcome{0, ""}; }), Via([](H) { return Outcome{0, ""}; }), Via(Set(Mute_S, BOOL{1})), kDash, kDash}},
        {"GetHWSupportVoiceMode", Get<uint32_t>(GetHWSupportVoiceMode),
         {kDash, Via(Get<uint32_t>(GetHWSupportVoiceMode_C)), kDash, Via(Get<uint32_t>(GetHWSupportVoiceMode_T)), kDash}},
        {"GetAvailableVoiceMode", Get<uint32_t>(GetAvailableVoiceMode),
         {kDash, Via(Get<uint32_t>(GetAvailableVoiceMode_C)), kDash, Via(Get<uint32_t>(GetAvailableVoiceMode_T)), kDash}},
        {"SetDispChannel", Set(SetDispChannel, 1, 8),
         {kDash, kDash, kDash, Via(Set(SetDispChannel_TP, 1, 8)), kDash}},
        {"DisplayTitle", Set(DisplayTitle, "News"),
         {kDash, Via(Set(DisplayTitle_C, "News")), Via(Set(DisplayTitle_S, "News")), Via(Set(DisplayTitle_TP, "News")), kDash}},
        {"SetTitleFontSize", Then(Set(SetTitleFontSize, 37u), Get<uint32_t>(GetTitleFontSize)),
         {kDash, Via(Then(Set(SetTitleFontSize_C, 37u), Get<uint32_t>(GetTitleFontSize_C))),
          Via(Then(Set(SetTitleFontSize_S, 37u), Get<uint32_t>(GetTitleFontSize_S))),
          Via(Then(Set(SetTitleFontSize_TP, 37u), Get<uint32_t>(GetTitleFontSize_TP))), kDash}},
        {"SetTitleBGColor", Then(Set(SetTitleBGColor, colour), Get<COLORREF>(GetTitleBGColor)),
         {kDash, Via(Then(Set(SetTitleBGColor_C, colour), Get<COLORREF>(GetTitleBGColor_C))),
          Via(Then(Set(SetTitleBGColor_S, colour), Get<COLORREF>(GetTitleBGColor_S))),
          Via(Then(Set(SetTitleBGColor_TP, colour), Get<COLORREF>(GetTitleBGColor_TP))), kDash}},
        {"SetBoldTitle", Then(Set(SetBoldTitle, BOOL{1}), Get<BOOL>(IsBoldTitle)),
         {kDash, Via(Then(Set(SetBoldTitle_C, BOOL{1}), Get<BOOL>(IsBoldTitle_C))), kDash,
          Via(Then(Set(SetBoldTitle_TP, BOOL{1}), Get<BOOL>(IsBoldTitle_TP))), kDash}},
        {"SetTelopFontSize", Then(Set(SetTelopFontSize, 41u), Get<uint32_t>(GetTelopFontSize)),
         {kDash, Via(Then(Set(SetTelopFontSize_C, 41u), Get<uint32_t>(GetTelopFontSize_C))),
          Via(Then(Set(SetTelopFontSize_S, 41u), Get<uint32_t>(GetTelopFontSize_S))), kDash, kDash}},
        {"SetWide", Then(Set(SetWide, BOOL{1}), Get<BOOL>(IsWide)),
         {kDash, Via(Then(Set(SetWide_C, BOOL{1}), Get<BOOL>(IsWide_C))), kDash,
          Via(Then(Set(SetWide_TP, BOOL{1}), Get<BOOL>(IsWide_TP))), kDash}},
        {"SetD1", Then(Set(SetD1, BOOL{1}), Get<BOOL>(IsD1)),
         {kDash, Via(Then(Set(SetD1_C, BOOL{1}), Get<BOOL>(IsD1_C))), kDash,
          Via(Then(Set(SetD1_TP, BOOL{1}), Get<BOOL>(IsD1_TP))), kDash}},
        {"SetChannelVisible", Set(SetChannelVisible, BOOL{0}),
         {kDash, Via(Set(SetChannelVisible_C, BOOL{0})), Via(Set(SetChannelVisible_S, BOOL{0})),
          Via(Set(SetChannelVisible_TP, BOOL{0})), kDash}},
        {"SetInputMode", Then(Set(SetInputMode, INPUT_SOURCE_CABLE), Get<_INPUT_SOURCE>(GetInputMode)),
         {kDash, Via(Then(Set(SetInputMode_C, INPUT_SOURCE_CABLE), Get<_INPUT_SOURCE>(GetInputMode_C))),
          Via(Then(Set(SetInputMode_S, INPUT_SOURCE_CABLE), Get<_INPUT_SOURCE>(GetInputMode_S))),
          Via(Then(Set(SetInputMode_T, INPUT_SOURCE_CABLE), Get<_INPUT_SOURCE>(GetInputMode_T))), kDash}},
        {"GetInputMode", Get<_INPUT_SOURCE>(GetInputMode),
         {kDash, Via(Get<_INPUT_SOURCE>(GetInputMode_C)), Via(Get<_INPUT_SOURCE>(GetInputMode_S)),
          Via(Get<_INPUT_SOURCE>(GetInputMode_T)), Code(19)}},
        {"SetChannel", Then(Set(SetChannel, 21, 20), Get<uint32_t>(GetChannel)),
         {kDash, Via(Then(Set(SetChannel_C, 21, 20), Get<uint32_t>(GetChannel_C))),
          Via(Then(Set(SetChannel_S, 21, 20), Get<uint32_t>(GetChannel_S))),
          Via(Then(Set(SetChannel_T, 20), Get<uint32_t>(GetChannel_T))), kDash}},
        {"AutoTuning without a list", [](H h) { uint32_t n = 80; return Outcome{AutoTuning(h, nullptr, &n, INPUT_SOURCE_ANTENNA, 0), show(n)}; },
         {kDash, Via([](H h) { uint32_t n = 80; return Outcome{AutoTuning_C(h, nullptr, &n, INPUT_SOURCE_ANTENNA, 0), show(n)}; }),
          kDash, kDash, kDash}},
        // A scan without a list ends at once with TVAPI_ERR_GET; the cancel waits for its thread.
        {"AutoTuningEx, cancel, error", ScanEx(window, AutoTuningEx, CancelAutoTuning, GetAutoTuneError),
         {kDash, Via(ScanEx(window, AutoTuningEx_C, CancelAutoTuning_C, GetAutoTuneError_C)), kDash, kDash, kDash}},
        {"CancelAutoTuning", Set(CancelAutoTuning), {kDash, Via(Set(CancelAutoTuning_C)), kDash, kDash, kDash}},
        {"GetAutoTuneError", Set(GetAutoTuneError), {kDash, Via(Set(GetAutoTuneError_C)), kDash, kDash, kDash}},
        {"SetVideoProperty", Then(Set(SetVideoProperty, kBrightness, 140), Get<int32_t>(GetVideoProperty, kBrightness)),
         {kDash, Via(Then(Set(SetVideoProperty_C, kBrightness, 140), Get<int32_t>(GetVideoProperty_C, kBrightness))),
          Via(Then(Set(SetVideoProperty_S, kBrightness, 140), Get<int32_t>(GetVideoProperty_S, kBrightness))),
          Via(Then(Set(SetVideoProperty_T, kBrightness, 140), Get<int32_t>(GetVideoProperty_T, kBrightness))), kDash}},
        {"GetVideoPropertyRange", Range(GetVideoPropertyRange, kBrightness),
         {kDash, Via(Range(GetVideoPropertyRange_C, kBrightness)), Via(Range(GetVideoPropertyRange_S, kBrightness)),
          Via(Range(GetVideoPropertyRange_T, kBrightness)), kDash}},
        {"SetVideoWindowPos", Then(Set(SetVideoWindowPos, 8, 16, 320, 240), Window(GetVideoWindowPos)),
         {kDash, Via(Then(Set(SetVideoWindowPos_C, 8, 16, 320, 240), Window(GetVideoWindowPos_C))),
          Via(Then(Set(SetVideoWindowPos_S, 8, 16, 320, 240), Window(GetVideoWindowPos_S))),
          Via(Then(Set(SetVideoWindowPos_T, 8, 16, 320, 240), Window(GetVideoWindowPos_T))),
          Via(Then(Set(SetVideoWindowPos_FP, 8, 16, 320, 240), Window(GetVideoWindowPos_FP)))}},
        // A duration that grows is compared as "some".
        {"GetDuration", Duration(GetDuration),
         {kDash, Via(Duration(GetDuration_C)), kDash, Via(Duration(GetDuration_T)), Via(Duration(GetDuration_FP))}},
        {"SetPlayingPosition", Then(Set(SetPlayingPosition, int64_t{10000000}, 1, 0), Get<int64_t>(GetPlayingPosition)),
         {kDash, kDash, kDash,
          Via(Then(Set(SetPlayingPosition_T, int64_t{10000000}, 1, 0), Get<int64_t>(GetPlayingPosition_T))),
          Via(Then(Set(SetPlayingPosition_FP, int64_t{10000000}, 1u), Get<int64_t>(GetPlayingPosition_FP)))}},
        {"SetPlayingSpeed", Then(Set(SetPlayingSpeed, 200), Get<int32_t>(GetPlayingSpeed)),
         {kDash, kDash, kDash, kDash, Via(Then(Set(SetPlayingSpeed_FP, 200), Get<int32_t>(GetPlayingSpeed_FP)))}},
        {"GetPlayingSpeed", Get<int32_t>(GetPlayingSpeed),
         {kDash, kDash, kDash, kDash, Via(Get<int32_t>(GetPlayingSpeed_FP))}},
        {"SetVisible", Then(Set(SetVisible, BOOL{1}), Get<BOOL>(IsVisible)),
         {kDash, Via(Then(Set(SetVisible_C, BOOL{1}), Get<BOOL>(IsVisible_C))), kDash,
          Via(Then(Set(SetVisible_TP, BOOL{1}), Get<BOOL>(IsVisible_TP))),
          Via(Then(Set(SetVisible_FP, BOOL{1}), Get<BOOL>(IsVisible_FP)))}},
        {"SetOwnerWindow", Then(Set(SetOwnerWindow, window), Get<HWND>(GetOwnerWindow)),
         {kDash, Via(Then(Set(SetOwnerWindow_C, window), Get<HWND>(GetOwnerWindow_C))), kDash,
          Via(Then(Set(SetOwnerWindow_TP, window), Get<HWND>(GetOwnerWindow_TP))),
          Via(Then(Set(SetOwnerWindow_FP, window), Get<HWND>(GetOwnerWindow_FP)))}},
        {"SetRecordLevel", Then(Set(SetRecordLevel, 0x4321u), Get<uint32_t>(GetRecordLevel)),
         {Via([](H) { return Outcome{0, "0:17185"}; }), Via([](H) { return Outcome{0, "0:17185"}; }),
          Via([](H) { return Outcome{0, "0:17185"}; }), Via([](H) { return Outcome{0, "0:17185"}; }),
          Via([](H) { return Outcome{0, "0:17185"}; })}},
        {"SetRecordLevel above 0xFFFF", Set(SetRecordLevel, 0x10000u), {Code(19), Code(19), Code(19), Code(19), Code(19)}},
        {"GetRecordLevel to null", Set(GetRecordLevel, static_cast<uint32_t*>(nullptr)),
         {Code(17), Code(17), Code(17), Code(17), Code(17)}},
    };
    // clang-format on
}

// The parameter is the mode's number, so each mode runs as a test of its own with a fresh fixture.
class EveryMode : public RoutedTest, public testing::WithParamInterface<int> {};

TEST_P(EveryMode, EachCellReachesItsTargetOrGivesItsCode) {
    const int mode = GetParam();
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(enter(mode));
    // The rows share one handle and run in table order, so what a setter leaves behind is still
    // there for the rows after it. A new row should not depend on an untouched handle.
    for (const Row& row : Rows(window.hwnd())) {
        SCOPED_TRACE(row.name);
        // A reference is enough, as the temporary vector lives until the loop ends.
        const Cell& cell = row.cells[mode];
        // Has to be taken before the facade's call, as a refused cell is judged by comparing
        // against it.
        const Snapshot before = snapshot();
        const Outcome got = row.facade(handle);
        // Checked after accepted and refused calls alike, so a return path that forgets to release
        // the lock fails in its own row.
        EXPECT_TRUE(lockFree());
        if (cell.target) {
            // Without this line, a facade and a target that both refuse with the same code would
            // count as a match.
            EXPECT_NE(got.rc, TVAPI_ERR_INVALID_STATE) << "refused where a target is due";
            // The target runs second, on the same handle and with the same arguments. It therefore
            // sees what the facade's call has done, and a row must give the same outcome when
            // repeated.
            EXPECT_EQ(got, cell.target(handle));
        } else {
            // Only the code is compared. The text is ignored, because the outputs of a refused
            // call carry no result.
            EXPECT_EQ(got.rc, cell.code);
            EXPECT_TRUE(snapshot() == before) << "a refused call changed the handle, the mixer or the tuner";
        }
    }
}

// The upper bound is exclusive, so the modes are 0 to 4, and each test is named after its mode.
INSTANTIATE_TEST_SUITE_P(Modes, EveryMode, testing::Range(0, 5),
                         [](const testing::TestParamInfo<int>& info) { return kModeNames[info.param]; });

// The rule's first steps, for all sixty exports' routed part: a null handle before anything else,
// and a mode outside 0..4 for every export that looks at the mode.
TEST_F(RoutedTest, ANullHandleAndAForeignModeAreRefusedBeforeAnyTarget) {
    ASSERT_NO_FATAL_FAILURE(open());
    // Only the facade side can be run with a null handle: its calls pass the pointer on, while
    // some of the target cells read h->nMode. In the rows made of several calls, the code checked
    // is that of the first one.
    for (const Row& row : Rows(window.hwnd())) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.facade(nullptr).rc, TVAPI_ERR_INVALID_HANDLE);
    }
    // These rows give another answer under a foreign mode, or give theirs without looking at the
    // mode. They are matched by their exact text, so renaming a row in the table means renaming it
    // here as well.
    const std::string noMode[] = {"GetCurrentMode", "SetRecordLevel", "SetRecordLevel above 0xFFFF",
                                  "GetRecordLevel to null", "SetAudioBalance out of range"};
    // 5 is the first number above the valid modes, 7 lies further out and -1 lies below them, so a
    // check of only one bound would fail.
    for (int32_t foreign : {5, 7, -1}) {
        // Written straight into the handle, since no regular call leads to such a mode.
        handle->nMode = static_cast<_TVAPI_MODE>(foreign);
        for (const Row& row : Rows(window.hwnd())) {
            SCOPED_TRACE(row.name);
            if (std::find(std::begin(noMode), std::end(noMode), row.name) != std::end(noMode)) continue;
            // Taken after the foreign mode is set, so the comparison is not disturbed by the
            // test's own change.
            const Snapshot before = snapshot();
            EXPECT_EQ(row.facade(handle).rc, TVAPI_ERR_INVALID_PARAM);
            EXPECT_TRUE(snapshot() == before);
        }
        int32_t mode = 0;
        // The exempt calls must still work: the mode is reported as it stands, even when it is
        // none of the five, and the record level reaches the mixer.
        EXPECT_EQ(GetCurrentMode(handle, &mode), TVAPI_OK);
        EXPECT_EQ(mode, foreign);
        EXPECT_EQ(SetRecordLevel(handle, 0x1000), TVAPI_OK);
        EXPECT_EQ(Read(RecordLevelOf(kLine1)), 0x1000u);
    }
    // Puts a valid mode back before the last check, so the handle does not leave the test with the
    // foreign value.
    handle->nMode = TVAPI_MODE_IDLE;
    EXPECT_EQ(GetCurrentMode(handle, nullptr), TVAPI_ERR_NULL_POINTER);
}

}  // namespace
