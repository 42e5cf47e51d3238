#pragma once
// The tuners' channel tables for Japan (country 81): the video carrier of each channel in kHz.

#include <array>
#include <cstdint>
#include <optional>

#include "DeviceTypes.h"

namespace devices {

inline constexpr int32_t kAntennaChannels = 62;  // 1..62
inline constexpr int32_t kCableChannels = 63;    // 1..63 (13..63 are C13..C63)

extern const std::array<uint32_t, kAntennaChannels> kAntennaCarriersKHz;
extern const std::array<uint32_t, kCableChannels> kCableCarriersKHz;

// The carrier of a channel on an input type, or none outside the table.
std::optional<uint32_t> ChannelCarrierKHz(TunerInputType type, int32_t channel);

}  // namespace devices
