/*
 * Connects the stage to the 4x4 coder: one call opens the coder with the stage's settings, one
 * codes a picture through the shared video bit writer, and one closes it. A coder error comes back
 * as 0, with the stage already failed.
 */
#include "CEncodeMpegVideo/CEncodeMpegVideo4x4.h"

#include "dataFormat/VideoFrameBuffer.h"
#include "videoEncoder4x4/videoEncoder4x4.h"

namespace quenmark {

// The reconstruction dump holds the anchors at input size; the 4x4 coder has no fixed quantiser.
uint32_t CEncodeMpegVideo4x4::InitEncoder(uint32_t width, uint32_t height) {
    if (init_MPEG_encoder4x4(width, height, config, ReconstructionDump()) != ENCODER_OK) {
        Fail(ERROR_PROCESSING);
        return 0;
    }
    return 1;
}

uint32_t CEncodeMpegVideo4x4::EncodeFrame(uint8_t* frameBuffer, uint8_t* picture, uint8_t* const* infoPlanes,
                                          uint32_t count, uint8_t* output, uint32_t capacity,
                                          uint32_t* written) {
    // The byte pointers are views of typed blocks: the frame block supplies both vector sets, and
    // each info plane is read as a YuvPicture.
    auto* frame = reinterpret_cast<VideoFrameBuffer*>(frameBuffer);
    return CodeIntoBlock(
        [&] {
            return encode_MPEG_frame4x4(reinterpret_cast<const YuvPicture*>(picture),
                                        frame->vectors(VECTORS_FORWARD), frame->vectors(VECTORS_BACKWARD),
                                        reinterpret_cast<YuvPicture* const*>(infoPlanes), count);
        },
        "encode_MPEG_frame4x4", output, capacity, written);
}

void CEncodeMpegVideo4x4::ExitEncoder() {
    exit_MPEG_encoder4x4();
}

}  // namespace quenmark
