/*
 * Builds and tears down what a coder keeps between pictures. Set-up takes two steps:
 * initSequenceAndRateControl fills the headers, quantiser tables and rate control, then
 * initPicturesAndDummies allocates pictures and working fields and connects the coding context.
 * The second step reads c.width and c.height, which the caller must have set, as neither step
 * does. The context ends up holding pointers into its own CoderState, so a built state must stay
 * at its address.
 */
#include "videoEncoder/coderState.h"

#include <cstdlib>
#include <cstring>

#include "systemCalls/logfile.h"
#include "videostream/pictureRate.h"

namespace quenmark {

// Also serves a state that is only partly built, since std::free accepts null. The context is
// reset last because it holds the pointers and the dump handle that are released just before.
void releaseCoderState(CoderState& c) {
    freeEncodePicture(c.fields);
    for (auto*& p : c.decoded) {
        std::free(p);
        p = nullptr;
    }
    std::free(c.ctx.prediction);
    std::free(c.ctx.dummyForward.bytes);
    std::free(c.ctx.dummyBackward.bytes);
    if (c.ctx.reconstructionDump) std::fclose(c.ctx.reconstructionDump);
    c.ctx = CodingContext{};
    c.built = false;
    c.lastAnchor = -1;
    c.forwardReference = c.backwardReference = nullptr;
}

// A null field passes because having no vectors is allowed. Otherwise the tag is tested first, so
// the remaining members are judged only in a recognised field. The macroblock count must match
// exactly, and the entries must start behind the header.
bool vectorFieldFits(const MotionVectorField* f, uint32_t macroblocks) {
    return f == nullptr ||
           (f->tag == MOTION_VECTOR_FIELD_TAG && f->macroblocks == macroblocks &&
            f->entriesPerMacroblock >= 1 && f->entryOffset >= MOTION_VECTOR_FIELD_HEADER_SIZE);
}

int initSequenceAndRateControl(CoderState& c, const VideoEncoderSettings& config, const SequenceSetup& setup,
                               uint32_t lookAhead, const char* function) {
    const double pictureRate = get_picture_rate(static_cast<int>(config.frameRateCode));
    // Tested before anything is assigned, so a refused configuration leaves the state as it was.
    if (pictureRate <= 0 || config.bitRate == 0 || config.vbvBufferSize == 0) {
        printError(function, "frame rate code %u, bit rate %u or VBV size %u not usable",
                   config.frameRateCode, config.bitRate, config.vbvBufferSize);
        return ENCODER_BAD_INPUT;
    }

    // 1. Sequence, GOP, picture and extension state.
    c.sequence = SequenceState{};
    c.sequenceExtension = SequenceExtension{};
    c.gop = GopState{};
    c.header = PictureHeaderState{};
    c.extension = PictureCodingExtension{};
    c.sequence.mpegStandard = static_cast<int>(setup.mpegStandard);
    c.sequence.horizontal_size = setup.streamWidth;
    c.sequence.vertical_size = setup.streamHeight;
    c.sequence.aspect_ratio_information = static_cast<int>(config.aspectRatioCode);
    c.sequence.frame_rate_code = static_cast<int>(config.frameRateCode);
    c.sequence.bitRate = config.bitRate;
    c.sequence.vbvBufferSize = config.vbvBufferSize;

    // 2. Profile and level, or the constrained parameters.
    if (setup.mpegStandard == 2) {
        // The profile is derived from c.sequence alone, so the size, rates and VBV size above have
        // to be filled in first. Only -4 is treated as a failure; other results are stored as the
        // indication.
        const int pl = getProfileAndLevel(c.sequence);
        if (pl == -4) {
            printError("init_MPEG_encoder", "Data are so large that even MP @ HL cannot accept.");
            return ENCODER_BEYOND_MAIN_PROFILE;
        }
        c.sequenceExtension.profile_and_level_indication = pl;
        // The extensions are attached for MPEG-2 only; an MPEG-1 sequence keeps what the reset
        // above gave it.
        c.sequence.extension = &c.sequenceExtension;
        c.header.extension = &c.extension;
    } else if (setup.mpeg1Constraints) {
        c.sequence.constrained_parameters_flag =
            checkMpeg1Constraints(c.sequence, static_cast<int>(setup.macroblocks));
    }
    // The default matrices; the quantiser tables are built on them.
    selectQmatrix(c.sequence, 0, 0, defaultIntraMatrix, defaultNonIntraMatrix);
    qmatrizes(c.sequence.intra_quantiser_matrix, c.sequence.non_intra_quantiser_matrix, c.matrices);

    // 3. Rate control and its tables.
    RateControlConfig rcc;
    rcc.mpegStandard = setup.mpegStandard;
    rcc.pictureRate = pictureRate;
    rcc.bitRate = config.bitRate;
    rcc.vbvBufferSize = config.vbvBufferSize;
    rcc.vbvLowWaterMark = config.vbvLowWaterMark;
    rcc.vbvHighWaterMark = config.vbvHighWaterMark;
    rcc.vbvStartValue = config.vbvStartValue;
    rcc.macroblocks = setup.macroblocks;
    initRateControl(c.rc, rcc);

    // 4. The VBV prediction array.
    c.ctx.prediction = static_cast<VbvPredictionEntry*>(std::calloc(lookAhead, sizeof(VbvPredictionEntry)));
    // calloc may return null for zero entries, which would be reported here as out of memory, so
    // lookAhead should be at least 1. This path does not release the state, unlike the failures in
    // initPicturesAndDummies.
    if (!c.ctx.prediction) {
        printError(function, "can not allocate vbvPredictionArray");
        return ENCODER_OUT_OF_MEMORY;
    }
    c.ctx.predictionCapacity = lookAhead;
    return ENCODER_OK;
}

int initPicturesAndDummies(CoderState& c, const char* reconstructionDump, uint32_t mpegStandard,
                           uint32_t mbWidth, uint32_t mbHeight,
                           bool (*initFields)(PictureFields&, uint32_t, uint32_t), const char* function) {
    // 5. The reconstructed pictures.
    for (int i = 0; i < 3; ++i) {
        // Chroma has half the width and half the height (4:2:0): a 352x288 picture gets 176x144
        // planes.
        c.decoded[i] = yuvCreate(c.width, c.height, c.width / 2, c.height / 2, 8, 0);
        if (!c.decoded[i]) {
            printError(function, "can not create decodedPictureBuffer[%d]", i);
            releaseCoderState(c);
            return ENCODER_OUT_OF_MEMORY;
        }
        // Luma 16 with chroma 128 is black in video range, so a picture holds defined samples
        // before anything is reconstructed into it.
        std::memset(c.decoded[i]->luma(), 16, c.decoded[i]->lumaSize);
        std::memset(c.decoded[i]->u(), 128, c.decoded[i]->chromaSize);
        std::memset(c.decoded[i]->v(), 128, c.decoded[i]->chromaSize);
    }

    // 6. Working fields.
    if (!initFields(c.fields, c.width, c.height)) {
        releaseCoderState(c);
        return ENCODER_OUT_OF_MEMORY;
    }

    // 7. Dummy data.
    if (!createDummyBForward_data(mpegStandard, mbWidth, mbHeight, c.ctx.dummyForward) ||
        !createDummyBBackward_data(mpegStandard, mbWidth, mbHeight, c.ctx.dummyBackward)) {
        printError(function, "can not build the dummy picture data");
        releaseCoderState(c);
        return ENCODER_OUT_OF_MEMORY;
    }

    // Members are set one by one because the context already carries the prediction array from the
    // first step and the dummies from above; assigning a fresh context would lose them.
    c.ctx.mpegStandard = mpegStandard;
    c.ctx.writer = &videoBitWriter();
    c.ctx.sequence = &c.sequence;
    c.ctx.gop = &c.gop;
    c.ctx.header = &c.header;
    c.ctx.extension = mpegStandard == 2 ? &c.extension : nullptr;
    c.ctx.rc = &c.rc;
    c.ctx.fields = &c.fields;
    c.ctx.matrices = &c.matrices;
    if (reconstructionDump && *reconstructionDump) {
        c.ctx.reconstructionDump = std::fopen(reconstructionDump, "wb");
        // The dump is only a debugging aid: a failed open is logged, the handle stays null and
        // dumpReconstruction then writes nothing.
        if (!c.ctx.reconstructionDump)
            printError(function, "can not open the reconstruction dump %s", reconstructionDump);
    }
    // Set last, so that built is true only after every allocation has succeeded.
    c.built = true;
    return ENCODER_OK;
}

}  // namespace quenmark
