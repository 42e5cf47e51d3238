#pragma once
// The identifiers under which hosts find the channel-mode filter, its page and its interface.

#include "common/Guid.h"

namespace humlet {

using namespace filtercom;  // the COM shapes all filter servers share

// {5BA4A661-39A2-11D5-B4F8-00902751CABA}
constexpr CLSID CLSID_ChannelModeFilter{
    0x5BA4A661, 0x39A2, 0x11D5, {0xB4, 0xF8, 0x00, 0x90, 0x27, 0x51, 0xCA, 0xBA}};
// {5BA4A662-39A2-11D5-B4F8-00902751CABA}
constexpr CLSID CLSID_ChannelModePropertyPage{
    0x5BA4A662, 0x39A2, 0x11D5, {0xB4, 0xF8, 0x00, 0x90, 0x27, 0x51, 0xCA, 0xBA}};
// {5BA4A660-39A2-11D5-B4F8-00902751CABA}
constexpr IID IID_IChannelMode{0x5BA4A660, 0x39A2, 0x11D5, {0xB4, 0xF8, 0x00, 0x90, 0x27, 0x51, 0xCA, 0xBA}};

}  // namespace humlet
