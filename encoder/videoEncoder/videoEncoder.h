#pragma once
// The normal (8x8) video coder: a plain-function engine with its state at module level, one coder
// per process. The stage points the coder's bit writer at each output block, codes one picture
// per call in coding order and flushes the writer afterwards.

#include <cstdint>

#include "dataFormat/MotionVectorField.h"
#include "dataFormat/YuvPicture.h"
#include "videoEncoder/VideoEncoderSettings.h"
#include "videostream/BitWriter.h"

namespace quenmark {

// Results of the coder.
enum EncoderErrorCode : int {
    ENCODER_OK = 0,
    ENCODER_OUT_OF_MEMORY = -1,
    ENCODER_BEYOND_MAIN_PROFILE = -4,
    ENCODER_BUFFER_OVERFLOW = -7,
    ENCODER_HEADER_RANGE = -10,
    ENCODER_BAD_INPUT = -11,  // a picture that does not fit the coder (size, planes, vector fields)
    ENCODER_STUFFING_ERROR = 254,
};

// Builds the coder for a luma size (multiples of 16) from the stage's settings (it reads the
// standard, rates, picture rate and aspect, the VBV values and the look-ahead). Raw I420 frames of
// every reconstructed I and P picture are appended to reconstructionDump when it names a file
// (coding order), for checking a decoder's drift against the encoder. Safe to call again: the
// previous coder is released first.
[[nodiscard]] int init_MPEG_encoder(uint32_t width, uint32_t height, const VideoEncoderSettings& settings,
                                    const char* reconstructionDump = nullptr);

// Codes one picture in coding order into the coder's bit writer. The vector fields are those of
// the frame buffer (null when absent); infoPlanes[0..count-1] are the macroblock information
// pictures of the look-ahead window, infoPlanes[0] the current picture's (null for a dummy or an
// empty slot). fixedQuantiser as in VideoEncoderSettings.
[[nodiscard]] int encode_MPEG_frame(const YuvPicture* picture, const MotionVectorField* forward,
                                    const MotionVectorField* backward,
                                    const MotionVectorField* bidirectionalForward,
                                    const MotionVectorField* bidirectionalBackward,
                                    YuvPicture* const* infoPlanes, uint32_t count, uint32_t fixedQuantiser);

// Releases every coder buffer and the dummy data; safe to call twice.
void exit_MPEG_encoder();

// The bit writer the coder writes into.
BitWriterState& videoBitWriter();

// Worst-case bytes of one coded picture (headers included) for a luma size; the output block of a
// fixed-quantiser run is at least this large.
uint32_t worstCasePictureBytes(uint32_t width, uint32_t height);

}  // namespace quenmark
