#pragma once
// The graph's sound: volume in hundredths of a decibel (-10000 silence .. 0 full) and balance
// (-10000 .. 10000: the attenuation of the right side when negative, of the left when positive).
// A get returns what was set.

#include <cstdint>

#include "Interface.h"

namespace media {

class IBasicAudio : public Interface {
  public:
    static constexpr GUID IID = MakeGuid("56A868B3-0AD4-11CE-B03A-0020AF0BA770");

    virtual HRESULT put_Volume(int32_t volume) = 0;  // E_INVALIDARG outside -10000..0
    virtual HRESULT get_Volume(int32_t* volume) = 0;
    virtual HRESULT put_Balance(int32_t balance) = 0;  // E_INVALIDARG outside -10000..10000
    virtual HRESULT get_Balance(int32_t* balance) = 0;
};

}  // namespace media
