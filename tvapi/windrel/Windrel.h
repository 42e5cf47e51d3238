#pragma once
// The file play library: plays a finished recording (a program-stream file) in the host's video
// window, with seeking, playing speed, volume and balance and the bilingual sound choice. It owns
// the handle's file play mode. Every export returns a code of the layer's result table.

#include <cstdint>

#include "Tvapi.h"

namespace tvapi {

extern "C" {
// Lifecycle: each holds csLock.
// Builds the player on `file` with its video window in `window`; the graph is left stopped. The
// last argument has no effect.
uint32_t InitFilePlay(tag_TVAPI_HANDLE* handle, const char* file, HWND window, int32_t flag) noexcept;
uint32_t CloseFilePlay(tag_TVAPI_HANDLE* handle) noexcept;
uint32_t StartFilePlay(tag_TVAPI_HANDLE* handle) noexcept;
uint32_t PauseFilePlay(tag_TVAPI_HANDLE* handle) noexcept;
// Stops and goes back to the start of the file; 0 whatever the stop did.
uint32_t StopFilePlay(tag_TVAPI_HANDLE* handle) noexcept;

// Accessors: no lock of their own (the facade holds it).
// Playing speed in percent of normal (10..10000).
uint32_t GetPlayingSpeed_FP(tag_TVAPI_HANDLE* handle, int32_t* percent) noexcept;
uint32_t SetPlayingSpeed_FP(tag_TVAPI_HANDLE* handle, int32_t percent) noexcept;
// 100 ns media time, 0 at the file's first picture.
uint32_t GetDuration_FP(tag_TVAPI_HANDLE* handle, int64_t* duration) noexcept;
uint32_t GetPlayingPosition_FP(tag_TVAPI_HANDLE* handle, int64_t* position) noexcept;
// `flags`: the graph seeking's positioning flags (absolute 1, relative 2, key frame 4, ...).
uint32_t SetPlayingPosition_FP(tag_TVAPI_HANDLE* handle, int64_t position, uint32_t flags) noexcept;
uint32_t GetVideoWindowPos_FP(tag_TVAPI_HANDLE* handle, int32_t* x, int32_t* y, int32_t* width,
                              int32_t* height) noexcept;
uint32_t SetVideoWindowPos_FP(tag_TVAPI_HANDLE* handle, int32_t x, int32_t y, int32_t width,
                              int32_t height) noexcept;
uint32_t IsVisible_FP(tag_TVAPI_HANDLE* handle, BOOL* visible) noexcept;
uint32_t SetVisible_FP(tag_TVAPI_HANDLE* handle, BOOL visible) noexcept;
uint32_t GetOwnerWindow_FP(tag_TVAPI_HANDLE* handle, HWND* owner) noexcept;
uint32_t SetOwnerWindow_FP(tag_TVAPI_HANDLE* handle, HWND owner) noexcept;
uint32_t GetAudioVolume_FP(tag_TVAPI_HANDLE* handle, int32_t* volume) noexcept;
uint32_t SetAudioVolume_FP(tag_TVAPI_HANDLE* handle, int32_t volume) noexcept;
uint32_t GetAudioBalance_FP(tag_TVAPI_HANDLE* handle, int32_t* balance) noexcept;
uint32_t SetAudioBalance_FP(tag_TVAPI_HANDLE* handle, int32_t balance) noexcept;
uint32_t GetVoiceMode_FP(tag_TVAPI_HANDLE* handle, _VOICE_MODE* mode) noexcept;
uint32_t SetVoiceMode_FP(tag_TVAPI_HANDLE* handle, _VOICE_MODE mode) noexcept;
// 0 stopped, 1 paused, 2 running.
uint32_t GetState_FP(tag_TVAPI_HANDLE* handle, int32_t* state) noexcept;
// From now on the graph's events reach `window` as `message`, wParam the event code.
uint32_t SetNotification_FP(tag_TVAPI_HANDLE* handle, HWND window, UINT message, LPARAM lParam) noexcept;
}

}  // namespace tvapi
