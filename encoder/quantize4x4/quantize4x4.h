#pragma once
// Quantisers of the reduced 4x4 coder: each 4x4 block of the half-size picture (coefficients
// stored with horizontal frequency u and vertical frequency v at 4u + v, as the 4x4 forward
// transform leaves them) is quantised "up" into the 4x4 low-frequency corner of an 8x8 block
// of the full-size MPEG-2 stream, and dequantised "down" to the scale the 4x4 inverse
// transform expects. A macroblock is six such blocks (4 luma, Cb, Cr).
//
// Every weight is the one a decoder applies to that coefficient of the stream: the default
// intra matrix at row v, column u (and 16 for non-intra blocks).

#include <cstdint>

#include "quantize/quantize.h"

namespace quenmark {

// Tables of 16 values for quantiser_scale_code q (taken into 1..31), by storage index.
const int16_t* getQuantizerIntra4x4(int q);    // divisors, round(q 2 W s(u) s(v))
const int16_t* getQuantizerInter4x4(int q);    // round(q 32 s(u) s(v))
const int16_t* getDequantizerIntra4x4(int q);  // factors, round(q 16 W / (s(u) s(v)))
const int16_t* getDequantizerInter4x4(int q);  // round(q 256 / (s(u) s(v)))

// Storage index of each scan position of the corner, in zigzag order of the 8x8 stream block
// (the zigzag positions are cornerZigzagPositions of videostream/scanOrders.h).
extern const uint8_t cornerScan4x4[16];

// DC level round(DC / 64) (0..255), differential against the component's predictor (which
// becomes the level); AC levels round(8 |x| / Q) with the sign of x, within -2047..2047.
void mpeg2QuantizeIntraMB4x4up(const int16_t* mb, int q, QuantizerState& s, QuantizedBlock out[6]);
// Levels trunc(8 x / Q) within -2047..2047; returns the coded_block_pattern (block 0 in bit 5).
int mpeg2QuantizeInterMB4x4up_sse(const int16_t* mb, int q, QuantizedBlock out[6]);

// Rebuild the six blocks (each cleared first). Intra: DC 16 x level, AC trunc(level D / 16);
// non-intra: trunc((2 level + sign) D / 32); all within -2048..2047; no mismatch control.
void mpeg2DequantizeIntraMB4x4down(int16_t* mb, int q, const QuantizedBlock in[6]);
void mpeg2DequantizeInterMB4x4down(int16_t* mb, int q, const QuantizedBlock in[6]);

}  // namespace quenmark
