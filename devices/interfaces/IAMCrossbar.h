#pragma once
// The card's crossbar: which input feeds the video decoder and which the audio decoder.

#include "DeviceTypes.h"
#include "Interface.h"

namespace devices {

class IAMCrossbar : public media::Interface {
  public:
    static constexpr media::GUID IID = media::MakeGuid("C6E13380-30AC-11D0-A18C-00A0C9118956");

    virtual HRESULT get_PinCounts(int32_t* outputs, int32_t* inputs) = 0;
    // S_OK when the input can feed the output, S_FALSE when not.
    virtual HRESULT CanRoute(int32_t output, int32_t input) = 0;
    // input -1 routes the output to no input.
    virtual HRESULT Route(int32_t output, int32_t input) = 0;
    virtual HRESULT get_IsRoutedTo(int32_t output, int32_t* input) = 0;
    virtual HRESULT get_CrossbarPinInfo(BOOL isInput, int32_t index, int32_t* related,
                                        PhysicalConnectorType* type) = 0;
};

}  // namespace devices
