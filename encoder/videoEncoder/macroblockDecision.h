#pragma once
// Mode decision and prediction of every macroblock of a picture before the transform: measures
// the candidates the motion stage found against the reconstructed references, chooses intra,
// forward, backward or bidirectional coding, writes the prediction into the picture being
// reconstructed and the residual (or the intra samples) into the coefficient picture.
//
// The MPEG-1 and MPEG-2 coders differ only in the records they fill.

#include <cstdint>

#include "dataFormat/MotionVectorField.h"
#include "dataFormat/YuvPicture.h"
#include "videoEncoder/macroblockKind.h"

namespace quenmark {

// Two vectors of (select flag, horizontal, vertical), half-pel units. The select flags are 0;
// MPEG-2 repeats the first vector in the second, MPEG-1 fills only the first. A direction not
// taken holds zero vectors.
struct VectorRecord {
    int32_t select0, horizontal0, vertical0;
    int32_t select1, horizontal1, vertical1;
};
static_assert(sizeof(VectorRecord) == 24);

// MPEG-2 motion information of a macroblock.
struct Mpeg2MotionInfo {
    uint8_t frameMotionType;  // 2: frame prediction
    uint8_t dctType;          // 0: frame DCT
    uint8_t vectorCount;      // 1 predicted, 0 intra
};
static_assert(sizeof(Mpeg2MotionInfo) == 3);

inline constexpr uint32_t kCoefficientsPerMacroblock = 6 * 64;
// A best error at or below this is never coded intra.
inline constexpr uint32_t kIntraErrorThreshold = 16384;

// What the decision reads and writes for one picture. All pictures are 8-bit 4:2:0 of the same
// size (multiples of 16); the per-macroblock arrays have one entry per macroblock in raster order.
struct MacroblockPictures {
    const YuvPicture* source = nullptr;
    const YuvPicture* forwardReference = nullptr;   // reconstructed; null when not used
    const YuvPicture* backwardReference = nullptr;  // reconstructed; null when not used
    YuvPicture* reconstruction = nullptr;           // receives the prediction (0 for intra)
    int16_t* coefficients = nullptr;                // kCoefficientsPerMacroblock per macroblock
    uint8_t* kinds = nullptr;                       // MacroblockKind
    // Row 0 of the information plane: the intra class on entry; for predicted macroblocks the
    // inter class of the chosen residual on return.
    uint8_t* classes = nullptr;
    VectorRecord* forwardRecords = nullptr;
    VectorRecord* backwardRecords = nullptr;
    Mpeg2MotionInfo* motionInfo = nullptr;  // MPEG-2 coders only
};

// One prediction direction: P pictures (forward: field A, the forward reference, kind 0x10) and
// B pictures of a closed GOP (backward: field B, the backward reference, kind 0x08). Returns
// false, with the reason logged, when the inputs do not fit together.
bool mcUnidirMpeg1(const MacroblockPictures& pictures, const MotionVectorField* field,
                   MacroblockKind direction);
bool mcUnidirMpeg2pro(const MacroblockPictures& pictures, const MotionVectorField* field,
                      MacroblockKind direction);

// B pictures with both references: the bidirectional candidate (fields C and D) first, then the
// forward (A) and the backward (B) one, each taken only when strictly better.
bool mcBidirMpeg1(const MacroblockPictures& pictures, const MotionVectorField* forward,
                  const MotionVectorField* backward, const MotionVectorField* bidirectionalForward,
                  const MotionVectorField* bidirectionalBackward);
bool mcBidirMpeg2pro(const MacroblockPictures& pictures, const MotionVectorField* forward,
                     const MotionVectorField* backward, const MotionVectorField* bidirectionalForward,
                     const MotionVectorField* bidirectionalBackward);

}  // namespace quenmark
