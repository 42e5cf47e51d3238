#pragma once
// The property page's dialog as data for the user-interface layer: dialog and string ids,
// title, and the five radio buttons in mode order (radio id = kRadioFirst + mode).

#include <array>

#include "IChannelMode.h"

namespace humlet {

constexpr int IDD_CHANNEL_MODE_PAGE = 101;
constexpr int IDS_CHANNEL_MODE_TITLE = 102;
constexpr const char* kChannelModePageTitle = "Humlet";

struct ChannelModeRadio {
    int id;
    _CHANNEL_MODE mode;
    const char* text;
};

constexpr std::array<ChannelModeRadio, kChannelModeCount> kChannelModeRadios{{
    {1002, CHANNEL_MODE_NONE, "No Function"},
    {1003, CHANNEL_MODE_L_MONO, "L Mono"},
    {1004, CHANNEL_MODE_R_MONO, "R Mono"},
    {1005, CHANNEL_MODE_L_TO_R, "L-->R Copy"},
    {1006, CHANNEL_MODE_R_TO_L, "R-->L Copy"},
}};
constexpr int kRadioFirst = kChannelModeRadios.front().id;
constexpr int kRadioLast = kChannelModeRadios.back().id;

}  // namespace humlet
