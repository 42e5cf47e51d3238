#pragma once
// The facade's accessors: one per operation, working in every mode. Each takes csLock for its whole
// call and forwards to the accessor of the library that owns the card in the handle's mode, or to
// the sound card's mixer lines; RoutingTable.h says which, mode by mode. A null handle gives
// TVAPI_ERR_INVALID_HANDLE, a mode that does not offer the call TVAPI_ERR_INVALID_STATE, a mode
// outside 0..4 TVAPI_ERR_INVALID_PARAM.

#include <cstdint>

#include "Tvapi.h"

namespace tvapi {

extern "C" {
// The handle's mode, whatever it holds.
uint32_t GetCurrentMode(tag_TVAPI_HANDLE* handle, int32_t* mode) noexcept;
// 0 stopped, 1 paused, 2 running. In time-shift mode bit 0 of `flags` picks the player, else the
// recorder; bit 0 of `message` does the same for the notification.
uint32_t GetState(tag_TVAPI_HANDLE* handle, int32_t* state, uint32_t flags) noexcept;
uint32_t SetNotification(tag_TVAPI_HANDLE* handle, HWND window, UINT message, LPARAM lParam) noexcept;

// Sound. Volume -10000..0 (hundredths of a decibel), balance -10000..10000.
uint32_t GetAudioVolume(tag_TVAPI_HANDLE* handle, int32_t* volume) noexcept;
uint32_t SetAudioVolume(tag_TVAPI_HANDLE* handle, int32_t volume) noexcept;
uint32_t GetAudioBalance(tag_TVAPI_HANDLE* handle, int32_t* balance) noexcept;
uint32_t SetAudioBalance(tag_TVAPI_HANDLE* handle, int32_t balance) noexcept;
uint32_t GetVoiceMode(tag_TVAPI_HANDLE* handle, _VOICE_MODE* mode) noexcept;
uint32_t SetVoiceMode(tag_TVAPI_HANDLE* handle, _VOICE_MODE mode) noexcept;
uint32_t Mute(tag_TVAPI_HANDLE* handle, BOOL mute) noexcept;
// The recording side of both mixer lines, 0..0xFFFF; read from line 1.
uint32_t SetRecordLevel(tag_TVAPI_HANDLE* handle, uint32_t level) noexcept;
uint32_t GetRecordLevel(tag_TVAPI_HANDLE* handle, uint32_t* level) noexcept;
uint32_t GetHWSupportVoiceMode(tag_TVAPI_HANDLE* handle, uint32_t* mask) noexcept;
uint32_t GetAvailableVoiceMode(tag_TVAPI_HANDLE* handle, uint32_t* mask) noexcept;

// Channel label and title.
uint32_t SetDispChannel(tag_TVAPI_HANDLE* handle, int32_t a, int32_t b) noexcept;
uint32_t DisplayTitle(tag_TVAPI_HANDLE* handle, const char* title) noexcept;
uint32_t GetTitleFontSize(tag_TVAPI_HANDLE* handle, uint32_t* size) noexcept;
uint32_t SetTitleFontSize(tag_TVAPI_HANDLE* handle, uint32_t size) noexcept;
uint32_t GetTitleBGColor(tag_TVAPI_HANDLE* handle, COLORREF* colour) noexcept;
uint32_t SetTitleBGColor(tag_TVAPI_HANDLE* handle, const COLORREF* colour) noexcept;
uint32_t IsBoldTitle(tag_TVAPI_HANDLE* handle, BOOL* bold) noexcept;
uint32_t SetBoldTitle(tag_TVAPI_HANDLE* handle, BOOL bold) noexcept;
uint32_t GetTelopFontSize(tag_TVAPI_HANDLE* handle, uint32_t* size) noexcept;
uint32_t SetTelopFontSize(tag_TVAPI_HANDLE* handle, uint32_t size) noexcept;
uint32_t IsWide(tag_TVAPI_HANDLE* handle, BOOL* wide) noexcept;
uint32_t SetWide(tag_TVAPI_HANDLE* handle, BOOL wide) noexcept;
uint32_t IsD1(tag_TVAPI_HANDLE* handle, BOOL* d1) noexcept;
uint32_t SetD1(tag_TVAPI_HANDLE* handle, BOOL d1) noexcept;
uint32_t SetChannelVisible(tag_TVAPI_HANDLE* handle, BOOL visible) noexcept;

// Inputs and channels; a successful switch or tune is kept in the handle.
uint32_t GetInputMode(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE* input) noexcept;
uint32_t SetInputMode(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE input) noexcept;
uint32_t GetChannel(tag_TVAPI_HANDLE* handle, uint32_t* channel) noexcept;
uint32_t SetChannel(tag_TVAPI_HANDLE* handle, int32_t dispChannel, int32_t channel) noexcept;

// The channel scan. A scan resets the frequency tables (antenna 0, cable the built-in carriers);
// AutoTuning saves them, AutoTuningEx leaves them to the host's save.
uint32_t AutoTuning(tag_TVAPI_HANDLE* handle, uint32_t* list, uint32_t* count, _INPUT_SOURCE input,
                    int32_t useOffset) noexcept;
uint32_t AutoTuningEx(tag_TVAPI_HANDLE* handle, uint32_t* list, uint32_t* count, _INPUT_SOURCE input,
                      HWND notify, UINT message, HANDLE* thread, int32_t useOffset) noexcept;
// Waits for the scan thread to end.
uint32_t CancelAutoTuning(tag_TVAPI_HANDLE* handle) noexcept;
uint32_t GetAutoTuneError(tag_TVAPI_HANDLE* handle) noexcept;

// Picture properties.
uint32_t GetVideoProperty(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id, int32_t* value) noexcept;
uint32_t SetVideoProperty(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id, int32_t value) noexcept;
uint32_t GetVideoPropertyRange(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id,
                               tag_VIDEO_PROP_RANGE* range) noexcept;

// Video window.
uint32_t GetVideoWindowPos(tag_TVAPI_HANDLE* handle, int32_t* x, int32_t* y, int32_t* width,
                           int32_t* height) noexcept;
uint32_t SetVideoWindowPos(tag_TVAPI_HANDLE* handle, int32_t x, int32_t y, int32_t width,
                           int32_t height) noexcept;
uint32_t SetVisible(tag_TVAPI_HANDLE* handle, BOOL visible) noexcept;
uint32_t IsVisible(tag_TVAPI_HANDLE* handle, BOOL* visible) noexcept;
uint32_t GetOwnerWindow(tag_TVAPI_HANDLE* handle, HWND* owner) noexcept;
uint32_t SetOwnerWindow(tag_TVAPI_HANDLE* handle, HWND owner) noexcept;

// Playing: 100 ns units; speed in percent of normal.
uint32_t GetDuration(tag_TVAPI_HANDLE* handle, int64_t* duration) noexcept;
uint32_t GetPlayingPosition(tag_TVAPI_HANDLE* handle, int64_t* position) noexcept;
// `a` and `b` go to the player as they are (file play takes `a` only, as its seeking flags).
uint32_t SetPlayingPosition(tag_TVAPI_HANDLE* handle, int64_t position, int32_t a, int32_t b) noexcept;
uint32_t SetPlayingSpeed(tag_TVAPI_HANDLE* handle, int32_t percent) noexcept;
uint32_t GetPlayingSpeed(tag_TVAPI_HANDLE* handle, int32_t* percent) noexcept;
}

}  // namespace tvapi
