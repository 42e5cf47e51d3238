#pragma once
// The live capture library: the capture mode's graph object, its lifecycle exports (each takes
// csLock) and the accessors the facade routes to in capture mode (each begins with the mode check
// and takes no lock: the facade holds it). Every export returns a code of the layer's table.

#include <cstdint>

#include "Tvapi.h"

namespace tvapi {

extern "C" {
// Lifecycle. `reserved` is not used.
uint32_t InitTVCapture(tag_TVAPI_HANDLE* handle, HWND owner, _CAPTURE_MODE layout,
                       uint32_t reserved) noexcept;
uint32_t CloseTVCapture(tag_TVAPI_HANDLE* handle) noexcept;
uint32_t StartPreview(tag_TVAPI_HANDLE* handle) noexcept;
uint32_t PausePreview(tag_TVAPI_HANDLE* handle) noexcept;
uint32_t StopPreview(tag_TVAPI_HANDLE* handle) noexcept;

// Recording. A preview object records MPEG-2 (the MPEG type and the sixth argument are not used);
// the record-only object is made by InitTVCaptureEx and started by StartCaptureToHDDEx. The stop
// writes `thumbnailValue` thumbnails (type 2) or one every `thumbnailValue` seconds (type 1).
uint32_t StartCaptureToHDD(tag_TVAPI_HANDLE* handle, const char* file, uint32_t videoKbps,
                           uint32_t audioBitRate, uint32_t mpegType, uint32_t reserved,
                           uint32_t quality) noexcept;
uint32_t StopCaptureToHDD(tag_TVAPI_HANDLE* handle, int32_t thumbnailValue, int32_t thumbnailType) noexcept;
uint32_t InitTVCaptureEx(tag_TVAPI_HANDLE* handle, const char* file, uint32_t videoKbps,
                         uint32_t audioBitRate, uint32_t mpegType, uint32_t quality) noexcept;
uint32_t StartCaptureToHDDEx(tag_TVAPI_HANDLE* handle) noexcept;
// The recording's time so far in 100 ns units; TVAPI_ERR_NOT_RUNNING while none runs.
uint32_t GetDuration_C(tag_TVAPI_HANDLE* handle, int64_t* duration) noexcept;

// Video window.
uint32_t GetVideoWindowPos_C(tag_TVAPI_HANDLE* handle, int32_t* x, int32_t* y, int32_t* width,
                             int32_t* height) noexcept;
uint32_t SetVideoWindowPos_C(tag_TVAPI_HANDLE* handle, int32_t x, int32_t y, int32_t width,
                             int32_t height) noexcept;
uint32_t IsVisible_C(tag_TVAPI_HANDLE* handle, BOOL* visible) noexcept;
uint32_t SetVisible_C(tag_TVAPI_HANDLE* handle, BOOL visible) noexcept;
uint32_t GetOwnerWindow_C(tag_TVAPI_HANDLE* handle, HWND* owner) noexcept;
uint32_t SetOwnerWindow_C(tag_TVAPI_HANDLE* handle, HWND owner) noexcept;

// Inputs, channels and the scan on the caller's thread.
uint32_t GetInputMode_C(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE* input) noexcept;
uint32_t SetInputMode_C(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE input) noexcept;
uint32_t GetChannel_C(tag_TVAPI_HANDLE* handle, uint32_t* channel) noexcept;
uint32_t SetChannel_C(tag_TVAPI_HANDLE* handle, int32_t dispChannel, int32_t channel) noexcept;
uint32_t AutoTuning_C(tag_TVAPI_HANDLE* handle, uint32_t* list, uint32_t* count, _INPUT_SOURCE input,
                      int32_t useOffset) noexcept;

// The scan on a thread of its own: WM_AUTOTUNE_PROGRESS to `notify` before each channel, then
// `message` with lParam 0 (done) or TVAPI_ERR_GET (failed, or the list too small); nothing after
// a cancel. `*thread` receives a waitable handle of the thread that the caller closes. A scan in
// progress gives TVAPI_ERR_ALREADY_RUNNING.
uint32_t AutoTuningEx_C(tag_TVAPI_HANDLE* handle, uint32_t* list, uint32_t* count, _INPUT_SOURCE input,
                        HWND notify, UINT message, HANDLE* thread, int32_t useOffset) noexcept;
// Stops the scan at its next channel (the tuner stays there) and waits for its thread, at most 10 s.
uint32_t CancelAutoTuning_C(tag_TVAPI_HANDLE* handle) noexcept;
// The last scan's result: 0, TVAPI_ERR_CANCELLED or TVAPI_ERR_GET (0 before any scan).
uint32_t GetAutoTuneError_C(tag_TVAPI_HANDLE* handle) noexcept;

// The next frame as a still picture: bottom-up RGB24, 320x240 in layout 1 (at most `size` bytes),
// 640x480 or 720x480 converted from YUY2 in layouts 0 and 2 (`size` at least the whole picture).
// Waits up to 5 s for the frame (TVAPI_ERR_GET); layouts 3 and 4 have no stills.
uint32_t GetStillPicture(tag_TVAPI_HANDLE* handle, uint8_t* buffer, uint32_t size) noexcept;

// Sound: the capture graphs have no graph audio (the facade uses the mixer).
uint32_t GetAudioVolume_C(tag_TVAPI_HANDLE* handle, int32_t* volume) noexcept;
uint32_t SetAudioVolume_C(tag_TVAPI_HANDLE* handle, int32_t volume) noexcept;
uint32_t GetAudioBalance_C(tag_TVAPI_HANDLE* handle, int32_t* balance) noexcept;
uint32_t SetAudioBalance_C(tag_TVAPI_HANDLE* handle, int32_t balance) noexcept;
uint32_t GetVoiceMode_C(tag_TVAPI_HANDLE* handle, _VOICE_MODE* mode) noexcept;
uint32_t SetVoiceMode_C(tag_TVAPI_HANDLE* handle, _VOICE_MODE mode) noexcept;
uint32_t Mute_C(tag_TVAPI_HANDLE* handle, BOOL mute) noexcept;
uint32_t GetHWSupportVoiceMode_C(tag_TVAPI_HANDLE* handle, uint32_t* mask) noexcept;
uint32_t GetAvailableVoiceMode_C(tag_TVAPI_HANDLE* handle, uint32_t* mask) noexcept;

// Picture properties.
uint32_t GetVideoProperty_C(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id, int32_t* value) noexcept;
uint32_t SetVideoProperty_C(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id, int32_t value) noexcept;
uint32_t GetVideoPropertyRange_C(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id,
                                 tag_VIDEO_PROP_RANGE* range) noexcept;

// The graph: 0 stopped, 1 paused, 2 running; its events to a window.
uint32_t GetState_C(tag_TVAPI_HANDLE* handle, int32_t* state) noexcept;
uint32_t SetNotification_C(tag_TVAPI_HANDLE* handle, HWND window, UINT message, LPARAM lParam) noexcept;

// Channel label and title.
uint32_t SetChannelVisible_C(tag_TVAPI_HANDLE* handle, BOOL visible) noexcept;
uint32_t GetTelopFontSize_C(tag_TVAPI_HANDLE* handle, uint32_t* size) noexcept;
uint32_t SetTelopFontSize_C(tag_TVAPI_HANDLE* handle, uint32_t size) noexcept;
uint32_t DisplayTitle_C(tag_TVAPI_HANDLE* handle, const char* title) noexcept;
uint32_t GetTitleFontSize_C(tag_TVAPI_HANDLE* handle, uint32_t* size) noexcept;
uint32_t SetTitleFontSize_C(tag_TVAPI_HANDLE* handle, uint32_t size) noexcept;
uint32_t GetTitleBGColor_C(tag_TVAPI_HANDLE* handle, COLORREF* colour) noexcept;
uint32_t SetTitleBGColor_C(tag_TVAPI_HANDLE* handle, const COLORREF* colour) noexcept;
uint32_t IsWide_C(tag_TVAPI_HANDLE* handle, BOOL* wide) noexcept;
uint32_t SetWide_C(tag_TVAPI_HANDLE* handle, BOOL wide) noexcept;
uint32_t IsD1_C(tag_TVAPI_HANDLE* handle, BOOL* d1) noexcept;
uint32_t SetD1_C(tag_TVAPI_HANDLE* handle, BOOL d1) noexcept;
// Not offered: always TVAPI_ERR_UNAVAILABLE.
uint32_t IsBoldTitle_C(tag_TVAPI_HANDLE* handle, BOOL* bold) noexcept;
uint32_t SetBoldTitle_C(tag_TVAPI_HANDLE* handle, BOOL bold) noexcept;
}

}  // namespace tvapi
