#pragma once
// Activity classes 0..49: how busy a source macroblock is (intra) or how large its prediction
// error is (inter). They drive the mode decision and the rate control.

#include <cstdint>

namespace quenmark {

// The largest n in 1..49 with v >= threshold[n], else 0.
uint8_t quantizeIntraActivity(uint32_t v);
uint8_t quantizeInterActivity(uint32_t v);

extern const uint32_t intraActivityThresholds[50];
extern const uint32_t interActivityThresholds[50];

// One intra class per macroblock in raster order, from varFrame16x16 of the source luma.
void intraActivityProgressive(const uint8_t* luma, int stride, int mbWidth, int mbHeight, uint8_t* classes);

// One inter class per macroblock from the error of each vector field entry (8-byte entries:
// i16 horizontal, i16 vertical, i32 error).
void interActivityProgressive(const uint8_t* entries, int macroblocks, uint8_t* classes);

// The macroblock information plane: row 0 the intra classes, then one row for each of the
// forward, backward and bidirectional fields that is present (null = absent), in that order.
void activity(const uint8_t* luma, int lumaStride, int mbWidth, int mbHeight, const uint8_t* const fields[3],
              uint8_t* info, int infoStride);

}  // namespace quenmark
