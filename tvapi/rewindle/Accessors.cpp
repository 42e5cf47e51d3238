// The time-shift player's _T and _TP accessors: the play mode check and no lock of their own (the
// facade holds it).
#include "CTimeShiftPlay.h"
#include "ModeCheck.h"
#include "NoThrow.h"
#include "Rewindle.h"

namespace tvapi {
namespace {

// The play mode check, then `body` on the player; no exception leaves.
template <class Fn>
uint32_t WithPlayer(tag_TVAPI_HANDLE* handle, uint32_t failure, Fn&& body) noexcept {
    // `failure` goes to NoThrow alone. A refused mode check returns its own code and the body's
    // code goes back unchanged, so an export's choice of `failure` does not hide either of them.
    return NoThrow(failure, [&]() -> uint32_t {
        CTimeShiftPlay* play = nullptr;
        // The check fills `play`, which may be dereferenced only after TVAPI_OK. It also runs
        // before the body looks at the caller's pointers, so a wrong mode is reported ahead of a
        // null output pointer.
        if (uint32_t rc = CheckMode(handle, kTimeShiftPlaySlot, &play); rc != TVAPI_OK) return rc;
        return body(*play);
    });
}

// The player has no label or title: the check's result is the answer.
uint32_t CheckOnly(tag_TVAPI_HANDLE* handle) noexcept {
    // No object pointer is asked for here, as nothing is done with the player afterwards.
    return CheckMode(handle, kTimeShiftPlaySlot);
}

// 100 ns units per millisecond.
constexpr int64_t kUnitsPerMs = 10000;

}  // namespace

extern "C" uint32_t GetVideoWindowPos_T(tag_TVAPI_HANDLE* handle, int32_t* x, int32_t* y, int32_t* width,
                                        int32_t* height) noexcept {
    // The two window position exports and the two visibility exports pass TVAPI_ERR_INVALID_HANDLE
    // as their failure code, where the other accessors on the player pass TVAPI_ERR_GET or
    // TVAPI_ERR_SET.
    return WithPlayer(handle, TVAPI_ERR_INVALID_HANDLE, [&](CTimeShiftPlay& play) {
        return play.m_Preview.GetWindowPosition(x, y, width, height);
    });
}

extern "C" uint32_t SetVideoWindowPos_T(tag_TVAPI_HANDLE* handle, int32_t x, int32_t y, int32_t width,
                                        int32_t height) noexcept {
    return WithPlayer(handle, TVAPI_ERR_INVALID_HANDLE, [&](CTimeShiftPlay& play) {
        return play.m_Preview.SetWindowPosition(x, y, width, height);
    });
}

extern "C" uint32_t GetAudioVolume_T(tag_TVAPI_HANDLE* handle, int32_t* volume) noexcept {
    // The graph's sound is set up by InitAudio near the end of the build and closed by Teardown,
    // while InitTimeShiftPlayEx attaches a player before any build. A player being present
    // therefore does not mean that its sound is.
    return WithPlayer(handle, TVAPI_ERR_GET,
                      [&](CTimeShiftPlay& play) { return play.m_Preview.GetAudioVolume(volume); });
}

extern "C" uint32_t SetAudioVolume_T(tag_TVAPI_HANDLE* handle, int32_t volume) noexcept {
    return WithPlayer(handle, TVAPI_ERR_SET,
                      [&](CTimeShiftPlay& play) { return play.m_Preview.SetAudioVolume(volume); });
}

extern "C" uint32_t GetAudioBalance_T(tag_TVAPI_HANDLE* handle, int32_t* balance) noexcept {
    return WithPlayer(handle, TVAPI_ERR_GET,
                      [&](CTimeShiftPlay& play) { return play.m_Preview.GetAudioBalance(balance); });
}

extern "C" uint32_t SetAudioBalance_T(tag_TVAPI_HANDLE* handle, int32_t balance) noexcept {
    return WithPlayer(handle, TVAPI_ERR_SET,
                      [&](CTimeShiftPlay& play) { return play.m_Preview.SetAudioBalance(balance); });
}

extern "C" uint32_t GetDuration_T(tag_TVAPI_HANDLE* handle, int64_t* duration) noexcept {
    return WithPlayer(handle, TVAPI_ERR_GET, [&](CTimeShiftPlay& play) -> uint32_t {
        // The source interface is null until the build's last steps and again after Teardown, so
        // an attached but unbuilt player ends here. It shares its code with a null `duration`.
        if (!play.m_pTimeShiftSource || !duration) return TVAPI_ERR_NULL_POINTER;
        int64_t ms = 0;
        // The source answers in milliseconds, read into a local so that a failed call leaves the
        // caller's value untouched. Five minutes is 300000 ms and becomes 3000000000 units, more
        // than a signed 32-bit integer holds, so the product must stay 64-bit.
        if (media::FAILED(play.m_pTimeShiftSource->GetDuration(&ms))) return TVAPI_ERR_GET;
        *duration = ms * kUnitsPerMs;
        return TVAPI_OK;
    });
}

extern "C" uint32_t GetPlayingPosition_T(tag_TVAPI_HANDLE* handle, int64_t* position) noexcept {
    return WithPlayer(handle, TVAPI_ERR_GET, [&](CTimeShiftPlay& play) -> uint32_t {
        if (!play.m_pTimeShiftSource || !position) return TVAPI_ERR_NULL_POINTER;
        int64_t ms = 0;
        // Same scale as the duration, so the two can be compared directly: 1500 ms is reported as
        // 15000000.
        if (media::FAILED(play.m_pTimeShiftSource->GetPosition(&ms))) return TVAPI_ERR_GET;
        *position = ms * kUnitsPerMs;
        return TVAPI_OK;
    });
}

extern "C" uint32_t SetPlayingPosition_T(tag_TVAPI_HANDLE* handle, int64_t position, int32_t a,
                                         int32_t b) noexcept {
    return WithPlayer(handle, TVAPI_ERR_SET, [&](CTimeShiftPlay& play) -> uint32_t {
        if (!play.m_pTimeShiftSource || !play.m_MPEG2Dec.pSplitter) return TVAPI_ERR_NULL_POINTER;
        // The division drops what is below a millisecond: 15009999 seeks to 1500 ms, as 15000000
        // does. A position from GetPlayingPosition_T converts back exactly. `a` and `b` reach the
        // source as given.
        return media::SUCCEEDED(play.m_pTimeShiftSource->Seek(position / kUnitsPerMs, a, b)) ? TVAPI_OK
                                                                                             : TVAPI_ERR_SET;
    });
}

extern "C" uint32_t GetState_TP(tag_TVAPI_HANDLE* handle, int32_t* state) noexcept {
    return WithPlayer(handle, TVAPI_ERR_GET, [&](CTimeShiftPlay& play) -> uint32_t {
        int32_t s = -1;
        // The state is copied out only when it lies between GRAPH_STOPPED and GRAPH_RUNNING. A
        // null `state` gives TVAPI_ERR_GET here, not the TVAPI_ERR_NULL_POINTER of the duration
        // and position getters.
        if (play.GetGraphState(&s) != TVAPI_OK || s < graphkit::GRAPH_STOPPED ||
            s > graphkit::GRAPH_RUNNING || !state)
            return TVAPI_ERR_GET;
        *state = s;
        return TVAPI_OK;
    });
}

extern "C" uint32_t SetNotification_TP(tag_TVAPI_HANDLE* handle, HWND window, UINT message,
                                       LPARAM lParam) noexcept {
    // This call goes to the player's graph object itself, not to m_Preview; despite its name,
    // GetNotifyEvent is what takes the window, message and lParam.
    return WithPlayer(handle, TVAPI_ERR_SET,
                      [&](CTimeShiftPlay& play) { return play.GetNotifyEvent(window, message, lParam); });
}

extern "C" uint32_t IsVisible_TP(tag_TVAPI_HANDLE* handle, BOOL* visible) noexcept {
    return WithPlayer(handle, TVAPI_ERR_INVALID_HANDLE,
                      [&](CTimeShiftPlay& play) { return play.m_Preview.IsVisible(visible); });
}

extern "C" uint32_t SetVisible_TP(tag_TVAPI_HANDLE* handle, BOOL visible) noexcept {
    return WithPlayer(handle, TVAPI_ERR_INVALID_HANDLE,
                      [&](CTimeShiftPlay& play) { return play.m_Preview.SetVisible(visible); });
}

extern "C" uint32_t GetOwnerWindow_TP(tag_TVAPI_HANDLE* handle, HWND* owner) noexcept {
    return WithPlayer(handle, TVAPI_ERR_GET,
                      [&](CTimeShiftPlay& play) { return play.m_Preview.GetOwnerWindow(owner); });
}

extern "C" uint32_t SetOwnerWindow_TP(tag_TVAPI_HANDLE* handle, HWND owner) noexcept {
    // The build has already handed its own window to LoadVideoWindow; this call changes the owner
    // without building again.
    return WithPlayer(handle, TVAPI_ERR_SET,
                      [&](CTimeShiftPlay& play) { return play.m_Preview.SetOwnerWindow(owner); });
}

extern "C" uint32_t GetVoiceMode_TP(tag_TVAPI_HANDLE* handle, _VOICE_MODE* mode) noexcept {
    // Reading and setting both use the preview's "2" pair and should stay matched. In this graph
    // the preview's channel-mode filter sits between the audio decoder and the sound renderer.
    return WithPlayer(handle, TVAPI_ERR_GET,
                      [&](CTimeShiftPlay& play) { return play.m_Preview.GetVoiceMode2(mode); });
}

extern "C" uint32_t SetVoiceMode_TP(tag_TVAPI_HANDLE* handle, _VOICE_MODE mode) noexcept {
    return WithPlayer(handle, TVAPI_ERR_SET,
                      [&](CTimeShiftPlay& play) { return play.m_Preview.SetVoiceMode2(mode); });
}

extern "C" uint32_t DisplayTitle_TP(tag_TVAPI_HANDLE* handle, const char*) noexcept {
    // The text is ignored; TVAPI_OK says only that the mode check passed.
    return CheckOnly(handle);
}
extern "C" uint32_t GetTitleBGColor_TP(tag_TVAPI_HANDLE* handle, COLORREF*) noexcept {
    // Nothing is written through the pointer even on TVAPI_OK, here and in the other getters of
    // this group, so a caller's variable keeps the value it had before the call.
    return CheckOnly(handle);
}
extern "C" uint32_t GetTitleFontSize_TP(tag_TVAPI_HANDLE* handle, uint32_t*) noexcept {
    return CheckOnly(handle);
}
extern "C" uint32_t IsD1_TP(tag_TVAPI_HANDLE* handle, BOOL*) noexcept {
    return CheckOnly(handle);
}
extern "C" uint32_t IsWide_TP(tag_TVAPI_HANDLE* handle, BOOL*) noexcept {
    return CheckOnly(handle);
}
extern "C" uint32_t SetChannelVisible_TP(tag_TVAPI_HANDLE* handle, BOOL) noexcept {
    // The setters of this group drop their values, so a later getter cannot return what was set.
    return CheckOnly(handle);
}
extern "C" uint32_t SetD1_TP(tag_TVAPI_HANDLE* handle, BOOL) noexcept {
    return CheckOnly(handle);
}
extern "C" uint32_t SetDispChannel_TP(tag_TVAPI_HANDLE* handle, int32_t, int32_t) noexcept {
    return CheckOnly(handle);
}
extern "C" uint32_t SetTitleBGColor_TP(tag_TVAPI_HANDLE* handle, const COLORREF*) noexcept {
    return CheckOnly(handle);
}
extern "C" uint32_t SetTitleFontSize_TP(tag_TVAPI_HANDLE* handle, uint32_t) noexcept {
    return CheckOnly(handle);
}
extern "C" uint32_t SetWide_TP(tag_TVAPI_HANDLE* handle, BOOL) noexcept {
    return CheckOnly(handle);
}

extern "C" uint32_t IsBoldTitle_TP(tag_TVAPI_HANDLE*, BOOL*) noexcept {
    // The bold title pair does not look at the handle: the answer is the same for a null handle or
    // another mode.
    return TVAPI_ERR_UNAVAILABLE;
}
extern "C" uint32_t SetBoldTitle_TP(tag_TVAPI_HANDLE*, BOOL) noexcept {
    return TVAPI_ERR_UNAVAILABLE;
}

}  // namespace tvapi
