#pragma once
// The card's TV tuner: country, input type of its connection, channel by number, the tuner's own
// search of one channel, and the signal of the tuned carrier.

#include "DeviceTypes.h"
#include "Interface.h"

namespace devices {

class IAMTVTuner : public media::Interface {
  public:
    static constexpr media::GUID IID = media::MakeGuid("211A8766-03AC-11D1-8D13-00AA00BD8339");

    // Only the Japanese tables are held: other countries give E_INVALIDARG.
    virtual HRESULT put_CountryCode(int32_t country) = 0;
    virtual HRESULT get_CountryCode(int32_t* country) = 0;
    virtual HRESULT put_InputType(int32_t index, TunerInputType type) = 0;
    virtual HRESULT get_InputType(int32_t index, TunerInputType* type) = 0;
    // S_OK when a station is found at the channel's carrier, S_FALSE when it is tuned but nothing is
    // there; E_INVALIDARG for a channel outside the table of the input type.
    virtual HRESULT put_Channel(int32_t channel, int32_t videoSubChannel, int32_t audioSubChannel) = 0;
    virtual HRESULT get_Channel(int32_t* channel, int32_t* videoSubChannel, int32_t* audioSubChannel) = 0;
    virtual HRESULT ChannelMinMax(int32_t* min, int32_t* max) = 0;
    // Tunes the channel and waits (bounded) for the tuner to lock; found is 1 when it did.
    virtual HRESULT AutoTune(int32_t channel, int32_t* found) = 0;
    // 0 without a signal, else a positive strength; never "unknown".
    virtual HRESULT SignalPresent(int32_t* strength) = 0;
};

}  // namespace devices
