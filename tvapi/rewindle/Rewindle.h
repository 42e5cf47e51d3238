#pragma once
// The time-shift play library: plays the program-stream file that the time-shift recorder is
// writing, while it grows, so that live television can be paused, rewound and caught up. Its
// player is attached beside the record object in time-shift mode; the mode stays the recorder's.
// Every export returns a code of the layer's result table.

#include <cstdint>

#include "Tvapi.h"

namespace tvapi {

extern "C" {
// Lifecycle: each holds csLock.
// Builds the player on `file` with its picture in `window` (up to 1 s plus 80 connection attempts
// 500 ms apart while the file gets its first packs); the graph is left stopped. `reserved` has no
// effect.
uint32_t InitTimeShiftPlay(tag_TVAPI_HANDLE* handle, const char* file, HWND window,
                           int32_t reserved) noexcept;
// Cancels and joins a running initialisation thread, stops and tears the graph down, detaches.
uint32_t CloseTimeShiftPlay(tag_TVAPI_HANDLE* handle) noexcept;
uint32_t StartTimeShiftPlay(tag_TVAPI_HANDLE* handle) noexcept;
uint32_t PauseTimeShiftPlay(tag_TVAPI_HANDLE* handle) noexcept;
// 0 whatever the stop did.
uint32_t StopTimeShiftPlay(tag_TVAPI_HANDLE* handle) noexcept;
// Attaches a player without a graph and starts a thread that waits for the recorded file; when it
// ends, `message` (wParam 0, lParam its result) is posted to `notify` unless it was cancelled.
// `*thread`, when given, receives a handle of the thread that the caller closes.
uint32_t InitTimeShiftPlayEx(tag_TVAPI_HANDLE* handle, const char* file, HWND notify, UINT message,
                             HANDLE* thread) noexcept;
// Joins the initialisation thread (at most 15 s), then builds the graph; a failure of either
// detaches and destroys the player and returns its code.
uint32_t BuildTimeShiftPlayEx(tag_TVAPI_HANDLE* handle, const char* file, HWND window,
                              int32_t reserved) noexcept;
// Cancels the initialisation thread and joins it (at most 10 s); a player whose initialisation
// failed or was cancelled is detached and destroyed. 0.
uint32_t CancelInitialize(tag_TVAPI_HANDLE* handle) noexcept;
// The initialisation thread's result (0 while it still runs).
uint32_t GetInitializeError(tag_TVAPI_HANDLE* handle) noexcept;

// Accessors: no lock of their own (the facade holds it).
uint32_t GetVideoWindowPos_T(tag_TVAPI_HANDLE* handle, int32_t* x, int32_t* y, int32_t* width,
                             int32_t* height) noexcept;
uint32_t SetVideoWindowPos_T(tag_TVAPI_HANDLE* handle, int32_t x, int32_t y, int32_t width,
                             int32_t height) noexcept;
uint32_t GetAudioVolume_T(tag_TVAPI_HANDLE* handle, int32_t* volume) noexcept;
uint32_t SetAudioVolume_T(tag_TVAPI_HANDLE* handle, int32_t volume) noexcept;
uint32_t GetAudioBalance_T(tag_TVAPI_HANDLE* handle, int32_t* balance) noexcept;
uint32_t SetAudioBalance_T(tag_TVAPI_HANDLE* handle, int32_t balance) noexcept;
// 100 ns units: the time the file holds so far, and the stream time of the picture shown.
uint32_t GetDuration_T(tag_TVAPI_HANDLE* handle, int64_t* duration) noexcept;
uint32_t GetPlayingPosition_T(tag_TVAPI_HANDLE* handle, int64_t* position) noexcept;
// `position` in 100 ns units; the source seeks to the pack at position / 10000 ms (clamped to the
// file), `a` and `b` passed on.
uint32_t SetPlayingPosition_T(tag_TVAPI_HANDLE* handle, int64_t position, int32_t a, int32_t b) noexcept;
// 0 stopped, 1 paused, 2 running.
uint32_t GetState_TP(tag_TVAPI_HANDLE* handle, int32_t* state) noexcept;
// From now on the play graph's events reach `window` as `message`, wParam the event code.
uint32_t SetNotification_TP(tag_TVAPI_HANDLE* handle, HWND window, UINT message, LPARAM lParam) noexcept;
uint32_t IsVisible_TP(tag_TVAPI_HANDLE* handle, BOOL* visible) noexcept;
uint32_t SetVisible_TP(tag_TVAPI_HANDLE* handle, BOOL visible) noexcept;
uint32_t GetOwnerWindow_TP(tag_TVAPI_HANDLE* handle, HWND* owner) noexcept;
uint32_t SetOwnerWindow_TP(tag_TVAPI_HANDLE* handle, HWND owner) noexcept;
// The bilingual sound choice of the player's channel-mode filter.
uint32_t GetVoiceMode_TP(tag_TVAPI_HANDLE* handle, _VOICE_MODE* mode) noexcept;
uint32_t SetVoiceMode_TP(tag_TVAPI_HANDLE* handle, _VOICE_MODE mode) noexcept;
// The player has no label or title: these do nothing and return the mode check's result.
uint32_t DisplayTitle_TP(tag_TVAPI_HANDLE* handle, const char* title) noexcept;
uint32_t GetTitleBGColor_TP(tag_TVAPI_HANDLE* handle, COLORREF* colour) noexcept;
uint32_t GetTitleFontSize_TP(tag_TVAPI_HANDLE* handle, uint32_t* size) noexcept;
uint32_t IsD1_TP(tag_TVAPI_HANDLE* handle, BOOL* d1) noexcept;
uint32_t IsWide_TP(tag_TVAPI_HANDLE* handle, BOOL* wide) noexcept;
uint32_t SetChannelVisible_TP(tag_TVAPI_HANDLE* handle, BOOL visible) noexcept;
uint32_t SetD1_TP(tag_TVAPI_HANDLE* handle, BOOL d1) noexcept;
uint32_t SetDispChannel_TP(tag_TVAPI_HANDLE* handle, int32_t source, int32_t dispChannel) noexcept;
uint32_t SetTitleBGColor_TP(tag_TVAPI_HANDLE* handle, const COLORREF* colour) noexcept;
uint32_t SetTitleFontSize_TP(tag_TVAPI_HANDLE* handle, uint32_t size) noexcept;
uint32_t SetWide_TP(tag_TVAPI_HANDLE* handle, BOOL wide) noexcept;
// Not offered: always TVAPI_ERR_UNAVAILABLE.
uint32_t IsBoldTitle_TP(tag_TVAPI_HANDLE* handle, BOOL* bold) noexcept;
uint32_t SetBoldTitle_TP(tag_TVAPI_HANDLE* handle, BOOL bold) noexcept;
}

}  // namespace tvapi
