#pragma once
// Which target each routed accessor reaches in each mode. One row per export, its cells in mode
// order; kDash: the mode does not offer the call (TVAPI_ERR_INVALID_STATE). The _C accessors are
// the live capture library's, _S the surf's, _T/_TR the time-shift recorder's, _T/_TP the
// time-shift player's, _FP the file player's; the facade's own targets are in RouteTargets.h.
// Included once, by RoutedExports.cpp.

#include "Brisklet.h"
#include "Glancer.h"
#include "RouteTargets.h"
#include "RoutedAccessors.h"
#include "Routing.h"
#include "Windrel.h"

namespace gantrel {

using namespace tvapi;
using H = tag_TVAPI_HANDLE*;

// clang-format off
//                                                  idle           capture               surf                  time-shift  file play
inline constexpr auto kGetCurrentMode = EveryMode<int32_t*>(CurrentMode);
inline constexpr RowFor<decltype(GetState)> kGetState{{
                                                    kDash,
                                                    [](H h, int32_t* s, uint32_t) { return GetState_C(h, s); },
                                                    [](H h, int32_t* s, uint32_t) { return GetState_S(h, s); },
                                                    kDash,
                                                    [](H h, int32_t* s, uint32_t) { return GetState_FP(h, s); }}};
inline constexpr RowFor<decltype(SetNotification)> kSetNotification{{
                                                    kDash,         SetNotification_C,    SetNotification_S,    kDash,      SetNotification_FP}};
inline constexpr RowFor<decltype(GetAudioVolume)> kGetAudioVolume{{
                                                    kDash,         MixerVolume_C,        MixerVolume_S,        kDash,      GetAudioVolume_FP}};
inline constexpr RowFor<decltype(SetAudioVolume)> kSetAudioVolume{{
                                                    kDash,         SetMixerVolume_C,     SetMixerVolume_S,     kDash,      SetAudioVolume_FP},
                                                    VolumeInRange};
inline constexpr RowFor<decltype(GetAudioBalance)> kGetAudioBalance{{
                                                    kDash,         GetAudioBalance_C,    kDash,                kDash,      GetAudioBalance_FP}};
inline constexpr RowFor<decltype(SetAudioBalance)> kSetAudioBalance{{
                                                    kDash,         SetAudioBalance_C,    kDash,                kDash,      SetAudioBalance_FP},
                                                    BalanceInRange};
inline constexpr RowFor<decltype(GetVoiceMode)> kGetVoiceMode{{
                                                    kDash,         GetVoiceMode_C,       GetVoiceMode_S,       kDash,      GetVoiceMode_FP}};
inline constexpr RowFor<decltype(SetVoiceMode)> kSetVoiceMode{{
                                                    kDash,         SetVoiceMode_C,       SetVoiceMode_S,       kDash,      SetVoiceMode_FP}};
inline constexpr RowFor<decltype(Mute)> kMute{{     MuteBothLines, MuteLineOfInput_C,    Mute_S,               kDash,      kDash}};
inline constexpr auto kSetRecordLevel = EveryMode<uint32_t>(RecordLevelToBothLines, RecordLevelInRange);
inline constexpr auto kGetRecordLevel = EveryMode<uint32_t*>(RecordLevelOfLine1, RecordLevelOut);
inline constexpr RowFor<decltype(GetHWSupportVoiceMode)> kGetHWSupportVoiceMode{{
                                                    kDash,         GetHWSupportVoiceMode_C, kDash,             kDash,      kDash}};
inline constexpr RowFor<decltype(GetAvailableVoiceMode)> kGetAvailableVoiceMode{{
                                                    kDash,         GetAvailableVoiceMode_C, kDash,             kDash,      kDash}};
inline constexpr RowFor<decltype(SetDispChannel)> kSetDispChannel{{
                                                    kDash,         kDash,                kDash,                kDash,      kDash}};
inline constexpr RowFor<decltype(DisplayTitle)> kDisplayTitle{{
                                                    kDash,         DisplayTitle_C,       DisplayTitle_S,       kDash,      kDash}};
inline constexpr RowFor<decltype(GetTitleFontSize)> kGetTitleFontSize{{
                                                    kDash,         GetTitleFontSize_C,   GetTitleFontSize_S,   kDash,      kDash}};
inline constexpr RowFor<decltype(SetTitleFontSize)> kSetTitleFontSize{{
                                                    kDash,         SetTitleFontSize_C,   SetTitleFontSize_S,   kDash,      kDash}};
inline constexpr RowFor<decltype(GetTitleBGColor)> kGetTitleBGColor{{
                                                    kDash,         GetTitleBGColor_C,    GetTitleBGColor_S,    kDash,      kDash}};
inline constexpr RowFor<decltype(SetTitleBGColor)> kSetTitleBGColor{{
                                                    kDash,         SetTitleBGColor_C,    SetTitleBGColor_S,    kDash,      kDash}};
inline constexpr RowFor<decltype(IsBoldTitle)> kIsBoldTitle{{
                                                    kDash,         IsBoldTitle_C,        kDash,                kDash,      kDash}};
inline constexpr RowFor<decltype(SetBoldTitle)> kSetBoldTitle{{
                                                    kDash,         SetBoldTitle_C,       kDash,                kDash,      kDash}};
inline constexpr RowFor<decltype(GetTelopFontSize)> kGetTelopFontSize{{
                                                    kDash,         GetTelopFontSize_C,   GetTelopFontSize_S,   kDash,      kDash}};
inline constexpr RowFor<decltype(SetTelopFontSize)> kSetTelopFontSize{{
                                                    kDash,         SetTelopFontSize_C,   SetTelopFontSize_S,   kDash,      kDash}};
inline constexpr RowFor<decltype(IsWide)> kIsWide{{ kDash,         IsWide_C,             kDash,                kDash,      kDash}};
inline constexpr RowFor<decltype(SetWide)> kSetWide{{
                                                    kDash,         SetWide_C,            kDash,                kDash,      kDash}};
inline constexpr RowFor<decltype(IsD1)> kIsD1{{     kDash,         IsD1_C,               kDash,                kDash,      kDash}};
inline constexpr RowFor<decltype(SetD1)> kSetD1{{   kDash,         SetD1_C,              kDash,                kDash,      kDash}};
inline constexpr RowFor<decltype(SetChannelVisible)> kSetChannelVisible{{
                                                    kDash,         SetChannelVisible_C,  SetChannelVisible_S,  kDash,      kDash}};
inline constexpr RowFor<decltype(GetInputMode)> kGetInputMode{{
                                                    kDash,         GetInputMode_C,       GetInputMode_S,       kDash,
                                                    [](H, _INPUT_SOURCE*) { return TVAPI_ERR_INVALID_PARAM; }}};
inline constexpr RowFor<decltype(SetInputMode)> kSetInputMode{{
                                                    kDash,         SwitchInputAndLines_C, SwitchInput_S,       kDash,      kDash}};
inline constexpr RowFor<decltype(GetChannel)> kGetChannel{{
                                                    kDash,         GetChannel_C,         GetChannel_S,         kDash,      kDash}};
inline constexpr RowFor<decltype(SetChannel)> kSetChannel{{
                                                    kDash,         Tune_C,               SetChannel_S,         kDash,      kDash}};
inline constexpr RowFor<decltype(AutoTuning)> kAutoTuning{{
                                                    kDash,         ScanAndReset_C,       kDash,                kDash,      kDash}};
inline constexpr RowFor<decltype(AutoTuningEx)> kAutoTuningEx{{
                                                    kDash,         kDash,                kDash,                kDash,      kDash}};
inline constexpr RowFor<decltype(CancelAutoTuning)> kCancelAutoTuning{{
                                                    kDash,         kDash,                kDash,                kDash,      kDash}};
inline constexpr RowFor<decltype(GetAutoTuneError)> kGetAutoTuneError{{
                                                    kDash,         kDash,                kDash,                kDash,      kDash}};
inline constexpr RowFor<decltype(GetVideoProperty)> kGetVideoProperty{{
                                                    kDash,         GetVideoProperty_C,   GetVideoProperty_S,   kDash,      kDash}};
inline constexpr RowFor<decltype(SetVideoProperty)> kSetVideoProperty{{
                                                    kDash,         SetVideoProperty_C,   SetVideoProperty_S,   kDash,      kDash}};
inline constexpr RowFor<decltype(GetVideoPropertyRange)> kGetVideoPropertyRange{{
                                                    kDash,         GetVideoPropertyRange_C, GetVideoPropertyRange_S, kDash, kDash}};
inline constexpr RowFor<decltype(GetVideoWindowPos)> kGetVideoWindowPos{{
                                                    kDash,         GetVideoWindowPos_C,  GetVideoWindowPos_S,  kDash,      GetVideoWindowPos_FP}};
inline constexpr RowFor<decltype(SetVideoWindowPos)> kSetVideoWindowPos{{
                                                    kDash,         SetVideoWindowPos_C,  SetVideoWindowPos_S,  kDash,      SetVideoWindowPos_FP}};
inline constexpr RowFor<decltype(GetDuration)> kGetDuration{{
                                                    kDash,         kDash,                kDash,                kDash,      GetDuration_FP}};
inline constexpr RowFor<decltype(GetPlayingPosition)> kGetPlayingPosition{{
                                                    kDash,         kDash,                kDash,                kDash,      GetPlayingPosition_FP}};
inline constexpr RowFor<decltype(SetPlayingPosition)> kSetPlayingPosition{{
                                                    kDash,         kDash,                kDash,                kDash,
                                                    [](H h, int64_t p, uint32_t a, uint32_t) { return SetPlayingPosition_FP(h, p, a); }}};
// Time-shift mode offers no playing speed.
inline constexpr RowFor<decltype(SetPlayingSpeed)> kSetPlayingSpeed{{
                                                    kDash,         kDash,                kDash,                kDash,      SetPlayingSpeed_FP}};
inline constexpr RowFor<decltype(GetPlayingSpeed)> kGetPlayingSpeed{{
                                                    kDash,         kDash,                kDash,                kDash,      GetPlayingSpeed_FP}};
inline constexpr RowFor<decltype(SetVisible)> kSetVisible{{
                                                    kDash,         SetVisible_C,         kDash,                kDash,      SetVisible_FP}};
inline constexpr RowFor<decltype(IsVisible)> kIsVisible{{
                                                    kDash,         IsVisible_C,          kDash,                kDash,      IsVisible_FP}};
inline constexpr RowFor<decltype(GetOwnerWindow)> kGetOwnerWindow{{
                                                    kDash,         GetOwnerWindow_C,     kDash,                kDash,      GetOwnerWindow_FP}};
inline constexpr RowFor<decltype(SetOwnerWindow)> kSetOwnerWindow{{
                                                    kDash,         SetOwnerWindow_C,     kDash,                kDash,      SetOwnerWindow_FP}};
// clang-format on

}  // namespace gantrel
