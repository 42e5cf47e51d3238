#pragma once
// The reduced 4x4 coder: a w x h picture is coded as an MPEG-2 stream of 2w x 2h. Each 8x8 area
// of the input is one 16x16 macroblock of the stream; each 4x4 input block is transformed with
// the 4x4 transform and its coefficients are quantised into the low-frequency 4x4 corner of the
// matching 8x8 stream block, so any decoder shows the picture at double size. The coder's own
// reconstruction stays at w x h (4x4 inverse), which the decoders' full-size 8x8 inverse follows
// closely but not exactly.
//
// Like the 8x8 coder it is a plain-function engine with its own module-level state, one coder
// per process; it writes into the same bit writer (videoBitWriter()) and shares the dummy
// picture data and encodeDummyPicture with it.

#include <cstdint>

#include "dataFormat/MotionVectorField.h"
#include "dataFormat/YuvPicture.h"
#include "videoEncoder/videoEncoder.h"
#include "videostream/BitWriter.h"
#include "videostream/streamHeaders.h"

namespace quenmark {

// Builds the coder for an input of width x height (multiples of 8); the stream carries twice
// that. The settings' fixedQuantiser is not used: this coder always runs its rate control. The
// reconstruction dump holds the anchors at input size (as init_MPEG_encoder). Safe to call again:
// the previous coder is released first.
[[nodiscard]] int init_MPEG_encoder4x4(uint32_t width, uint32_t height, const VideoEncoderSettings& settings,
                                       const char* reconstructionDump = nullptr);

// Codes one input picture in coding order (as encode_MPEG_frame, without a fixed quantiser).
// B pictures use the forward and backward fields; the bidirectional candidate is built from them.
[[nodiscard]] int encode_MPEG_frame4x4(const YuvPicture* picture, const MotionVectorField* forward,
                                       const MotionVectorField* backward, YuvPicture* const* infoPlanes,
                                       uint32_t count);

// Releases every buffer of the 4x4 coder; safe to call twice.
void exit_MPEG_encoder4x4();

// The sequence header and extension from the 4x4 coder's sequence state (2w x 2h).
uint32_t putSeqHeader4x4(BitWriterState& writer, double* modelledOccupancy);

// Worst-case bytes of one picture of this coder for an input size: 16 levels per block at most.
uint32_t worstCasePictureBytes4x4(uint32_t width, uint32_t height);

}  // namespace quenmark
