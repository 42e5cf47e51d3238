#pragma once
// The machine-readable band of the simulated card's pictures: 32 flat blocks of two levels, left of
// the picture's middle, clear of the channel label (top right) and the title (bottom lines). In
// pictures of 640 pixels or more they stand in one row, 16 pixels wide and 96 lines high (48 in a
// 240-line field, which a recording doubles back to 96); in narrower ones in two rows of 16,
// 16 x 64 (16 x 32 in 240 lines). Every block is whole 16x16 macroblocks, read cell by cell with a
// majority, so a coder that leaves a changed macroblock stale (as at 1 Mbit/s) still gives the word.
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
    int32_t left = 0, top = 0;  // of the first block
    int32_t blockWidth = 0, blockHeight = 0;
    int32_t perRow = 0, rows = 0;  // 32 blocks in all
};

inline constexpr int32_t kBandBits = 32;
inline constexpr int32_t kBandCell = 16;  // the macroblocks a block is read by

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
