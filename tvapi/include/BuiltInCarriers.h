#pragma once
// The built-in video carrier tables in kHz: antenna channels 1..62 and cable channels 1..63
// (13..63 are C13..C63), element n-1 for channel n. Worked out from the band plans at compile
// time, so every library that needs the defaults shares these values.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvapi {

inline constexpr int32_t kAntennaCarrierCount = 62;
inline constexpr int32_t kCableCarrierCount = 63;

namespace carrier_plan {

// Channels first..last of a band: `base` for the first, 6 MHz apart.
constexpr void fill(uint32_t* table, int32_t first, int32_t last, uint32_t base) {
    for (int32_t n = first; n <= last; ++n)
        table[n - 1] = base + 6000u * static_cast<uint32_t>(n - first);
}

constexpr std::array<uint32_t, kAntennaCarrierCount> antenna() {
    std::array<uint32_t, kAntennaCarrierCount> t{};
    fill(t.data(), 1, 3, 91250);
    fill(t.data(), 4, 7, 171250);
    fill(t.data(), 8, 12, 193250);
    fill(t.data(), 13, 62, 471250);
    return t;
}

constexpr std::array<uint32_t, kCableCarrierCount> cable() {
    std::array<uint32_t, kCableCarrierCount> t{};
    fill(t.data(), 1, 12, 91250);
    fill(t.data(), 13, 21, 109250);
    fill(t.data(), 22, 22, 165250);
    fill(t.data(), 23, 23, 223250);
    fill(t.data(), 24, 27, 231250);
    fill(t.data(), 28, 63, 253250);
    return t;
}

}  // namespace carrier_plan

inline constexpr std::array<uint32_t, kAntennaCarrierCount> kAntennaCarriers = carrier_plan::antenna();
inline constexpr std::array<uint32_t, kCableCarrierCount> kCableCarriers = carrier_plan::cable();

static_assert(kAntennaCarriers[61] == 765250);
static_assert(kCableCarriers[62] == 463250);

}  // namespace tvapi
