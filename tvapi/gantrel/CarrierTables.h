#pragma once
// The frequency tables' defaults: the built-in carriers (kHz) in the handle's signed form. Gantrel
// keeps its own copy, made at compile time from the shared tables.

#include <array>
#include <cstddef>
#include <cstdint>

#include "BuiltInCarriers.h"
#include "TvapiHandle.h"

namespace gantrel {

template <size_t N>
constexpr std::array<int32_t, N> signedKHz(const std::array<uint32_t, N>& table) {
    std::array<int32_t, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = static_cast<int32_t>(table[i]);
    return out;
}

inline constexpr std::array<int32_t, tvapi::RF_CHANNEL_COUNT> kAntennaCarriers =
    signedKHz(tvapi::kAntennaCarriers);
inline constexpr std::array<int32_t, tvapi::CABLE_CHANNEL_COUNT> kCableCarriers =
    signedKHz(tvapi::kCableCarriers);

}  // namespace gantrel
