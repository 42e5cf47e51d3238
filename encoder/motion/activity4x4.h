#pragma once
// Activity classes of the reduced 4x4 coding, where a macroblock is an 8x8 area of the
// half-size picture: the classes of the 8x8 coder's activity, with thresholds scaled to the
// smaller area.

#include <cstdint>

namespace quenmark {

uint8_t quantizeIntraActivity4x4(uint32_t v);
uint8_t quantizeInterActivity4x4(uint32_t v);

extern const uint32_t intraActivityThresholds4x4[50];
extern const uint32_t interActivityThresholds4x4[50];

// One intra class per 8x8 area in raster order, from varFrame8x8 of the source luma.
void intraActivityProgressive4x4(const uint8_t* luma, int stride, int mbWidth, int mbHeight,
                                 uint8_t* classes);

// One inter class per area from the error of each vector field entry (8-byte entries:
// i16 horizontal, i16 vertical, i32 error).
void interActivityProgressive4x4(const uint8_t* entries, int macroblocks, uint8_t* classes);

// The information plane: row 0 the intra classes; rows 1 and 2 the forward and backward
// fields when present (null = absent); with a backward field, row 3 takes its classes again.
void activity4x4(const uint8_t* luma, int lumaStride, int mbWidth, int mbHeight, const uint8_t* forward,
                 const uint8_t* backward, uint8_t* info, int infoStride);

}  // namespace quenmark
