#pragma once
// The machine-readable band of the simulated card's pictures: 32 flat blocks of two levels in two
// rows of 16, left of the picture's middle (clear of the channel label at the top right and the
// title on the bottom lines). Each block is 32 pixels wide in pictures of 640 pixels or more and
// 16 in narrower ones, 32 lines high in pictures of 480 lines and 16 in 240-line fields, so every
// layout's size keeps whole 16x16 macroblocks that survive coding at 1 Mbit/s.
//
// The 32 bits, the first block first: a 7-bit CRC of the rest, the input (2 bits), the channel
// (7 bits) and the frame number (16 bits, counting on past 65535 by wrapping).

#include <cstdint>

#include "PictureFormat.h"

namespace devices {

struct BandWord {
    int32_t input = 0;    // 0 antenna, 1 composite, 2 S-video, 3 cable
    int32_t channel = 0;  // 0 for the outside inputs
    uint32_t frame = 0;   // the low 16 bits are carried
    friend bool operator==(const BandWord&, const BandWord&) = default;
};

struct BandGeometry {
    int32_t left = 0, top = 0;                // of the first block
    int32_t blockWidth = 0, blockHeight = 0;  // 16 blocks a row, two rows
};

inline constexpr int32_t kBandBlocksPerRow = 16;
inline constexpr int32_t kBandRows = 2;

BandGeometry BandGeometryFor(int32_t width, int32_t height);
uint32_t EncodeBand(const BandWord& word);
// False when the check bits do not match.
bool DecodeBand(uint32_t bits, BandWord* word);

// Writes the band into a picture of `format` (the two levels are black and white, without colour).
void StampBand(uint8_t* picture, const PictureFormat& format, uint32_t bits);
// Reads it back: false when a block is not clearly one level or the word does not check (snow,
// a picture without a band, a damaged band).
bool ReadBand(const uint8_t* picture, size_t size, const PictureFormat& format, BandWord* word);

}  // namespace devices
