#pragma once
// The video input stage: takes one frame at a time from the host, converts it into a new
// VideoFrameBuffer and hands that on. The host is held in its push until its frame has been
// converted, and never longer, so that it may reuse its buffer on return.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "CModule/CModule.h"
#include "dataFormat/VideoFrameBuffer.h"

namespace quenmark {

class CInputVideo : public CModule {
  public:
    CInputVideo();
    ~CInputVideo() override;

    // Width and coded height (twice the pushed height with doubleLine), the pushed frames'
    // FOURCC (0 = RGB) and the macroblock size (16, or 8 for the reduced 4x4 coding).
    [[nodiscard]] uint32_t SetConfiguration(uint32_t width, uint32_t height, uint32_t fourcc,
                                            uint32_t macroblockSize);

    // Called on the host's thread: hands one frame over and returns once it is converted.
    // A null frame ends the stream; with a zero length too, the call does not wait. Returns
    // 0 when the stage does not take the frame (not running, stopped).
    uint32_t PushInputData(void* frame, uint32_t length, uint32_t frameNumber);

    // 1: each pushed YUY2 or UYVY frame is one field of H/2 lines.
    uint32_t doubleLine = 0;

    // Frames refused for a length that does not fit the configuration, in this run.
    uint32_t RefusedFrames() const { return refusedFrames_.load(); }

  protected:
    void MainLoop() override;
    uint32_t CreateOutputBuffer();

  private:
    enum class Offer { Idle, Offered, Converting, Closed };

    // Takes the frame that the host offered, if any; false when there is none (withdrawn).
    bool TakeOffer();
    // The stage is done with the host's frame: the host may return.
    void FinishOffer();
    void ReleaseHost();
    void ConvertFrame(const struct FrameLayout& layout);

    // Hand-over fields: written by the host before it signals input 0, read by the stage.
    const uint8_t* framePointer = nullptr;
    uint32_t frameLength = 0;
    uint32_t frameNumber = 0;

    uint32_t pictureWidth = 0;
    uint32_t pictureHeight = 0;
    uint32_t inputFourcc = 0;
    uint32_t macroblockSize = 0;
    uint32_t macroblockColumns = 0;
    uint32_t macroblockRows = 0;
    VideoFrameBuffer* outputBuffer = nullptr;
    YuvPicture* outputPicture = nullptr;

    uint32_t nextFlags_ = 0;
    std::atomic<uint32_t> refusedFrames_{0};

    // Guards the hand-over fields' ownership, so that a host woken by a stop never returns
    // while the stage still reads its frame.
    std::mutex offerMutex_;
    std::condition_variable offerChanged_;
    Offer offer_ = Offer::Closed;
};

}  // namespace quenmark
