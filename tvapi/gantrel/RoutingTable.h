/*
 * Ties each public call to the functions that carry it out, as compile-time constants without
 * mutable state. An export in RoutedExports.cpp hands its row to Route, which runs the row's
 * check, takes the lock and uses nMode as the index into the cells, so a cell in the wrong place
 * would send a call to the wrong library. Row types are derived from the declarations in
 * RoutedAccessors.h, and a target with other parameters fails to compile. Where a library's
 * signature differs or a choice is needed, a captureless lambda converts to the plain function
 * pointer the cell holds.
 */
#pragma once
// Which target each routed accessor reaches in each mode. One row per export, its cells in mode
// order; kDash: the mode does not offer the call (TVAPI_ERR_INVALID_STATE). The _C accessors are
// the live capture library's, _S the surf's, _T/_TR the time-shift recorder's, _T/_TP the
// time-shift player's, _FP the file player's; the facade's own targets are in RouteTargets.h.
// Included once, by RoutedExports.cpp.

#include "Brisklet.h"
#include "Glancer.h"
#include "Holdspool.h"
#include "Rewindle.h"
#include "RouteTargets.h"
#include "RoutedAccessors.h"
#include "Routing.h"
#include "Windrel.h"

namespace gantrel {

using namespace tvapi;
using H = tag_TVAPI_HANDLE*;

// clang-format off
// Each row: idle, capture, surf, time-shift, file play[, the check made before the lock].
// Looking at no mode: the handle's mode read, and the recording side of the mixer lines.
inline constexpr auto kGetCurrentMode = EveryMode<int32_t*>(CurrentMode);
// EveryMode copies the target into all five cells and sets everyMode, so Route leaves nMode unread
// and uses the idle cell. The second argument is the check made before the lock.
inline constexpr auto kSetRecordLevel = EveryMode<uint32_t>(RecordLevelToBothLines, RecordLevelInRange);
inline constexpr auto kGetRecordLevel = EveryMode<uint32_t*>(RecordLevelOfLine1, RecordLevelOut);

// RowFor matches only a noexcept function returning uint32_t whose first parameter is the handle,
// so dropping noexcept from the declaration stops this table compiling. In the time-shift cell the
// test reads as (flags & 1): flags 1 or 3 ask the player, 0 or 2 the recorder.
inline constexpr RowFor<decltype(GetState)> kGetState{{
    /* idle */ kDash,
    /* capture */ [](H h, int32_t* s, uint32_t) { return GetState_C(h, s); },
    /* surf */ [](H h, int32_t* s, uint32_t) { return GetState_S(h, s); },
    /* time-shift */ [](H h, int32_t* s, uint32_t flags) { return flags & 1 ? GetState_TP(h, s) : GetState_TR(h, s); },
    /* file play */ [](H h, int32_t* s, uint32_t) { return GetState_FP(h, s); }}};
// The low bit of the message chooses the receiver and is not stripped: 0x401 registers with the
// player as 0x401, 0x400 with the recorder as 0x400. Hosts that want both halves therefore need
// one odd and one even message.
inline constexpr RowFor<decltype(SetNotification)> kSetNotification{{
    /* idle */ kDash,
    /* capture */ SetNotification_C,
    /* surf */ SetNotification_S,
    /* time-shift */ [](H h, HWND w, UINT m, LPARAM l) { return m & 1 ? SetNotification_TP(h, w, m, l) : SetNotification_TR(h, w, m, l); },
    /* file play */ SetNotification_FP}};
// While the card is live the volume is a mixer line's; in time-shift and file play it belongs to
// the library that plays.
inline constexpr RowFor<decltype(GetAudioVolume)> kGetAudioVolume{{
    kDash,          MixerVolume_C,            MixerVolume_S,            GetAudioVolume_T,         GetAudioVolume_FP}};
// The check stands outside the inner braces because it fills Row::before; inside them it would be
// taken for a sixth cell.
inline constexpr RowFor<decltype(SetAudioVolume)> kSetAudioVolume{{
    kDash,          SetMixerVolume_C,         SetMixerVolume_S,         SetAudioVolume_T,         SetAudioVolume_FP},
    VolumeInRange};
// Surf stays empty on purpose of the result: GetAudioBalance_S merely checks the mode, so routing
// to it would return without writing the balance.
inline constexpr RowFor<decltype(GetAudioBalance)> kGetAudioBalance{{
    kDash,          GetAudioBalance_C,        kDash,                    GetAudioBalance_T,        GetAudioBalance_FP}};
inline constexpr RowFor<decltype(SetAudioBalance)> kSetAudioBalance{{
    kDash,          SetAudioBalance_C,        kDash,                    SetAudioBalance_T,        SetAudioBalance_FP},
    BalanceInRange};
// In time-shift the player half handles the voice mode, while the two voice masks below come from
// the _T accessors.
inline constexpr RowFor<decltype(GetVoiceMode)> kGetVoiceMode{{
    kDash,          GetVoiceMode_C,           GetVoiceMode_S,           GetVoiceMode_TP,          GetVoiceMode_FP}};
inline constexpr RowFor<decltype(SetVoiceMode)> kSetVoiceMode{{
    kDash,          SetVoiceMode_C,           SetVoiceMode_S,           SetVoiceMode_TP,          SetVoiceMode_FP}};
// Idle mutes both mixer lines, capture only acts by the line of the current input, and surf goes
// to the card's input device through Mute_S.
inline constexpr RowFor<decltype(Mute)> kMute{{
    MuteBothLines,  MuteLineOfInput_C,        Mute_S,                   kDash,                    kDash}};
inline constexpr RowFor<decltype(GetHWSupportVoiceMode)> kGetHWSupportVoiceMode{{
    kDash,          GetHWSupportVoiceMode_C,  kDash,                    GetHWSupportVoiceMode_T,  kDash}};
inline constexpr RowFor<decltype(GetAvailableVoiceMode)> kGetAvailableVoiceMode{{
    kDash,          GetAvailableVoiceMode_C,  kDash,                    GetAvailableVoiceMode_T,  kDash}};
// The label is set apart from tuning only in time-shift; capture and surf receive the display
// number with SetChannel.
inline constexpr RowFor<decltype(SetDispChannel)> kSetDispChannel{{
    kDash,          kDash,                    kDash,                    SetDispChannel_TP,        kDash}};
// The title rows share one pattern: capture, surf and the time-shift player draw titles, file play
// has none.
inline constexpr RowFor<decltype(DisplayTitle)> kDisplayTitle{{
    kDash,          DisplayTitle_C,           DisplayTitle_S,           DisplayTitle_TP,          kDash}};
inline constexpr RowFor<decltype(GetTitleFontSize)> kGetTitleFontSize{{
    kDash,          GetTitleFontSize_C,       GetTitleFontSize_S,       GetTitleFontSize_TP,      kDash}};
inline constexpr RowFor<decltype(SetTitleFontSize)> kSetTitleFontSize{{
    kDash,          SetTitleFontSize_C,       SetTitleFontSize_S,       SetTitleFontSize_TP,      kDash}};
inline constexpr RowFor<decltype(GetTitleBGColor)> kGetTitleBGColor{{
    kDash,          GetTitleBGColor_C,        GetTitleBGColor_S,        GetTitleBGColor_TP,       kDash}};
inline constexpr RowFor<decltype(SetTitleBGColor)> kSetTitleBGColor{{
    kDash,          SetTitleBGColor_C,        SetTitleBGColor_S,        SetTitleBGColor_TP,       kDash}};
// Bold, wide and D1 leave the surf cell empty, unlike the title's size and colour.
inline constexpr RowFor<decltype(IsBoldTitle)> kIsBoldTitle{{
    kDash,          IsBoldTitle_C,            kDash,                    IsBoldTitle_TP,           kDash}};
inline constexpr RowFor<decltype(SetBoldTitle)> kSetBoldTitle{{
    kDash,          SetBoldTitle_C,           kDash,                    SetBoldTitle_TP,          kDash}};
// The telop size is offered by capture and surf but not by time-shift, the reverse of the bold and
// wide rows for those two modes.
inline constexpr RowFor<decltype(GetTelopFontSize)> kGetTelopFontSize{{
    kDash,          GetTelopFontSize_C,       GetTelopFontSize_S,       kDash,                    kDash}};
inline constexpr RowFor<decltype(SetTelopFontSize)> kSetTelopFontSize{{
    kDash,          SetTelopFontSize_C,       SetTelopFontSize_S,       kDash,                    kDash}};
inline constexpr RowFor<decltype(IsWide)> kIsWide{{
    kDash,          IsWide_C,                 kDash,                    IsWide_TP,                kDash}};
inline constexpr RowFor<decltype(SetWide)> kSetWide{{
    kDash,          SetWide_C,                kDash,                    SetWide_TP,               kDash}};
inline constexpr RowFor<decltype(IsD1)> kIsD1{{
    kDash,          IsD1_C,                   kDash,                    IsD1_TP,                  kDash}};
inline constexpr RowFor<decltype(SetD1)> kSetD1{{
    kDash,          SetD1_C,                  kDash,                    SetD1_TP,                 kDash}};
inline constexpr RowFor<decltype(SetChannelVisible)> kSetChannelVisible{{
    kDash,          SetChannelVisible_C,      SetChannelVisible_S,      SetChannelVisible_TP,     kDash}};
// The file play cell is a target that fails with TVAPI_ERR_INVALID_PARAM. Replacing it with kDash
// would change the code callers see to TVAPI_ERR_INVALID_STATE. The lambda's deduced return type
// has to be exactly uint32_t, or it would not convert to the cell's pointer type.
inline constexpr RowFor<decltype(GetInputMode)> kGetInputMode{{
    /* idle */ kDash,
    /* capture */ GetInputMode_C,
    /* surf */ GetInputMode_S,
    /* time-shift */ GetInputMode_T,
    /* file play */ [](H, _INPUT_SOURCE*) { return TVAPI_ERR_INVALID_PARAM; }}};
// These cells are the facade's own steps rather than the library accessors, because the handle
// must also record the new input; pointing a cell straight at SetInputMode_S would leave the
// handle with the old one.
inline constexpr RowFor<decltype(SetInputMode)> kSetInputMode{{
    kDash,          SwitchInputAndLines_C,    SwitchInput_S,            SwitchInput_T,            kDash}};
inline constexpr RowFor<decltype(GetChannel)> kGetChannel{{
    kDash,          GetChannel_C,             GetChannel_S,             GetChannel_T,             kDash}};
// Capture and time-shift go through the facade's tuning steps; surf calls its library directly,
// and SetChannel_S looks up the carrier in the handle's tables itself.
inline constexpr RowFor<decltype(SetChannel)> kSetChannel{{
    kDash,          Tune_C,                   SetChannel_S,             Tune_T,                   kDash}};
// Scanning and its companions below exist in capture mode alone. The facade's target wraps the
// library's scan so that the tables are reset under the same lock.
inline constexpr RowFor<decltype(AutoTuning)> kAutoTuning{{
    kDash,          ScanAndReset_C,           kDash,                    kDash,                    kDash}};
inline constexpr RowFor<decltype(AutoTuningEx)> kAutoTuningEx{{
    kDash,          ScanThreadAndReset_C,     kDash,                    kDash,                    kDash}};
inline constexpr RowFor<decltype(CancelAutoTuning)> kCancelAutoTuning{{
    kDash,          CancelAutoTuning_C,       kDash,                    kDash,                    kDash}};
inline constexpr RowFor<decltype(GetAutoTuneError)> kGetAutoTuneError{{
    kDash,          GetAutoTuneError_C,       kDash,                    kDash,                    kDash}};
inline constexpr RowFor<decltype(GetVideoProperty)> kGetVideoProperty{{
    kDash,          GetVideoProperty_C,       GetVideoProperty_S,       GetVideoProperty_T,       kDash}};
inline constexpr RowFor<decltype(SetVideoProperty)> kSetVideoProperty{{
    kDash,          SetVideoProperty_C,       SetVideoProperty_S,       SetVideoProperty_T,       kDash}};
inline constexpr RowFor<decltype(GetVideoPropertyRange)> kGetVideoPropertyRange{{
    kDash,          GetVideoPropertyRange_C,  GetVideoPropertyRange_S,  GetVideoPropertyRange_T,  kDash}};
// All modes but idle have a window position; the surf cell works on the saved one.
inline constexpr RowFor<decltype(GetVideoWindowPos)> kGetVideoWindowPos{{
    kDash,          GetVideoWindowPos_C,      GetVideoWindowPos_S,      GetVideoWindowPos_T,      GetVideoWindowPos_FP}};
inline constexpr RowFor<decltype(SetVideoWindowPos)> kSetVideoWindowPos{{
    kDash,          SetVideoWindowPos_C,      SetVideoWindowPos_S,      SetVideoWindowPos_T,      SetVideoWindowPos_FP}};
inline constexpr RowFor<decltype(GetDuration)> kGetDuration{{
    kDash,          GetDuration_C,            kDash,                    GetDuration_T,            GetDuration_FP}};
inline constexpr RowFor<decltype(GetPlayingPosition)> kGetPlayingPosition{{
    kDash,          kDash,                    kDash,                    GetPlayingPosition_T,     GetPlayingPosition_FP}};
// File play's accessor has one unsigned flags parameter, so the lambda drops the second number and
// converts the first: 5 stays 5, and -1 would become 0xFFFFFFFF. Time-shift takes both as they
// are.
inline constexpr RowFor<decltype(SetPlayingPosition)> kSetPlayingPosition{{
    /* idle */ kDash,
    /* capture */ kDash,
    /* surf */ kDash,
    /* time-shift */ SetPlayingPosition_T,
    /* file play */ [](H h, int64_t p, int32_t a, int32_t) { return SetPlayingPosition_FP(h, p, static_cast<uint32_t>(a)); }}};
inline constexpr RowFor<decltype(SetPlayingSpeed)> kSetPlayingSpeed{{
    kDash,          kDash,                    kDash,                    kDash,                    SetPlayingSpeed_FP}};
inline constexpr RowFor<decltype(GetPlayingSpeed)> kGetPlayingSpeed{{
    kDash,          kDash,                    kDash,                    kDash,                    GetPlayingSpeed_FP}};
// Visibility and owner window have no surf cell, so those calls give TVAPI_ERR_INVALID_STATE there
// although the window position can be set.
inline constexpr RowFor<decltype(SetVisible)> kSetVisible{{
    kDash,          SetVisible_C,             kDash,                    SetVisible_TP,            SetVisible_FP}};
inline constexpr RowFor<decltype(IsVisible)> kIsVisible{{
    kDash,          IsVisible_C,              kDash,                    IsVisible_TP,             IsVisible_FP}};
inline constexpr RowFor<decltype(GetOwnerWindow)> kGetOwnerWindow{{
    kDash,          GetOwnerWindow_C,         kDash,                    GetOwnerWindow_TP,        GetOwnerWindow_FP}};
inline constexpr RowFor<decltype(SetOwnerWindow)> kSetOwnerWindow{{
    kDash,          SetOwnerWindow_C,         kDash,                    SetOwnerWindow_TP,        SetOwnerWindow_FP}};
// clang-format on

}  // namespace gantrel
