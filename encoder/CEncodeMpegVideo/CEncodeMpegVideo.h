#pragma once
// The video coding stage: takes pictures in coding order, keeps a short look-ahead window for
// the rate control, codes one picture per call of its coder and hands one block of stream bytes
// per picture on; at the end of the input it appends the sequence end code. The coder itself
// is supplied by a subclass; without one, the first picture ends the run with an error.

#include <cstdint>

#include "CModule/CModule.h"
#include "systemCalls/logfile.h"
#include "videoEncoder/videoEncoder.h"

namespace quenmark {

class CEncodeMpegVideo : public CModule {
  public:
    CEncodeMpegVideo();

    // 1 stored, 0 refused (with its message, nothing stored). Stored as the coder reads them:
    // drop_frame_flag only with frameRateCode 4, the MPEG-1 options 0 for MPEG-2, intra DC precision
    // 8 for MPEG-1, a start value of 0 as the low water mark, a look-ahead of 0 as 1.
    [[nodiscard]] uint32_t SetConfiguration(const VideoEncoderSettings& settings);

    const VideoEncoderSettings& Config() const { return config; }
    // Bytes of the output block of one picture; in fixed-quantiser mode at least the worst case
    // of a picture of the given size (no rate control bounds it there).
    uint32_t OutputBlockSize() const;
    uint32_t OutputBlockSize(uint32_t width, uint32_t height) const;

  protected:
    void MainLoop() override;

    // The coder. Each returns nonzero on success; a failing one sets error -11 and state 8.
    virtual uint32_t InitEncoder(uint32_t width, uint32_t height);
    // Codes one picture into output (capacity bytes), setting *written to the bytes produced.
    virtual uint32_t EncodeFrame(uint8_t* frameBuffer, uint8_t* picture, uint8_t* const* infoPlanes,
                                 uint32_t count, uint8_t* output, uint32_t capacity, uint32_t* written);
    virtual void ExitEncoder() {}

    // Debug aid: the file named by the environment that receives the reconstructed anchors.
    static const char* ReconstructionDump();
    // Runs `code`, which returns the coder's result, into output through the video bit writer. A coder
    // error or an output block too small fails the stage, logged under `function`.
    template <typename Code>
    uint32_t CodeIntoBlock(Code code, const char* function, uint8_t* output, uint32_t capacity,
                           uint32_t* written) {
        *written = 0;
        BitWriterState& writer = videoBitWriter();
        writer.init(output, capacity);
        const int r = code();
        const size_t bytes = writer.flush();
        if (r != ENCODER_OK || writer.overflowed()) {
            if (writer.overflowed())
                printError(function, "the picture does not fit its output block of %u bytes", capacity);
            Fail(ERROR_PROCESSING);
            return 0;
        }
        *written = static_cast<uint32_t>(bytes);
        return 1;
    }

    VideoEncoderSettings config{};

  private:
    void CountPicture(uint32_t pictureFlags);
};

// The stage with the normal (8x8) coder.
class CEncodeMpegVideo8x8 : public CEncodeMpegVideo {
  protected:
    uint32_t InitEncoder(uint32_t width, uint32_t height) override;
    uint32_t EncodeFrame(uint8_t* frameBuffer, uint8_t* picture, uint8_t* const* infoPlanes, uint32_t count,
                         uint8_t* output, uint32_t capacity, uint32_t* written) override;
    void ExitEncoder() override;
};

}  // namespace quenmark
