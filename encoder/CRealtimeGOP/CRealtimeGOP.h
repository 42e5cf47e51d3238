#pragma once
// The GOP stage: decides from the host's frame numbers alone which frame becomes an I, P or
// B picture and where GOPs and sequence headers begin, and reorders display order into
// coding order (each anchor, then the frames before it). A number the host skipped goes on
// as a DummyPicture that repeats an anchor, so that the stream keeps one picture per frame.

#include <cstdint>

#include "CModule/CModule.h"
#include "dataFormat/VideoFrameBuffer.h"

namespace quenmark {

class CRealtimeGOP : public CModule {
  public:
    CRealtimeGOP();
    ~CRealtimeGOP() override;

    // Anchor distance (1..15), I distance (1..60, a multiple of GOP_M), frames per GOP (1..60,
    // a multiple of GOP_N) and GOPs between sequence headers (0 = only the first picture).
    [[nodiscard]] uint32_t SetConfiguration(uint32_t gopM, uint32_t gopN, uint32_t gopSize,
                                            uint32_t sequenceHeaderPeriod);

  protected:
    void MainLoop() override;
    // Sends the frames between two anchors: the stored B frames and a dummy for every number
    // the host skipped. 1 on success.
    [[nodiscard]] uint32_t TransmitStoredFrames(uint32_t lastAnchorNumber, uint32_t currentAnchor,
                                                uint32_t anchorReference, uint32_t closed);
    // At the end of the input: codes the held B frames, the last of them as a P. 1 on success.
    [[nodiscard]] uint32_t TransmitHeldFrames();
    [[nodiscard]] uint32_t TransmitDummyFrame(uint32_t flags, uint32_t frameNumber,
                                              uint32_t temporalReference, uint32_t forwardDistance,
                                              uint32_t backwardDistance);

  private:
    void ProcessFrame(VideoFrameBuffer* block, uint32_t length);
    void FreeStoredFrames();

    uint32_t GOP_M = 3;
    uint32_t GOP_N = 15;
    uint32_t GOP_SIZE = 15;
    uint32_t sequenceHeaderPeriod = 0;

    // Run state; frame numbers are compared through signed differences.
    VideoFrameBuffer** storedB = nullptr;  // GOP_M slots
    uint32_t storedCount = 0;
    uint32_t lastAnchor = 0;
    uint32_t lastI = 0;
    uint32_t gopStart = 0;
    uint32_t gopBaseReference = 0;
    uint32_t lastSequenceHeader = 0;
    uint32_t lastStoredB = 0;
    int64_t sequenceThreshold = 0;
    bool firstFrame = true;
};

}  // namespace quenmark
