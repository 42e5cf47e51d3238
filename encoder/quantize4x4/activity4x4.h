#pragma once
// Activity classes of the reduced 4x4 coder, measured on 8x8 areas of the half-size picture.

#include <cstdint>

extern const uint32_t intraActivityThresholds4x4[50];
extern const uint32_t interActivityThresholds4x4[50];

// The largest n in 1..49 with v >= threshold[n], else 0.
uint8_t quantizeIntraActivity4x4(uint32_t v);
uint8_t quantizeInterActivity4x4(uint32_t v);

// One intra class per 8x8 area in raster order, from varFrame8x8 of the source luma.
void intraActivityProgressive4x4(const uint8_t* luma, int stride, int mbWidth, int mbHeight,
                                 uint8_t* classes);

// One inter class per area from each vector field entry's error (8-byte entries: i16, i16, i32).
void interActivityProgressive4x4(const uint8_t* entries, int macroblocks, uint8_t* classes);

// The information plane: row 0 intra classes; then a row for the forward field and one for the
// backward field, each when present; the backward classes once more in the next row (this coder
// has no bidirectional field).
void activity4x4(const uint8_t* luma, int lumaStride, int mbWidth, int mbHeight, const uint8_t* forward,
                 const uint8_t* backward, uint8_t* info, int infoStride);
