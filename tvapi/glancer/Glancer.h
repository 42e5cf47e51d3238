#pragma once
// The surf library: a graph without a video window that gives small RGB24 pictures of whatever
// channel is tuned, for the channel mosaic, with the card's sound muted. The lifecycle exports and
// GetCurrentPicture take csLock themselves; the _S accessors take no lock (the facade holds it).
// Every export returns a code of the layer's result table.

#include <cstdint>

#include "BitmapInfo.h"
#include "TvapiEnums.h"
#include "TvapiHandle.h"
#include "WindowsTypes.h"

namespace tvapi {

extern "C" {
// Builds the surf graph and writes its picture format (the bitmap header, one zero colour entry).
uint32_t InitTVSurf(tag_TVAPI_HANDLE* handle, BITMAPINFO* format) noexcept;
// Stops a running surf and tears the graph down; the handle is idle again.
uint32_t CloseTVSurf(tag_TVAPI_HANDLE* handle) noexcept;
uint32_t StartTVSurf(tag_TVAPI_HANDLE* handle) noexcept;
uint32_t StopTVSurf(tag_TVAPI_HANDLE* handle) noexcept;
// The next frame: form 0 whole (at most `size` bytes), 1 every second row and pixel, 2 every fourth
// row and pixel with six bytes left after each row. TVAPI_ERR_PICTURE_TIMEOUT after 5000 ms.
uint32_t GetCurrentPicture(tag_TVAPI_HANDLE* handle, uint8_t* buffer, uint32_t size, int32_t form) noexcept;

uint32_t GetInputMode_S(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE* input) noexcept;
uint32_t SetInputMode_S(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE input) noexcept;
uint32_t GetChannel_S(tag_TVAPI_HANDLE* handle, uint32_t* channel) noexcept;
uint32_t SetChannel_S(tag_TVAPI_HANDLE* handle, int32_t dispChannel, int32_t channel) noexcept;
uint32_t GetVideoProperty_S(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id, int32_t* value) noexcept;
uint32_t GetVideoPropertyRange_S(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id,
                                 tag_VIDEO_PROP_RANGE* range) noexcept;
uint32_t SetVideoProperty_S(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id, int32_t value) noexcept;
uint32_t Mute_S(tag_TVAPI_HANDLE* handle, BOOL mute) noexcept;
uint32_t GetState_S(tag_TVAPI_HANDLE* handle, int32_t* state) noexcept;
uint32_t SetNotification_S(tag_TVAPI_HANDLE* handle, HWND window, UINT message, LPARAM lParam) noexcept;
uint32_t SetChannelVisible_S(tag_TVAPI_HANDLE* handle, BOOL visible) noexcept;
uint32_t DisplayTitle_S(tag_TVAPI_HANDLE* handle, const char* title) noexcept;
uint32_t GetTitleFontSize_S(tag_TVAPI_HANDLE* handle, uint32_t* size) noexcept;
uint32_t SetTitleFontSize_S(tag_TVAPI_HANDLE* handle, uint32_t size) noexcept;
uint32_t GetTitleBGColor_S(tag_TVAPI_HANDLE* handle, COLORREF* colour) noexcept;
uint32_t SetTitleBGColor_S(tag_TVAPI_HANDLE* handle, const COLORREF* colour) noexcept;
uint32_t GetTelopFontSize_S(tag_TVAPI_HANDLE* handle, uint32_t* size) noexcept;
uint32_t SetTelopFontSize_S(tag_TVAPI_HANDLE* handle, uint32_t size) noexcept;
// The process-wide saved rectangle of the video windows (the surf has none).
uint32_t GetVideoWindowPos_S(tag_TVAPI_HANDLE* handle, int32_t* x, int32_t* y, int32_t* width,
                             int32_t* height) noexcept;
uint32_t SetVideoWindowPos_S(tag_TVAPI_HANDLE* handle, int32_t x, int32_t y, int32_t width,
                             int32_t height) noexcept;
// The mode check only: nothing else happens and nothing is written.
uint32_t AutoTuning_S(tag_TVAPI_HANDLE* handle, uint32_t* list, uint32_t* count, _INPUT_SOURCE input,
                      BOOL useOffset) noexcept;
uint32_t GetAudioVolume_S(tag_TVAPI_HANDLE* handle, int32_t* volume) noexcept;
uint32_t SetAudioVolume_S(tag_TVAPI_HANDLE* handle, int32_t volume) noexcept;
uint32_t GetAudioBalance_S(tag_TVAPI_HANDLE* handle, int32_t* balance) noexcept;
uint32_t SetAudioBalance_S(tag_TVAPI_HANDLE* handle, int32_t balance) noexcept;
uint32_t GetVoiceMode_S(tag_TVAPI_HANDLE* handle, _VOICE_MODE* mode) noexcept;
uint32_t SetVoiceMode_S(tag_TVAPI_HANDLE* handle, _VOICE_MODE mode) noexcept;
}

}  // namespace tvapi
