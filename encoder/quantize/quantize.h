#pragma once
// Quantisers and dequantisers of the normal coder, MPEG-1 and MPEG-2, intra and non-intra.
//
// A macroblock is six consecutive 8x8 coefficient blocks (4 luma, Cb, Cr) of 64 values in
// natural order. The quantisers turn each block into a DC level (intra) and (run, level)
// pairs in zigzag order and clear the coefficients; the dequantisers write the reconstructed
// coefficients back from those pairs exactly as a decoder does (ISO/IEC 13818-2 section 7.4,
// ISO/IEC 11172-2 section 2.4.4). quantiser_scale = 2 x quantiser_scale_code (linear scale).
//
// fdctMode selects the kernels paired with the forward transform: 0 the full block, 1 only the
// 4x4 low-frequency corner (coefficient limit counted in corner positions).

#include <cstdint>

#include "shared/kernelIsa.h"

namespace quenmark {

// Default matrices in natural order.
extern const uint8_t defaultIntraMatrix[64];
extern const uint8_t defaultNonIntraMatrix[64];

// Product tables for quantiser_scale_code q = 1..31 (row 0 unused):
// P[q][i] = W[i] x 2q, and the single-precision reciprocals the MPEG-2 quantisers use.
struct QuantMatrices {
    uint8_t intraMatrix[64];
    uint8_t nonIntraMatrix[64];
    int16_t intra[32][64];
    int16_t nonIntra[32][64];
    float intraReciprocal[32][64];     // 256 / P_intra
    float nonIntraReciprocal[32][64];  // 16 / P_non
};

// Builds the tables from the two matrices (natural order, entries 1..255).
void qmatrizes(const uint8_t intraMatrix[64], const uint8_t nonIntraMatrix[64], QuantMatrices& out);

struct QuantizedPair {
    int32_t run;
    int32_t level;
};

// One block after quantisation. For intra blocks dcLevel is the quantised DC (0..255) and
// dcDifferential = dcLevel - the component's predictor; pairs never include the DC.
struct QuantizedBlock {
    int32_t dcLevel;
    int32_t dcDifferential;
    int32_t pairCount;
    QuantizedPair pairs[64];
};

// State shared with the picture coder.
struct QuantizerState {
    int coefficientLimit = 64;             // L: scan positions considered, 0..64
    int dcPredictor[3] = {128, 128, 128};  // Y, Cb, Cr (8-bit DC precision)
    void resetDcPredictors() { dcPredictor[0] = dcPredictor[1] = dcPredictor[2] = 128; }
};

// q outside 1..31 is taken as the nearest of them. The non-intra forms return the
// coded_block_pattern (block 0 in bit 5).
void mpeg2QuantizeIntraMB(int16_t* mb, int q, const QuantMatrices& m, QuantizerState& s,
                          QuantizedBlock out[6], int fdctMode);
int mpeg2QuantizeInterMB(int16_t* mb, int q, const QuantMatrices& m, const QuantizerState& s,
                         QuantizedBlock out[6], int fdctMode);
void mpeg1QuantizeIntraMB(int16_t* mb, int q, const QuantMatrices& m, QuantizerState& s,
                          QuantizedBlock out[6]);
int mpeg1QuantizeInterMB(int16_t* mb, int q, const QuantMatrices& m, const QuantizerState& s,
                         QuantizedBlock out[6]);

// Reconstruction into the coefficient blocks (each block is rewritten whole). A non-intra
// block without pairs is not coded: it stays all zero and gets no mismatch control.
void mpeg2DequantizeIntraMB(int16_t* mb, int q, const QuantMatrices& m, const QuantizedBlock in[6]);
void mpeg2DequantizeInterMB(int16_t* mb, int q, const QuantMatrices& m, const QuantizedBlock in[6]);
void mpeg1DequantizeIntraMB(int16_t* mb, int q, const QuantMatrices& m, const QuantizedBlock in[6]);
void mpeg1DequantizeInterMB(int16_t* mb, int q, const QuantMatrices& m, const QuantizedBlock in[6]);

// MPEG-1 range raise: the smallest quantiser from q (at most 31) at which no level of the
// macroblock exceeds 255 in magnitude (intra: AC positions; non-intra: all positions).
int checkQntRange(const int16_t* mb, int q, bool intra, const QuantMatrices& m);

// Per-block level kernels of the MPEG-2 quantisers: levels in natural order for all 64
// positions (the intra form applies its AC rule to position 0 as well), then the block is
// cleared. They return which levels are nonzero (bit n for natural position n), so that the
// scan visits only those.
struct QuantKernels {
    uint64_t (*mpeg2IntraLevels)(int16_t* block, int16_t* levels, const float* reciprocal);
    uint64_t (*mpeg2InterLevels)(int16_t* block, int16_t* levels, const float* reciprocal);
};
const QuantKernels& quantKernels();
// The table with `isa` as the highest level; null when the level is not available here.
const QuantKernels* quantKernelsFor(KernelIsa isa);

}  // namespace quenmark
