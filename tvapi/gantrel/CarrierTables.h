#pragma once
// The built-in video carriers (kHz) of the antenna and cable channels, the defaults of the
// frequency tables.

#include <array>
#include <cstdint>

#include "TvapiHandle.h"

namespace gantrel {

extern const std::array<int32_t, tvapi::RF_CHANNEL_COUNT> kAntennaCarriers;
extern const std::array<int32_t, tvapi::CABLE_CHANNEL_COUNT> kCableCarriers;

}  // namespace gantrel
