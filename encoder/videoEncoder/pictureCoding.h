#pragma once
// Picture coding of the normal coder: the prediction, transform, rate control and macroblock
// loop of a real picture, the dummy B pictures and the reconstruction of anchors.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "bitAlloc/rateControl.h"
#include "dataFormat/MotionVectorField.h"
#include "dataFormat/YuvPicture.h"
#include "quantize/quantize.h"
#include "videoEncoder/macroblockDecision.h"
#include "videoEncoder/videoEncoder.h"
#include "videostream/BitWriter.h"
#include "videostream/streamHeaders.h"

namespace quenmark {

// Working fields of one picture, one entry per macroblock in raster order.
struct PictureFields {
    uint32_t mbWidth = 0;
    uint32_t mbHeight = 0;
    uint32_t macroblocks = 0;
    int16_t* coefficients = nullptr;  // kCoefficientsPerMacroblock per macroblock
    uint8_t* kinds = nullptr;         // decided kind on entry, coded macroblock_type after
    uint8_t* quantisers = nullptr;    // quantiser_scale_code used
    uint32_t* bits = nullptr;         // allocated bits before coding, used bits after
    VectorRecord* forwardRecords = nullptr;
    VectorRecord* backwardRecords = nullptr;
    Mpeg2MotionInfo* motionInfo = nullptr;
    uint8_t* classes = nullptr;  // stand-in class row for a picture without information plane
};

// Frees what was made; returns false (logged under "initEncodePicture") when a field cannot be had.
[[nodiscard]] bool initEncodePicture(PictureFields& fields, uint32_t width, uint32_t height);
// The same for any macroblock grid and coefficient count per macroblock, logged under `function`.
[[nodiscard]] bool allocatePictureFields(PictureFields& fields, uint32_t mbWidth, uint32_t mbHeight,
                                         uint32_t coefficientsPerMacroblock, const char* function);
void freeEncodePicture(PictureFields& fields);

// The prebuilt slice data of a whole dummy B picture.
struct DummyData {
    uint8_t* bytes = nullptr;
    size_t length = 0;
};

// What a picture is coded with.
struct CodingContext {
    uint32_t mpegStandard = 2;
    BitWriterState* writer = nullptr;
    SequenceState* sequence = nullptr;
    GopState* gop = nullptr;
    PictureHeaderState* header = nullptr;
    PictureCodingExtension* extension = nullptr;  // MPEG-2
    RateControl* rc = nullptr;
    VbvPredictionEntry* prediction = nullptr;  // lookAhead entries
    uint32_t predictionCapacity = 0;
    PictureFields* fields = nullptr;
    const QuantMatrices* matrices = nullptr;
    DummyData dummyForward;
    DummyData dummyBackward;
    std::FILE* reconstructionDump = nullptr;
};

struct PictureInput {
    const YuvPicture* picture = nullptr;
    YuvPicture* reconstruction = nullptr;
    const YuvPicture* forwardReference = nullptr;
    const YuvPicture* backwardReference = nullptr;
    YuvPicture* const* infoPlanes = nullptr;
    uint32_t count = 0;
    const MotionVectorField* fields[4] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t fixedQuantiser = 0;
    // The transform pair of the whole picture (0 full, 1 reduced): its forward transform, quantisers
    // and inverse must agree, so the coder takes the library-wide value once per picture.
    int fdctMode = 0;
};

[[nodiscard]] int encodePicture(CodingContext& ctx, const PictureInput& in);
[[nodiscard]] int put_I_picture(CodingContext& ctx, const PictureInput& in, const uint8_t* classRow);
[[nodiscard]] int put_P_picture(CodingContext& ctx, const PictureInput& in, const uint8_t* classRow);
[[nodiscard]] int put_B_picture(CodingContext& ctx, const PictureInput& in, const uint8_t* classRow);
[[nodiscard]] int prepare_I_pictureHeader(CodingContext& ctx, const YuvPicture& picture, bool fixed);
[[nodiscard]] int prepare_P_pictureHeader(CodingContext& ctx, const YuvPicture& picture, bool fixed);
[[nodiscard]] int prepare_B_pictureHeader(CodingContext& ctx, const YuvPicture& picture, bool fixed);

[[nodiscard]] int encodeDummyPicture(CodingContext& ctx, uint32_t temporalReference, uint32_t pictureFlags,
                                     bool fixed);
[[nodiscard]] int insert_dummyB_data(CodingContext& ctx, uint32_t temporalReference, uint32_t pictureFlags,
                                     bool fixed);
// Both build into their own block; false when out of memory.
[[nodiscard]] bool createDummyBForward_data(uint32_t mpegStandard, uint32_t mbWidth, uint32_t mbHeight,
                                            DummyData& out);
[[nodiscard]] bool createDummyBBackward_data(uint32_t mpegStandard, uint32_t mbWidth, uint32_t mbHeight,
                                             DummyData& out);

void copyCodingPicture_byte2short(const YuvPicture& picture, int16_t* coefficients);
void copyCodingPicture_short2byte(const int16_t* coefficients, YuvPicture& picture);
void addCodingPicture_short2byte(const int16_t* coefficients, YuvPicture& picture);

}  // namespace quenmark
