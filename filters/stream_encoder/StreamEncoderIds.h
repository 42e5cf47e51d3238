#pragma once
// The identifiers under which hosts find the stream encoder filter, its page and its interface.

#include "common/Guid.h"

namespace ferrolite {

using namespace filtercom;  // the COM shapes all filter servers share

// {C316A721-2CED-11D4-933D-0040265A156B}
constexpr CLSID CLSID_StreamEncoder{
    0xC316A721, 0x2CED, 0x11D4, {0x93, 0x3D, 0x00, 0x40, 0x26, 0x5A, 0x15, 0x6B}};
// {14F07D21-109A-11D4-933D-0040265A156B}
constexpr CLSID CLSID_StreamEncoderPropertyPage{
    0x14F07D21, 0x109A, 0x11D4, {0x93, 0x3D, 0x00, 0x40, 0x26, 0x5A, 0x15, 0x6B}};
// {1031DC40-109D-11D4-933D-0040265A156B}
constexpr IID IID_IStreamEncoderConfig{
    0x1031DC40, 0x109D, 0x11D4, {0x93, 0x3D, 0x00, 0x40, 0x26, 0x5A, 0x15, 0x6B}};

}  // namespace ferrolite
