#include "CEncodeMpegVideo/CEncodeMpegVideo4x4.h"

#include <cstdlib>

#include "dataFormat/VideoFrameBuffer.h"
#include "systemCalls/logfile.h"
#include "videoEncoder/videoEncoder.h"
#include "videoEncoder4x4/videoEncoder4x4.h"

uint32_t CEncodeMpegVideo4x4::InitEncoder(uint32_t width, uint32_t height) {
    VideoCoderConfig c;
    c.mpegStandard = config.mpegStandard;
    c.bitRate = config.bitRate;
    c.aspectRatioCode = config.aspectRatioCode;
    c.frameRateCode = config.frameRateCode;
    c.vbvBufferSize = config.vbvBufferSize;
    c.vbvLowWaterMark = config.vbvLowWaterMark;
    c.vbvHighWaterMark = config.vbvHighWaterMark;
    c.vbvStartValue = config.vbvStartValue;
    c.lookAheadPictures = config.lookAheadPictures;
    // Debug aid: the reconstructed anchors (input size) as raw I420 frames in coding order.
    c.reconstructionDump = std::getenv("QUENMARK_RECONSTRUCTION_DUMP");
    if (init_MPEG_encoder4x4(width, height, c) != ENCODER_OK) {
        Fail(ERROR_PROCESSING);
        return 0;
    }
    return 1;
}

uint32_t CEncodeMpegVideo4x4::EncodeFrame(uint8_t* frameBuffer, uint8_t* picture, uint8_t* const* infoPlanes,
                                          uint32_t count, uint8_t* output, uint32_t capacity,
                                          uint32_t* written) {
    *written = 0;
    auto* frame = reinterpret_cast<VideoFrameBuffer*>(frameBuffer);
    BitWriterState& writer = videoBitWriter();
    writer.init(output, capacity);
    const int r = encode_MPEG_frame4x4(reinterpret_cast<const YuvPicture*>(picture),
                                       frame->vectors(VECTORS_FORWARD), frame->vectors(VECTORS_BACKWARD),
                                       reinterpret_cast<YuvPicture* const*>(infoPlanes), count);
    const size_t bytes = writer.flush();
    if (r != ENCODER_OK || writer.overflowed()) {
        if (writer.overflowed())
            printError("encode_MPEG_frame4x4", "the picture does not fit its output block of %u bytes",
                       capacity);
        Fail(ERROR_PROCESSING);
        return 0;
    }
    *written = static_cast<uint32_t>(bytes);
    return 1;
}

void CEncodeMpegVideo4x4::ExitEncoder() {
    exit_MPEG_encoder4x4();
}
