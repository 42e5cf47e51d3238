// The routed accessors: each is its row of the routing table under the routing rule.
#include "RoutingTable.h"

namespace tvapi {

using namespace gantrel;

extern "C" {

// The row is marked every-mode, so this answers even when nMode lies outside 0..4, where the
// mode-checked calls return TVAPI_ERR_INVALID_PARAM.
uint32_t GetCurrentMode(tag_TVAPI_HANDLE* handle, int32_t* mode) noexcept {
    return Route(kGetCurrentMode, handle, mode);
}
// The flags matter to the time-shift cell alone; the capture, surf and file play cells drop them
// before calling their library.
uint32_t GetState(tag_TVAPI_HANDLE* handle, int32_t* state, uint32_t flags) noexcept {
    return Route(kGetState, handle, state, flags);
}
// In time-shift mode the message number both picks the half and is passed on whole, so an odd
// message goes to the player and arrives there still odd.
uint32_t SetNotification(tag_TVAPI_HANDLE* handle, HWND window, UINT message, LPARAM lParam) noexcept {
    return Route(kSetNotification, handle, window, message, lParam);
}
uint32_t GetAudioVolume(tag_TVAPI_HANDLE* handle, int32_t* volume) noexcept {
    return Route(kGetAudioVolume, handle, volume);
}
// VolumeInRange runs before the mode is read, so a volume it rejects gets that check's code even
// in idle mode, where an accepted one gets TVAPI_ERR_INVALID_STATE.
uint32_t SetAudioVolume(tag_TVAPI_HANDLE* handle, int32_t volume) noexcept {
    return Route(kSetAudioVolume, handle, volume);
}
uint32_t GetAudioBalance(tag_TVAPI_HANDLE* handle, int32_t* balance) noexcept {
    return Route(kGetAudioBalance, handle, balance);
}
// As with the volume, the range check comes first and needs neither the lock nor a mode that
// offers the call.
uint32_t SetAudioBalance(tag_TVAPI_HANDLE* handle, int32_t balance) noexcept {
    return Route(kSetAudioBalance, handle, balance);
}
uint32_t GetVoiceMode(tag_TVAPI_HANDLE* handle, _VOICE_MODE* mode) noexcept {
    return Route(kGetVoiceMode, handle, mode);
}
uint32_t SetVoiceMode(tag_TVAPI_HANDLE* handle, _VOICE_MODE mode) noexcept {
    return Route(kSetVoiceMode, handle, mode);
}
// Of the rows that look at the mode, this is the one with an idle cell; time-shift and file play
// are the modes that refuse it.
uint32_t Mute(tag_TVAPI_HANDLE* handle, BOOL mute) noexcept {
    return Route(kMute, handle, mute);
}
// Works in every mode, but a level that RecordLevelInRange rejects never reaches the lock or the
// mixer.
uint32_t SetRecordLevel(tag_TVAPI_HANDLE* handle, uint32_t level) noexcept {
    return Route(kSetRecordLevel, handle, level);
}
// The output pointer goes through RecordLevelOut before the lock; the level itself is read under
// the lock.
uint32_t GetRecordLevel(tag_TVAPI_HANDLE* handle, uint32_t* level) noexcept {
    return Route(kGetRecordLevel, handle, level);
}
uint32_t GetHWSupportVoiceMode(tag_TVAPI_HANDLE* handle, uint32_t* mask) noexcept {
    return Route(kGetHWSupportVoiceMode, handle, mask);
}
uint32_t GetAvailableVoiceMode(tag_TVAPI_HANDLE* handle, uint32_t* mask) noexcept {
    return Route(kGetAvailableVoiceMode, handle, mask);
}
// Only the time-shift player takes this call; both numbers are handed over unchanged and in this
// order.
uint32_t SetDispChannel(tag_TVAPI_HANDLE* handle, int32_t a, int32_t b) noexcept {
    return Route(kSetDispChannel, handle, a, b);
}
uint32_t DisplayTitle(tag_TVAPI_HANDLE* handle, const char* title) noexcept {
    return Route(kDisplayTitle, handle, title);
}
uint32_t GetTitleFontSize(tag_TVAPI_HANDLE* handle, uint32_t* size) noexcept {
    return Route(kGetTitleFontSize, handle, size);
}
uint32_t SetTitleFontSize(tag_TVAPI_HANDLE* handle, uint32_t size) noexcept {
    return Route(kSetTitleFontSize, handle, size);
}
uint32_t GetTitleBGColor(tag_TVAPI_HANDLE* handle, COLORREF* colour) noexcept {
    return Route(kGetTitleBGColor, handle, colour);
}
// The colour travels as a pointer through the table to the library, and Route does not look at it;
// the row has no check before the lock.
uint32_t SetTitleBGColor(tag_TVAPI_HANDLE* handle, const COLORREF* colour) noexcept {
    return Route(kSetTitleBGColor, handle, colour);
}
uint32_t IsBoldTitle(tag_TVAPI_HANDLE* handle, BOOL* bold) noexcept {
    return Route(kIsBoldTitle, handle, bold);
}
uint32_t SetBoldTitle(tag_TVAPI_HANDLE* handle, BOOL bold) noexcept {
    return Route(kSetBoldTitle, handle, bold);
}
uint32_t GetTelopFontSize(tag_TVAPI_HANDLE* handle, uint32_t* size) noexcept {
    return Route(kGetTelopFontSize, handle, size);
}
uint32_t SetTelopFontSize(tag_TVAPI_HANDLE* handle, uint32_t size) noexcept {
    return Route(kSetTelopFontSize, handle, size);
}
uint32_t IsWide(tag_TVAPI_HANDLE* handle, BOOL* wide) noexcept {
    return Route(kIsWide, handle, wide);
}
uint32_t SetWide(tag_TVAPI_HANDLE* handle, BOOL wide) noexcept {
    return Route(kSetWide, handle, wide);
}
uint32_t IsD1(tag_TVAPI_HANDLE* handle, BOOL* d1) noexcept {
    return Route(kIsD1, handle, d1);
}
uint32_t SetD1(tag_TVAPI_HANDLE* handle, BOOL d1) noexcept {
    return Route(kSetD1, handle, d1);
}
uint32_t SetChannelVisible(tag_TVAPI_HANDLE* handle, BOOL visible) noexcept {
    return Route(kSetChannelVisible, handle, visible);
}
// File play answers TVAPI_ERR_INVALID_PARAM here, while idle gives the usual
// TVAPI_ERR_INVALID_STATE.
uint32_t GetInputMode(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE* input) noexcept {
    return Route(kGetInputMode, handle, input);
}
uint32_t SetInputMode(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE input) noexcept {
    return Route(kSetInputMode, handle, input);
}
uint32_t GetChannel(tag_TVAPI_HANDLE* handle, uint32_t* channel) noexcept {
    return Route(kGetChannel, handle, channel);
}
// The display number comes before the tuner's channel. Both are int32_t, so swapped arguments
// would compile and tune to the wrong channel.
uint32_t SetChannel(tag_TVAPI_HANDLE* handle, int32_t dispChannel, int32_t channel) noexcept {
    return Route(kSetChannel, handle, dispChannel, channel);
}
// Offered in capture mode only. The lock is held for the whole scan, so other routed calls that
// need the handle's lock wait until it ends.
uint32_t AutoTuning(tag_TVAPI_HANDLE* handle, uint32_t* list, uint32_t* count, _INPUT_SOURCE input,
                    int32_t useOffset) noexcept {
    return Route(kAutoTuning, handle, list, count, input, useOffset);
}
// The lock covers the start of the scan and the reset of the tables; the scan itself goes on in
// the thread handed back through `thread`.
uint32_t AutoTuningEx(tag_TVAPI_HANDLE* handle, uint32_t* list, uint32_t* count, _INPUT_SOURCE input,
                      HWND notify, UINT message, HANDLE* thread, int32_t useOffset) noexcept {
    return Route(kAutoTuningEx, handle, list, count, input, notify, message, thread, useOffset);
}
// The wait for the scan thread happens with csLock held, so that thread must be able to finish
// without taking the lock.
uint32_t CancelAutoTuning(tag_TVAPI_HANDLE* handle) noexcept {
    return Route(kCancelAutoTuning, handle);
}
// The error is the return value itself, so the routing codes, such as TVAPI_ERR_INVALID_HANDLE for
// a null handle, arrive by the same way as the scan's own.
uint32_t GetAutoTuneError(tag_TVAPI_HANDLE* handle) noexcept {
    return Route(kGetAutoTuneError, handle);
}
uint32_t GetVideoProperty(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id, int32_t* value) noexcept {
    return Route(kGetVideoProperty, handle, id, value);
}
uint32_t SetVideoProperty(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id, int32_t value) noexcept {
    return Route(kSetVideoProperty, handle, id, value);
}
uint32_t GetVideoPropertyRange(tag_TVAPI_HANDLE* handle, _VIDEO_PROP_ID id,
                               tag_VIDEO_PROP_RANGE* range) noexcept {
    return Route(kGetVideoPropertyRange, handle, id, range);
}
// In surf mode the four values come from the saved window position, not from a window of the surf
// object.
uint32_t GetVideoWindowPos(tag_TVAPI_HANDLE* handle, int32_t* x, int32_t* y, int32_t* width,
                           int32_t* height) noexcept {
    return Route(kGetVideoWindowPos, handle, x, y, width, height);
}
uint32_t SetVideoWindowPos(tag_TVAPI_HANDLE* handle, int32_t x, int32_t y, int32_t width,
                           int32_t height) noexcept {
    return Route(kSetVideoWindowPos, handle, x, y, width, height);
}
uint32_t SetVisible(tag_TVAPI_HANDLE* handle, BOOL visible) noexcept {
    return Route(kSetVisible, handle, visible);
}
uint32_t IsVisible(tag_TVAPI_HANDLE* handle, BOOL* visible) noexcept {
    return Route(kIsVisible, handle, visible);
}
uint32_t GetOwnerWindow(tag_TVAPI_HANDLE* handle, HWND* owner) noexcept {
    return Route(kGetOwnerWindow, handle, owner);
}
uint32_t SetOwnerWindow(tag_TVAPI_HANDLE* handle, HWND owner) noexcept {
    return Route(kSetOwnerWindow, handle, owner);
}
// Capture mode offers the duration although it does not offer the playing position.
uint32_t GetDuration(tag_TVAPI_HANDLE* handle, int64_t* duration) noexcept {
    return Route(kGetDuration, handle, duration);
}
uint32_t GetPlayingPosition(tag_TVAPI_HANDLE* handle, int64_t* position) noexcept {
    return Route(kGetPlayingPosition, handle, position);
}
// The type of the row fixes the argument types, so position stays 64 bits wide all the way to the
// player.
uint32_t SetPlayingPosition(tag_TVAPI_HANDLE* handle, int64_t position, int32_t a, int32_t b) noexcept {
    return Route(kSetPlayingPosition, handle, position, a, b);
}
// File play is the only mode with a cell for the speed, both for setting and for reading it.
uint32_t SetPlayingSpeed(tag_TVAPI_HANDLE* handle, int32_t percent) noexcept {
    return Route(kSetPlayingSpeed, handle, percent);
}
uint32_t GetPlayingSpeed(tag_TVAPI_HANDLE* handle, int32_t* percent) noexcept {
    return Route(kGetPlayingSpeed, handle, percent);
}

}  // extern "C"

}  // namespace tvapi
