#pragma once
// The card vendor's library: hardware start and end (counted, so a free after a failed start does
// no harm) and a 32-bit write to a device on the card's I2C bus (the tuner at 0xC2: divider and
// band word). Each returns non-zero on success; every call is thread-safe and bounded. It drives
// the card whose tuner filter was made last (the simulated card when no other was).

#include <cstdint>

extern "C" {

int32_t CARD_HWInit() noexcept;
int32_t CARD_Free() noexcept;
int32_t CARD_I2CWriteDWord(uint32_t address, uint32_t divider, uint32_t control) noexcept;
}
