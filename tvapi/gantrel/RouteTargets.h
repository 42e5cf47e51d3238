#pragma once
// The facade's own targets of the routing table: the sound card's mixer lines, and the steps that
// keep the handle's channel, input and frequency tables up to date around a mode library's call.
// Each runs under csLock, reached through Route only.

#include <cstdint>

#include "Tvapi.h"

namespace gantrel {

using tvapi::_INPUT_SOURCE;
using tvapi::BOOL;
using tvapi::HANDLE;
using tvapi::HWND;
using tvapi::tag_TVAPI_HANDLE;
using tvapi::UINT;

// Checks made before the lock.
uint32_t VolumeInRange(int32_t volume);
uint32_t BalanceInRange(int32_t balance);
uint32_t RecordLevelInRange(uint32_t level);
uint32_t RecordLevelOut(uint32_t* level);

uint32_t CurrentMode(tag_TVAPI_HANDLE* handle, int32_t* mode);

// Mixer lines. The volume goes to the line of the current input: line 2 for composite and S-video,
// line 1 otherwise.
uint32_t MixerVolume_C(tag_TVAPI_HANDLE* handle, int32_t* volume);
uint32_t MixerVolume_S(tag_TVAPI_HANDLE* handle, int32_t* volume);
uint32_t SetMixerVolume_C(tag_TVAPI_HANDLE* handle, int32_t volume);
uint32_t SetMixerVolume_S(tag_TVAPI_HANDLE* handle, int32_t volume);
uint32_t MuteBothLines(tag_TVAPI_HANDLE* handle, BOOL mute);
uint32_t MuteLineOfInput_C(tag_TVAPI_HANDLE* handle, BOOL mute);
uint32_t RecordLevelToBothLines(tag_TVAPI_HANDLE* handle, uint32_t level);
uint32_t RecordLevelOfLine1(tag_TVAPI_HANDLE* handle, uint32_t* level);
// SetInputMode_C, then the input's line unmuted and the other muted; the input kept on success.
uint32_t SwitchInputAndLines_C(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE input);

// Handle fields kept on success.
uint32_t SwitchInput_S(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE input);
uint32_t SwitchInput_T(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE input);
uint32_t Tune_C(tag_TVAPI_HANDLE* handle, int32_t dispChannel, int32_t channel);
// The recorder tunes the channel alone; both numbers are kept.
uint32_t Tune_T(tag_TVAPI_HANDLE* handle, int32_t dispChannel, int32_t channel);

// The scan, then the frequency tables reset: saved after AutoTuning, in memory only after the
// start of AutoTuningEx (a cancelled scan leaves the file as it was).
uint32_t ScanAndReset_C(tag_TVAPI_HANDLE* handle, uint32_t* list, uint32_t* count, _INPUT_SOURCE input,
                        int32_t useOffset);
uint32_t ScanThreadAndReset_C(tag_TVAPI_HANDLE* handle, uint32_t* list, uint32_t* count, _INPUT_SOURCE input,
                              HWND notify, UINT message, HANDLE* thread, int32_t useOffset);

}  // namespace gantrel
