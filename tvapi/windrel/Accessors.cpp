// The file play mode's _FP accessors: the mode check and no lock of their own (the facade holds it).
#include <cmath>

#include "CFilePlay.h"
#include "ModeCheck.h"
#include "NoThrow.h"
#include "Windrel.h"

namespace tvapi {
namespace {

// The mode check, then `body` on the player; no exception leaves.
template <class Fn>
uint32_t WithPlayer(tag_TVAPI_HANDLE* handle, uint32_t failure, Fn&& body) noexcept {
    // `failure` is handed to NoThrow alone; a code from the mode check or from `body` goes back to
    // the caller unchanged.
    return NoThrow(failure, [&]() -> uint32_t {
        CFilePlay* play = nullptr;
        // `play` is used only after CheckMode succeeds, so each body can take the player by
        // reference without a null test.
        if (uint32_t rc = CheckMode(handle, kFilePlaySlot, &play); rc != TVAPI_OK) return rc;
        return body(*play);
    });
}

// In percent, both ends allowed: 10 becomes a rate of 0.1 and 10000 a rate of 100.0.
constexpr int32_t kMinSpeed = 10, kMaxSpeed = 10000;

}  // namespace

// The graph keeps the speed as a factor, so a rate of 1.5 is reported as 150. `*percent` is
// written only on success.
extern "C" uint32_t GetPlayingSpeed_FP(tag_TVAPI_HANDLE* handle, int32_t* percent) noexcept {
    return WithPlayer(handle, TVAPI_ERR_GET, [&](CFilePlay& play) -> uint32_t {
        if (!play.m_pMediaSeeking || !percent) return TVAPI_ERR_NULL_POINTER;
        double rate = 0;
        if (media::FAILED(play.m_pMediaSeeking->GetRate(&rate))) return TVAPI_ERR_GET;
        // Rounded: a rate set as 0.29 is 28.999... times 100.
        *percent = static_cast<int32_t>(std::lround(rate * 100));
        return TVAPI_OK;
    });
}

// A player without seeking is reported before the range is looked at, and a percent outside the
// range never reaches the graph. 50 is set as a rate of 0.5.
extern "C" uint32_t SetPlayingSpeed_FP(tag_TVAPI_HANDLE* handle, int32_t percent) noexcept {
    return WithPlayer(handle, TVAPI_ERR_SET, [&](CFilePlay& play) -> uint32_t {
        if (!play.m_pMediaSeeking) return TVAPI_ERR_NULL_POINTER;
        if (percent < kMinSpeed || percent > kMaxSpeed) return TVAPI_ERR_INVALID_PARAM;
        return media::SUCCEEDED(play.m_pMediaSeeking->SetRate(percent * 0.01)) ? TVAPI_OK : TVAPI_ERR_SET;
    });
}

// The unit is the one BuildGraph selected with SetTimeFormat: a file of 90 seconds gives
// 900000000. `duration` goes straight to the graph's seeking.
extern "C" uint32_t GetDuration_FP(tag_TVAPI_HANDLE* handle, int64_t* duration) noexcept {
    return WithPlayer(handle, TVAPI_ERR_GET, [&](CFilePlay& play) -> uint32_t {
        if (!play.m_pMediaSeeking) return TVAPI_ERR_NULL_POINTER;
        return media::SUCCEEDED(play.m_pMediaSeeking->GetDuration(duration)) ? TVAPI_OK : TVAPI_ERR_GET;
    });
}

// Same unit as GetDuration_FP, so the two can be compared directly; halfway through a 90 second
// file is 450000000.
extern "C" uint32_t GetPlayingPosition_FP(tag_TVAPI_HANDLE* handle, int64_t* position) noexcept {
    return WithPlayer(handle, TVAPI_ERR_GET, [&](CFilePlay& play) -> uint32_t {
        if (!play.m_pMediaSeeking) return TVAPI_ERR_NULL_POINTER;
        return media::SUCCEEDED(play.m_pMediaSeeking->GetCurrentPosition(position)) ? TVAPI_OK
                                                                                    : TVAPI_ERR_GET;
    });
}

// `position` is this function's own copy. SetPositions takes it by address, and anything written
// back there does not reach the caller. What the number means depends on `flags`: with the
// relative flag, -50000000 goes back 5 seconds.
extern "C" uint32_t SetPlayingPosition_FP(tag_TVAPI_HANDLE* handle, int64_t position,
                                          uint32_t flags) noexcept {
    return WithPlayer(handle, TVAPI_ERR_SET, [&](CFilePlay& play) -> uint32_t {
        if (!play.m_pMediaSeeking) return TVAPI_ERR_NULL_POINTER;
        // The stop position stays where it is.
        return media::SUCCEEDED(play.m_pMediaSeeking->SetPositions(&position, flags, nullptr,
                                                                   media::AM_SEEKING_NoPositioning))
                   ? TVAPI_OK
                   : TVAPI_ERR_SET;
    });
}

// The window accessors rely on m_Preview, which BuildGraph ties to the graph and the host's window
// with LoadVideoWindow. Their codes come from m_Preview unchanged, with TVAPI_ERR_INVALID_HANDLE
// kept for NoThrow.
extern "C" uint32_t GetVideoWindowPos_FP(tag_TVAPI_HANDLE* handle, int32_t* x, int32_t* y, int32_t* width,
                                         int32_t* height) noexcept {
    return WithPlayer(handle, TVAPI_ERR_INVALID_HANDLE,
                      [&](CFilePlay& play) { return play.m_Preview.GetWindowPosition(x, y, width, height); });
}

// The numbers are passed on without a range check here.
extern "C" uint32_t SetVideoWindowPos_FP(tag_TVAPI_HANDLE* handle, int32_t x, int32_t y, int32_t width,
                                         int32_t height) noexcept {
    return WithPlayer(handle, TVAPI_ERR_INVALID_HANDLE,
                      [&](CFilePlay& play) { return play.m_Preview.SetWindowPosition(x, y, width, height); });
}

// `visible` is handed on unchecked; m_Preview decides the code.
extern "C" uint32_t IsVisible_FP(tag_TVAPI_HANDLE* handle, BOOL* visible) noexcept {
    return WithPlayer(handle, TVAPI_ERR_INVALID_HANDLE,
                      [&](CFilePlay& play) { return play.m_Preview.IsVisible(visible); });
}

extern "C" uint32_t SetVisible_FP(tag_TVAPI_HANDLE* handle, BOOL visible) noexcept {
    return WithPlayer(handle, TVAPI_ERR_INVALID_HANDLE,
                      [&](CFilePlay& play) { return play.m_Preview.SetVisible(visible); });
}

// The owner is read from m_Preview, not from the window once given to InitFilePlay, as
// SetOwnerWindow_FP may have been called since.
extern "C" uint32_t GetOwnerWindow_FP(tag_TVAPI_HANDLE* handle, HWND* owner) noexcept {
    return WithPlayer(handle, TVAPI_ERR_GET,
                      [&](CFilePlay& play) { return play.m_Preview.GetOwnerWindow(owner); });
}

extern "C" uint32_t SetOwnerWindow_FP(tag_TVAPI_HANDLE* handle, HWND owner) noexcept {
    return WithPlayer(handle, TVAPI_ERR_SET,
                      [&](CFilePlay& play) { return play.m_Preview.SetOwnerWindow(owner); });
}

// The sound accessors work on what InitAudio set up in m_Preview at the end of BuildGraph. Value
// and scale pass through without conversion.
extern "C" uint32_t GetAudioVolume_FP(tag_TVAPI_HANDLE* handle, int32_t* volume) noexcept {
    return WithPlayer(handle, TVAPI_ERR_GET,
                      [&](CFilePlay& play) { return play.m_Preview.GetAudioVolume(volume); });
}

extern "C" uint32_t SetAudioVolume_FP(tag_TVAPI_HANDLE* handle, int32_t volume) noexcept {
    return WithPlayer(handle, TVAPI_ERR_GET,
                      [&](CFilePlay& play) { return play.m_Preview.SetAudioVolume(volume); });
}

// Passed through like the volume, with no scaling on the way.
extern "C" uint32_t GetAudioBalance_FP(tag_TVAPI_HANDLE* handle, int32_t* balance) noexcept {
    return WithPlayer(handle, TVAPI_ERR_GET,
                      [&](CFilePlay& play) { return play.m_Preview.GetAudioBalance(balance); });
}

extern "C" uint32_t SetAudioBalance_FP(tag_TVAPI_HANDLE* handle, int32_t balance) noexcept {
    return WithPlayer(handle, TVAPI_ERR_SET,
                      [&](CFilePlay& play) { return play.m_Preview.SetAudioBalance(balance); });
}

// Handled by m_Preview, which also holds the channel-mode filter that BuildGraph connects between
// the audio decoder and the sound card's renderer.
extern "C" uint32_t GetVoiceMode_FP(tag_TVAPI_HANDLE* handle, _VOICE_MODE* mode) noexcept {
    return WithPlayer(handle, TVAPI_ERR_GET,
                      [&](CFilePlay& play) { return play.m_Preview.GetVoiceMode2(mode); });
}

// The mode is not checked here; m_Preview's code is the answer.
extern "C" uint32_t SetVoiceMode_FP(tag_TVAPI_HANDLE* handle, _VOICE_MODE mode) noexcept {
    return WithPlayer(handle, TVAPI_ERR_SET,
                      [&](CFilePlay& play) { return play.m_Preview.SetVoiceMode2(mode); });
}

// Each failure past the mode check, a null `state` included, comes back as TVAPI_ERR_GET, and
// `*state` is then left untouched.
extern "C" uint32_t GetState_FP(tag_TVAPI_HANDLE* handle, int32_t* state) noexcept {
    return WithPlayer(handle, TVAPI_ERR_GET, [&](CFilePlay& play) -> uint32_t {
        // Starts outside the accepted range, so a query that succeeds without storing a state is
        // refused too.
        int32_t s = -1;
        if (play.GetGraphState(&s) != TVAPI_OK || s < graphkit::GRAPH_STOPPED ||
            s > graphkit::GRAPH_RUNNING || !state)
            return TVAPI_ERR_GET;
        *state = s;
        return TVAPI_OK;
    });
}

// Registered with the player's own graph object and not with m_Preview, since the events are those
// of the whole graph.
extern "C" uint32_t SetNotification_FP(tag_TVAPI_HANDLE* handle, HWND window, UINT message,
                                       LPARAM lParam) noexcept {
    return WithPlayer(handle, TVAPI_ERR_SET,
                      [&](CFilePlay& play) { return play.GetNotifyEvent(window, message, lParam); });
}

}  // namespace tvapi
