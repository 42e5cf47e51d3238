#pragma once
// What a video coder keeps between pictures, and the set-up steps the 8x8 coder and the reduced 4x4
// coder share. Each coder owns one CoderState; only the stream geometry and the picture coding
// differ between them.

#include <cstdint>

#include "videoEncoder/pictureCoding.h"

namespace quenmark {

struct CoderState {
    bool built = false;
    uint32_t width = 0;  // the pictures the coder is given
    uint32_t height = 0;
    SequenceState sequence;
    SequenceExtension sequenceExtension;
    GopState gop;
    PictureHeaderState header;
    PictureCodingExtension extension;
    RateControl rc;
    QuantMatrices matrices;
    PictureFields fields;
    YuvPicture* decoded[3] = {nullptr, nullptr, nullptr};
    int lastAnchor = -1;  // decoded[] index of the latest anchor
    const YuvPicture* forwardReference = nullptr;
    const YuvPicture* backwardReference = nullptr;
    CodingContext ctx;
};

// Frees every buffer and returns the state to unbuilt; safe to call twice.
void releaseCoderState(CoderState& c);

// A vector field the coder may read for `macroblocks` macroblocks (null: no field).
bool vectorFieldFits(const MotionVectorField* f, uint32_t macroblocks);

// Where the sequence is set up: the stream's size and standard, and whether an MPEG-1 stream gets
// its constrained-parameters test.
struct SequenceSetup {
    uint32_t mpegStandard;
    uint32_t streamWidth, streamHeight;
    uint32_t macroblocks;
    bool mpeg1Constraints;
};

// Sequence, GOP, picture and extension state, profile and level, the quantiser matrices, the rate
// control and its prediction array of `lookAhead` entries. Errors are logged under `function`.
[[nodiscard]] int initSequenceAndRateControl(CoderState& c, const VideoEncoderSettings& settings,
                                             const SequenceSetup& setup, uint32_t lookAhead,
                                             const char* function);

// The reconstructed pictures (width x height, grey), the working fields through `initFields`, the
// dummy pictures for an mbWidth x mbHeight stream grid, the context's pointers and the
// reconstruction dump (none when null or empty); marks the coder built. A failure releases the state.
[[nodiscard]] int initPicturesAndDummies(CoderState& c, const char* reconstructionDump, uint32_t mpegStandard,
                                         uint32_t mbWidth, uint32_t mbHeight,
                                         bool (*initFields)(PictureFields&, uint32_t, uint32_t),
                                         const char* function);

}  // namespace quenmark
