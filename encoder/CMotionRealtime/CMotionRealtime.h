#pragma once
// The motion estimation stage: between the GOP stage and the video coder. For every picture
// in coding order it keeps copies of the last two anchors as references, fills the vector
// fields of P and B pictures with one of four searches, lets the activity measure fill the
// macroblock information picture, and passes the block on. Dummy pictures pass untouched.

#include <cstdint>

#include "CModule/CModule.h"
#include "dataFormat/MotionVectorField.h"
#include "dataFormat/VideoFrameBuffer.h"
#include "dataFormat/YuvPicture.h"

namespace quenmark {

class CMotionRealtime : public CModule {
  public:
    // Search methods.
    enum : uint32_t { SEARCH_ZERO = 0, SEARCH_FULL = 1, SEARCH_STAR = 2, SEARCH_STEP = 3 };

    ~CMotionRealtime() override;

    // Picture size (luma), MPEG standard (1 or 2), search method (0..3) and its parameter.
    // Returns 1, or 0 after a message when the stage runs or a value is refused.
    [[nodiscard]] uint32_t SetConfiguration(uint32_t width, uint32_t height, uint32_t mpegStandard,
                                            uint32_t searchMethod, uint32_t searchParameter);

    // One vector and error per 16x16 macroblock of current against reference, by the configured
    // method. The predictor field feeds the star search; pFlag adds its three predictors.
    void FullSearch8x8(const YuvPicture* current, const YuvPicture* reference,
                       const MotionVectorField* predictor, MotionVectorField* output, bool pFlag);
    // Per macroblock: vector (0, 0) and the error of the current block against the average of
    // the co-located forward and backward blocks, into both fields.
    void JointSearch8x8(const YuvPicture* current, const YuvPicture* forward, const YuvPicture* backward,
                        MotionVectorField* fieldC, MotionVectorField* fieldD);
    // Per 8x8 area: vector (0, 0) and the sub-sampled error of the co-located areas.
    void FullSearch4x4(const YuvPicture* current, const YuvPicture* reference, MotionVectorField* output);

    const MotionVectorField* PPredictorField() const { return pPredictorField; }
    // Reference A: the previous anchor; reference B: the newest one. Null outside a run.
    const YuvPicture* ReferenceA() const { return referenceA.picture; }
    const YuvPicture* ReferenceB() const { return referenceB.picture; }

  protected:
    CMotionRealtime(uint32_t macroblockSize);

    void MainLoop() override;
    virtual void ProcessIPicture() = 0;
    virtual void ProcessPPicture() = 0;
    virtual void ProcessBPicture() = 0;

    // The block being handled, its picture and its parts.
    VideoFrameBuffer* currentBlock = nullptr;
    YuvPicture* currentPicture = nullptr;
    YuvPicture* infoPicture = nullptr;
    MotionVectorField* fieldA = nullptr;
    MotionVectorField* fieldB = nullptr;
    MotionVectorField* fieldC = nullptr;
    MotionVectorField* fieldD = nullptr;

    MotionVectorField* pPredictorField = nullptr;     // forward vectors of the last P picture
    MotionVectorField* zeroPredictorField = nullptr;  // stays cleared
    uint32_t predictorFieldSize = 0;

    uint32_t pictureWidth = 0;
    uint32_t pictureHeight = 0;
    uint32_t mpegStandard = 2;
    uint32_t searchMethod = SEARCH_ZERO;
    uint32_t searchParameter = 0;

  private:
    // A reference buffer of the size of a picture plus 16 bytes; the copy inside it starts at
    // the same address mod 16 as its source, so that its planes keep their alignment.
    struct ReferenceBuffer {
        uint8_t* memory = nullptr;
        YuvPicture* picture = nullptr;
    };
    ReferenceBuffer referenceA;
    ReferenceBuffer referenceB;

    [[nodiscard]] bool AllocateReferences(const YuvPicture* first);
    void FreeReferences();
    void CopyIntoReference(ReferenceBuffer& buffer, const YuvPicture* picture);
    void ApplyReferenceRule(const YuvPicture* anchor);
    // Checks the parts of a non-dummy block against the configuration before anything reads them.
    bool BlockMatchesConfiguration(const VideoFrameBuffer* block, uint32_t length);
    void FreePredictorFields();

    const uint32_t macroblockSize_;
    uint32_t referenceSize_ = 0;
};

// Searches 16x16 macroblocks by the configured method; B pictures get the joint error too.
class CMotionRealtime8x8 : public CMotionRealtime {
  public:
    CMotionRealtime8x8() : CMotionRealtime(16) {}

  protected:
    void ProcessIPicture() override;
    void ProcessPPicture() override;
    void ProcessBPicture() override;

  private:
    void Activity(const MotionVectorField* forward, const MotionVectorField* backward,
                  const MotionVectorField* bidirectional);
};

// The reduced 4x4 coding: 8x8 areas, zero vectors with the error of the co-located area.
class CMotionRealtime4x4 : public CMotionRealtime {
  public:
    CMotionRealtime4x4() : CMotionRealtime(8) {}

  protected:
    void ProcessIPicture() override;
    void ProcessPPicture() override;
    void ProcessBPicture() override;

  private:
    void Activity(const MotionVectorField* forward, const MotionVectorField* backward);
};

}  // namespace quenmark
