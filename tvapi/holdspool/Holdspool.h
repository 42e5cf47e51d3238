#pragma once
// The time-shift record library: owns the capture card in the time-shift mode and records the tuned
// programme into a program-stream file that grows while the time-shift player reads it. The graph
// has no window and no label; the card's sound (mixer line 1) stays muted for the whole mode, since
// picture and sound reach the user only through the player. The lifecycle exports take csLock
// themselves; the _T and _TR accessors take no lock (the facade holds it). Every export returns a
// code of the layer's result table.

#include <cstdint>

#include "TvapiEnums.h"
#include "TvapiHandle.h"
#include "WindowsTypes.h"

namespace tvapi {

extern "C" {
// Lifecycle.
// Builds the record graph on `file` (left stopped), mutes mixer line 1 and tunes the handle's
// input and channel with the bilingual sound kept apart (main left, sub right).
uint32_t InitTimeShiftRecord(tag_TVAPI_HANDLE* handle, const char* file, int32_t videoKbps,
                             int32_t audioBitsPerSecond, int32_t mpegType, int32_t quality) noexcept;
// Stops and tears the graph down, makes the recording's thumbnails (value 0: none; type 1 one
// every `value` seconds, type 2 `value` pictures) and unmutes mixer line 1. Refused with
// TVAPI_ERR_INVALID_STATE while a time-shift player is still attached.
uint32_t CloseTimeShiftRecord(tag_TVAPI_HANDLE* handle, int32_t thumbnailValue,
                              int32_t thumbnailType) noexcept;
uint32_t StartTimeShiftRecord(tag_TVAPI_HANDLE* handle) noexcept;
uint32_t StopTimeShiftRecord(tag_TVAPI_HANDLE* handle) noexcept;
// Not offered by the writer: TVAPI_ERR_SET, nothing changes.
uint32_t ClearFile(tag_TVAPI_HANDLE* handle) noexcept;
uint32_t ClearRecStartTime(tag_TVAPI_HANDLE* handle) noexcept;

// Accessors of the record graph's card.
uint32_t GetInputMode_T(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE* input) noexcept;
// Also stores the input in the handle's nInputMode and enables the input's sound-card pin.
uint32_t SetInputMode_T(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE input) noexcept;
uint32_t GetChannel_T(tag_TVAPI_HANDLE* handle, uint32_t* channel) noexcept;
// Tunes from the handle's carrier table of the current input, else by channel number.
uint32_t SetChannel_T(tag_TVAPI_HANDLE* handle, int32_t channel) noexcept;
// A scan on the caller's thread without progress messages; the handle's nIMFrequency as offset
// when `useOffset` is 1.
uint32_t AutoTuning_T(tag_TVAPI_HANDLE* handle, uint32_t* list, uint32_t* count, _INPUT_SOURCE input,
                      BOOL useOffset) noexcept;
uint32_t GetVoiceMode_T(tag_TVAPI_HANDLE* handle, _VOICE_MODE* mode) noexcept;
uint32_t SetVoiceMode_T(tag_TVAPI_HANDLE* handle, _VOICE_MODE mode) noexcept;
uint32_t GetVideoProperty_T(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id, int32_t* value) noexcept;
uint32_t GetVideoPropertyRange_T(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id,
                                 tag_VIDEO_PROP_RANGE* range) noexcept;
uint32_t SetVideoProperty_T(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id, int32_t value) noexcept;
uint32_t Mute_T(tag_TVAPI_HANDLE* handle, BOOL mute) noexcept;
uint32_t GetHWSupportVoiceMode_T(tag_TVAPI_HANDLE* handle, uint32_t* mask) noexcept;
uint32_t GetAvailableVoiceMode_T(tag_TVAPI_HANDLE* handle, uint32_t* mask) noexcept;
// The record graph: 0 stopped, 1 paused, 2 running; its events to a window.
uint32_t GetState_TR(tag_TVAPI_HANDLE* handle, int32_t* state) noexcept;
uint32_t SetNotification_TR(tag_TVAPI_HANDLE* handle, HWND window, UINT message, LPARAM lParam) noexcept;
}

}  // namespace tvapi
