#include "videoEncoder/videoEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dataFormat/PictureFlags.h"
#include "systemCalls/logfile.h"
#include "videoEncoder/pictureCoding.h"
#include "videostream/pictureRate.h"

namespace {

// The coder's module-level state.
struct Coder {
    bool built = false;
    VideoCoderConfig config;
    uint32_t width = 0;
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

Coder coder;
BitWriterState writer;

void releaseCoder() {
    freeEncodePicture(coder.fields);
    for (auto*& p : coder.decoded) {
        std::free(p);
        p = nullptr;
    }
    std::free(coder.ctx.prediction);
    std::free(coder.ctx.dummyForward.bytes);
    std::free(coder.ctx.dummyBackward.bytes);
    if (coder.ctx.reconstructionDump) std::fclose(coder.ctx.reconstructionDump);
    coder.ctx = CodingContext{};
    coder.built = false;
    coder.lastAnchor = -1;
    coder.forwardReference = coder.backwardReference = nullptr;
}

bool fieldFits(const MotionVectorField* f, uint32_t macroblocks) {
    return f == nullptr ||
           (f->tag == MOTION_VECTOR_FIELD_TAG && f->macroblocks == macroblocks &&
            f->entriesPerMacroblock >= 1 && f->entryOffset >= MOTION_VECTOR_FIELD_HEADER_SIZE);
}

}  // namespace

BitWriterState& videoBitWriter() {
    return writer;
}

uint32_t worstCasePictureBytes(uint32_t width, uint32_t height) {
    // Every coefficient of every block as a 28-bit escape with its end of block, plus the
    // macroblock overhead (address with escapes, type, quantiser, four vector components, pattern:
    // under 160 bits) and the slice, picture, GOP and sequence headers.
    const uint64_t macroblocks = uint64_t{width / 16} * (height / 16);
    const uint64_t bits = macroblocks * (6 * (64 * 28 + 2) + 160) + uint64_t{height / 16} * 64 + 8192;
    return static_cast<uint32_t>(std::min<uint64_t>(bits / 8 + 1, UINT32_MAX));
}

int init_MPEG_encoder(uint32_t width, uint32_t height, const VideoCoderConfig& config) {
    releaseCoder();
    Coder& c = coder;
    c.config = config;
    if (c.config.lookAheadPictures == 0) c.config.lookAheadPictures = 1;
    c.width = width;
    c.height = height;
    if (width == 0 || height == 0 || width % 16 || height % 16 || width > 4095 || height > 4095) {
        printError("init_MPEG_encoder", "picture size %ux%u is not a multiple of 16 within 4095", width,
                   height);
        return ENCODER_BAD_INPUT;
    }
    const double pictureRate = get_picture_rate(static_cast<int>(config.frameRateCode));
    if (pictureRate <= 0 || config.bitRate == 0 || config.vbvBufferSize == 0) {
        printError("init_MPEG_encoder", "frame rate code %u, bit rate %u or VBV size %u not usable",
                   config.frameRateCode, config.bitRate, config.vbvBufferSize);
        return ENCODER_BAD_INPUT;
    }

    // 1. Sequence, GOP, picture and extension state.
    c.sequence = SequenceState{};
    c.sequenceExtension = SequenceExtension{};
    c.gop = GopState{};
    c.header = PictureHeaderState{};
    c.extension = PictureCodingExtension{};
    c.sequence.mpegStandard = static_cast<int>(config.mpegStandard);
    c.sequence.horizontal_size = width;
    c.sequence.vertical_size = height;
    c.sequence.aspect_ratio_information = static_cast<int>(config.aspectRatioCode);
    c.sequence.frame_rate_code = static_cast<int>(config.frameRateCode);
    c.sequence.bitRate = config.bitRate;
    c.sequence.vbvBufferSize = config.vbvBufferSize;
    const uint32_t macroblocks = (width / 16) * (height / 16);

    // 2. Profile and level, or the constrained parameters.
    if (config.mpegStandard == 2) {
        const int pl = getProfileAndLevel(c.sequence);
        if (pl == -4) {
            printError("init_MPEG_encoder", "Data are so large that even MP @ HL cannot accept.");
            return ENCODER_BEYOND_MAIN_PROFILE;
        }
        c.sequenceExtension.profile_and_level_indication = pl;
        c.sequence.extension = &c.sequenceExtension;
        c.header.extension = &c.extension;
    } else {
        c.sequence.constrained_parameters_flag =
            checkMpeg1Constraints(c.sequence, static_cast<int>(macroblocks));
    }
    selectQmatrix(c.sequence, 0, 0, defaultIntraMatrix, defaultNonIntraMatrix);
    qmatrizes(c.sequence.intra_quantiser_matrix, c.sequence.non_intra_quantiser_matrix, c.matrices);

    // 3. Rate control and its tables.
    RateControlConfig rcc;
    rcc.mpegStandard = config.mpegStandard;
    rcc.pictureRate = pictureRate;
    rcc.bitRate = config.bitRate;
    rcc.vbvBufferSize = config.vbvBufferSize;
    rcc.vbvLowWaterMark = config.vbvLowWaterMark;
    rcc.vbvHighWaterMark = config.vbvHighWaterMark;
    rcc.vbvStartValue = config.vbvStartValue;
    rcc.macroblocks = macroblocks;
    initRateControl(c.rc, rcc);

    // 4. The VBV prediction array.
    c.ctx.prediction =
        static_cast<VbvPredictionEntry*>(std::calloc(c.config.lookAheadPictures, sizeof(VbvPredictionEntry)));
    if (!c.ctx.prediction) {
        printError("init_MPEG_encoder", "can not allocate vbvPredictionArray");
        return ENCODER_OUT_OF_MEMORY;
    }
    c.ctx.predictionCapacity = c.config.lookAheadPictures;

    // 5. The reconstructed pictures.
    for (int i = 0; i < 3; ++i) {
        c.decoded[i] = yuvCreate(width, height, width / 2, height / 2, 8, 0);
        if (!c.decoded[i]) {
            printError("init_MPEG_encoder", "can not create decodedPictureBuffer[%d]", i);
            releaseCoder();
            return ENCODER_OUT_OF_MEMORY;
        }
        std::memset(c.decoded[i]->luma(), 16, c.decoded[i]->lumaSize);
        std::memset(c.decoded[i]->u(), 128, c.decoded[i]->chromaSize);
        std::memset(c.decoded[i]->v(), 128, c.decoded[i]->chromaSize);
    }

    // 7. Working fields.
    if (!initEncodePicture(c.fields, width, height)) {
        releaseCoder();
        return ENCODER_OUT_OF_MEMORY;
    }

    // 8. Dummy data.
    if (!createDummyBForward_data(config.mpegStandard, width / 16, height / 16, c.ctx.dummyForward) ||
        !createDummyBBackward_data(config.mpegStandard, width / 16, height / 16, c.ctx.dummyBackward)) {
        printError("init_MPEG_encoder", "can not build the dummy picture data");
        releaseCoder();
        return ENCODER_OUT_OF_MEMORY;
    }

    c.ctx.mpegStandard = config.mpegStandard;
    c.ctx.writer = &writer;
    c.ctx.sequence = &c.sequence;
    c.ctx.gop = &c.gop;
    c.ctx.header = &c.header;
    c.ctx.extension = config.mpegStandard == 2 ? &c.extension : nullptr;
    c.ctx.rc = &c.rc;
    c.ctx.fields = &c.fields;
    c.ctx.matrices = &c.matrices;
    if (config.reconstructionDump && *config.reconstructionDump) {
        c.ctx.reconstructionDump = std::fopen(config.reconstructionDump, "wb");
        if (!c.ctx.reconstructionDump)
            printError("init_MPEG_encoder", "can not open the reconstruction dump %s",
                       config.reconstructionDump);
    }
    c.built = true;
    return ENCODER_OK;
}

int encode_MPEG_frame(const YuvPicture* picture, const MotionVectorField* forward,
                      const MotionVectorField* backward, const MotionVectorField* bidirectionalForward,
                      const MotionVectorField* bidirectionalBackward, YuvPicture* const* infoPlanes,
                      uint32_t count, uint32_t fixedQuantiser) {
    Coder& c = coder;
    if (!c.built || !picture) {
        printError("encode_MPEG_frame", "no coder or no picture");
        return ENCODER_BAD_INPUT;
    }
    if (fixedQuantiser > 31) {
        printError("encode_MPEG_frame", "fixed quantiser %u outside 1 ... 31", fixedQuantiser);
        return ENCODER_BAD_INPUT;
    }
    const uint32_t flags = picture->flags;
    const bool dummy = (flags & PICTURE_DUMMY_MASK) != 0;
    if (!dummy &&
        (picture->lumaWidth != c.width || picture->lumaHeight != c.height || picture->bitsPerSample != 8 ||
         picture->lumaOffset == 0 || picture->uOffset == 0 || picture->vOffset == 0 ||
         picture->chromaWidth != c.width / 2 || picture->chromaHeight != c.height / 2)) {
        printError("encode_MPEG_frame", "picture of %ux%u does not fit the coder's %ux%u", picture->lumaWidth,
                   picture->lumaHeight, c.width, c.height);
        return ENCODER_BAD_INPUT;
    }
    const uint32_t macroblocks = c.fields.macroblocks;
    if (!fieldFits(forward, macroblocks) || !fieldFits(backward, macroblocks) ||
        !fieldFits(bidirectionalForward, macroblocks) || !fieldFits(bidirectionalBackward, macroblocks)) {
        printError("encode_MPEG_frame", "a motion vector field does not fit the picture");
        return ENCODER_BAD_INPUT;
    }

    // 1. Sequence header.
    if (flags & PICTURE_SEQUENCE_HEADER) putSeqHeader(writer, c.sequence, &c.rc.occupancy);
    // 2. GOP header.
    if (flags & PICTURE_GOP_HEADER) {
        c.gop.closed_gop = (flags & PICTURE_CLOSED_GOP) ? 1 : 0;
        putGopHeader(writer, c.gop, &c.rc.occupancy);
    }
    // 3. References.
    YuvPicture* target;
    if (!dummy && (flags & (PICTURE_I | PICTURE_P)) && !(flags & PICTURE_B)) {
        c.forwardReference = c.lastAnchor >= 0 ? c.decoded[c.lastAnchor] : nullptr;
        c.lastAnchor = c.lastAnchor == 0 ? 1 : 0;
        target = c.decoded[c.lastAnchor];
        c.backwardReference = target;
    } else {
        target = c.decoded[2];
    }
    // 4. The picture.
    if (dummy) return encodeDummyPicture(c.ctx, picture->temporalReference, flags, fixedQuantiser != 0);
    PictureInput in;
    in.picture = picture;
    in.reconstruction = target;
    const bool anchor = target != c.decoded[2];
    in.forwardReference = anchor ? c.forwardReference : c.forwardReference;
    in.backwardReference = anchor ? nullptr : c.backwardReference;
    in.infoPlanes = infoPlanes;
    in.count = count;
    in.fields[0] = forward;
    in.fields[1] = backward;
    in.fields[2] = bidirectionalForward;
    in.fields[3] = bidirectionalBackward;
    in.fixedQuantiser = fixedQuantiser;
    return encodePicture(c.ctx, in);
}

void exit_MPEG_encoder() {
    releaseCoder();
}
