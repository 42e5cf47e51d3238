#pragma once
// The macroblock layer: slice headers, macroblock addresses, types, quantisers, motion
// vectors, coded block patterns and blocks of (run, level) pairs, for MPEG-1 and MPEG-2 frame
// pictures with frame prediction and frame DCT, and the rules that let a macroblock be skipped.

#include <cstdint>

#include "quantize/quantize.h"
#include "videostream/BitWriter.h"
#include "videostream/vlcTables.h"

namespace quenmark {

// Blocks come as the quantisers hand them over (QuantizedBlock): the DC differential (intra
// blocks) and the nonzero levels in scan order, each with the count of zero levels before it.

// The state that the macroblock layer carries from one macroblock to the next.
struct MacroblockLayerState {
    int mpegStandard = 2;                // 1 MPEG-1, 2 MPEG-2
    int pictureCodingType = 1;           // 1 I, 2 P, 3 B
    int macroblockWidth = 0;             // macroblocks per row
    int intraVlcFormat = 0;              // MPEG-2: 1 codes intra AC with table B.15
    int fCode[2][2] = {{1, 1}, {1, 1}};  // [forward, backward][horizontal, vertical]
    int fullPel[2] = {0, 0};             // MPEG-1 full_pel_forward/backward_vector
    int previousAddress = -1;
    unsigned previousType = 0;
    int pmv[2][2] = {{0, 0}, {0, 0}};  // motion vector predictors, half-pel
};

// Sets the picture-level values and clears the carried state.
void beginPictureLayer(MacroblockLayerState& state, int mpegStandard, int pictureCodingType,
                       int macroblockWidth);

// Slice header: slice_start_code 0x00000100 + sliceVerticalPosition (1..175), the 5-bit
// quantiser_scale_code and extra_bit_slice 0. Resets the address, type and vector predictors.
// Returns false (nothing written) for a position or quantiser outside the syntax.
bool putSliceHeader(BitWriterState& writer, MacroblockLayerState& state, int sliceVerticalPosition,
                    int quantiserScaleCode);

// What one macroblock carries.
struct MacroblockData {
    unsigned type = 0;                       // MacroblockTypeFlags
    int quantiserScaleCode = 1;              // written when type has MB_QUANT
    int vector[2][2] = {{0, 0}, {0, 0}};     // [forward, backward][horizontal, vertical], half-pel
    unsigned codedBlockPattern = 0;          // bit 5 block 0 .. bit 0 block 5 (non-intra)
    const QuantizedBlock* blocks = nullptr;  // six blocks
};

// Writes one macroblock at address (raster index in the picture). The type is made codable
// first: the quantiser flag is kept only for intra macroblocks and those with coded blocks,
// the pattern only for blocks that hold pairs, and a P macroblock left with nothing becomes a
// forward-predicted one with a zero vector. Returns the type written, or -1 (nothing written)
// when the type cannot be coded in this picture, the address does not follow the previous, the
// quantiser is outside 1..31 or a vector lies outside the range of its f_code.
int putMacroblock(BitWriterState& writer, MacroblockLayerState& state, int address, const MacroblockData& mb);

// Skip tests, for a macroblock that is neither the first nor the last of its slice. The P test
// removes MB_FORWARD from *type when the vector is zero, the previous macroblock was not intra
// and the motion is frame prediction (MPEG-2); the macroblock is then skipped when it has no
// coded blocks, and the vector predictors are reset. The B test skips a macroblock without coded
// blocks that has the directions of the previous one and vectors equal to their predictors.
bool skipTestP(MacroblockLayerState& state, unsigned* type, const int forwardVector[2], bool frameMotion);
bool skipTestB(const MacroblockLayerState& state, unsigned type, const int vector[2][2], bool frameMotion);

// One component of a motion vector difference (in the units coded: half-pel, or full-pel for
// MPEG-1 full_pel vectors) with the given f_code (1..9).
void codeMpegVector(BitWriterState& writer, int difference, int fCode);

// Block coders. Intra: all six blocks, DC differential first. Non-intra: the blocks whose bit of
// codedBlockPattern is set. Levels beyond the standard's range are clamped to it.
void codeMpeg2intraBlocks(BitWriterState& writer, const QuantizedBlock blocks[6], int intraVlcFormat);
void codeMpeg1intraBlocks(BitWriterState& writer, const QuantizedBlock blocks[6]);
void codeMpeg2interBlocks(BitWriterState& writer, const QuantizedBlock blocks[6], unsigned codedBlockPattern);
void codeMpeg1interBlocks(BitWriterState& writer, const QuantizedBlock blocks[6], unsigned codedBlockPattern);

}  // namespace quenmark
