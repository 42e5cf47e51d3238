#include "videoEncoder4x4/videoEncoder4x4.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dataFormat/PictureFlags.h"
#include "quantize/quantize.h"
#include "systemCalls/logfile.h"
#include "videoEncoder4x4/pictureCoding4x4.h"
#include "videostream/pictureRate.h"

namespace {

// The 4x4 coder's module-level state, apart from the 8x8 coder's.
struct Coder4x4 {
    bool built = false;
    uint32_t width = 0;  // input size; the stream carries twice it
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
    int lastAnchor = -1;
    const YuvPicture* forwardReference = nullptr;
    const YuvPicture* backwardReference = nullptr;
    CodingContext ctx;
};

Coder4x4 coder;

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

uint32_t worstCasePictureBytes4x4(uint32_t width, uint32_t height) {
    const uint64_t macroblocks = uint64_t{width / 8} * (height / 8);
    const uint64_t bits = macroblocks * (6 * 16 * 28 + 64) + uint64_t{height / 8} * 64 + 8192;
    return static_cast<uint32_t>(std::min<uint64_t>(bits / 8 + 1, UINT32_MAX));
}

uint32_t putSeqHeader4x4(BitWriterState& writer, double* modelledOccupancy) {
    return putSeqHeader(writer, coder.sequence, modelledOccupancy);
}

int init_MPEG_encoder4x4(uint32_t width, uint32_t height, const VideoCoderConfig& config) {
    releaseCoder();
    Coder4x4& c = coder;
    c.width = width;
    c.height = height;
    // The stream's size (2w x 2h) must stay within what a sequence header can carry.
    if (width == 0 || height == 0 || width % 8 || height % 8 || width > 2047 || height > 2047) {
        printError("init_MPEG_encoder4x4", "picture size %ux%u is not a multiple of 8 within 2047", width,
                   height);
        return ENCODER_BAD_INPUT;
    }
    const double pictureRate = get_picture_rate(static_cast<int>(config.frameRateCode));
    if (pictureRate <= 0 || config.bitRate == 0 || config.vbvBufferSize == 0) {
        printError("init_MPEG_encoder4x4", "frame rate code %u, bit rate %u or VBV size %u not usable",
                   config.frameRateCode, config.bitRate, config.vbvBufferSize);
        return ENCODER_BAD_INPUT;
    }
    const uint32_t lookAhead = std::max<uint32_t>(config.lookAheadPictures, 1);

    c.sequence = SequenceState{};
    c.sequenceExtension = SequenceExtension{};
    c.gop = GopState{};
    c.header = PictureHeaderState{};
    c.extension = PictureCodingExtension{};
    // Only MPEG-2 can be coded: the configuration layer prevents anything else, and the picture
    // writers refuse it.
    const bool mpeg2 = config.mpegStandard == 2;
    const uint32_t standard = mpeg2 ? 2 : 1;
    c.sequence.mpegStandard = mpeg2 ? 2 : 1;
    c.sequence.horizontal_size = 2 * width;
    c.sequence.vertical_size = 2 * height;
    c.sequence.aspect_ratio_information = static_cast<int>(config.aspectRatioCode);
    c.sequence.frame_rate_code = static_cast<int>(config.frameRateCode);
    c.sequence.bitRate = config.bitRate;
    c.sequence.vbvBufferSize = config.vbvBufferSize;
    const uint32_t macroblocks = (width / 8) * (height / 8);

    if (mpeg2) {
        const int pl = getProfileAndLevel(c.sequence);
        if (pl == -4) {
            printError("init_MPEG_encoder", "Data are so large that even MP @ HL cannot accept.");
            return ENCODER_BEYOND_MAIN_PROFILE;
        }
        c.sequenceExtension.profile_and_level_indication = pl;
        c.sequence.extension = &c.sequenceExtension;
        c.header.extension = &c.extension;
    }
    // Default matrices, never sent: the quantiser tables are built on them.
    selectQmatrix(c.sequence, 0, 0, defaultIntraMatrix, defaultNonIntraMatrix);
    qmatrizes(c.sequence.intra_quantiser_matrix, c.sequence.non_intra_quantiser_matrix, c.matrices);

    RateControlConfig rcc;
    rcc.mpegStandard = standard;
    rcc.pictureRate = pictureRate;
    rcc.bitRate = config.bitRate;
    rcc.vbvBufferSize = config.vbvBufferSize;
    rcc.vbvLowWaterMark = config.vbvLowWaterMark;
    rcc.vbvHighWaterMark = config.vbvHighWaterMark;
    rcc.vbvStartValue = config.vbvStartValue;
    rcc.macroblocks = macroblocks;
    initRateControl(c.rc, rcc);

    c.ctx.prediction = static_cast<VbvPredictionEntry*>(std::calloc(lookAhead, sizeof(VbvPredictionEntry)));
    if (!c.ctx.prediction) {
        printError("init_MPEG_encoder4x4", "can not allocate vbvPredictionArray");
        return ENCODER_OUT_OF_MEMORY;
    }
    c.ctx.predictionCapacity = lookAhead;

    for (int i = 0; i < 3; ++i) {
        c.decoded[i] = yuvCreate(width, height, width / 2, height / 2, 8, 0);
        if (!c.decoded[i]) {
            printError("init_MPEG_encoder4x4", "can not create decodedPictureBuffer[%d]", i);
            releaseCoder();
            return ENCODER_OUT_OF_MEMORY;
        }
        std::memset(c.decoded[i]->luma(), 16, c.decoded[i]->lumaSize);
        std::memset(c.decoded[i]->u(), 128, c.decoded[i]->chromaSize);
        std::memset(c.decoded[i]->v(), 128, c.decoded[i]->chromaSize);
    }

    if (!initEncodePicture4x4(c.fields, width, height)) {
        releaseCoder();
        return ENCODER_OUT_OF_MEMORY;
    }

    // The dummy pictures cover the stream's macroblock grid, which is the input's 8x8 grid.
    if (!createDummyBForward_data(standard, width / 8, height / 8, c.ctx.dummyForward) ||
        !createDummyBBackward_data(standard, width / 8, height / 8, c.ctx.dummyBackward)) {
        printError("init_MPEG_encoder4x4", "can not build the dummy picture data");
        releaseCoder();
        return ENCODER_OUT_OF_MEMORY;
    }

    c.ctx.mpegStandard = standard;
    c.ctx.writer = &videoBitWriter();
    c.ctx.sequence = &c.sequence;
    c.ctx.gop = &c.gop;
    c.ctx.header = &c.header;
    c.ctx.extension = mpeg2 ? &c.extension : nullptr;
    c.ctx.rc = &c.rc;
    c.ctx.fields = &c.fields;
    c.ctx.matrices = &c.matrices;
    if (config.reconstructionDump && *config.reconstructionDump) {
        c.ctx.reconstructionDump = std::fopen(config.reconstructionDump, "wb");
        if (!c.ctx.reconstructionDump)
            printError("init_MPEG_encoder4x4", "can not open the reconstruction dump %s",
                       config.reconstructionDump);
    }
    c.built = true;
    return ENCODER_OK;
}

int encode_MPEG_frame4x4(const YuvPicture* picture, const MotionVectorField* forward,
                         const MotionVectorField* backward, YuvPicture* const* infoPlanes, uint32_t count) {
    Coder4x4& c = coder;
    if (!c.built || !picture) {
        printError("encode_MPEG_frame4x4", "no coder or no picture");
        return ENCODER_BAD_INPUT;
    }
    const uint32_t flags = picture->flags;
    const bool dummy = (flags & PICTURE_DUMMY_MASK) != 0;
    if (!dummy &&
        (picture->lumaWidth != c.width || picture->lumaHeight != c.height || picture->bitsPerSample != 8 ||
         picture->lumaOffset == 0 || picture->uOffset == 0 || picture->vOffset == 0 ||
         picture->chromaWidth != c.width / 2 || picture->chromaHeight != c.height / 2)) {
        printError("encode_MPEG_frame4x4", "picture of %ux%u does not fit the coder's %ux%u",
                   picture->lumaWidth, picture->lumaHeight, c.width, c.height);
        return ENCODER_BAD_INPUT;
    }
    if (!fieldFits(forward, c.fields.macroblocks) || !fieldFits(backward, c.fields.macroblocks)) {
        printError("encode_MPEG_frame4x4", "a motion vector field does not fit the picture");
        return ENCODER_BAD_INPUT;
    }
    BitWriterState& writer = videoBitWriter();
    if (flags & PICTURE_SEQUENCE_HEADER) putSeqHeader4x4(writer, &c.rc.occupancy);
    if (flags & PICTURE_GOP_HEADER) {
        c.gop.closed_gop = (flags & PICTURE_CLOSED_GOP) ? 1 : 0;
        putGopHeader(writer, c.gop, &c.rc.occupancy);
    }
    YuvPicture* target;
    if (!dummy && (flags & (PICTURE_I | PICTURE_P)) && !(flags & PICTURE_B)) {
        c.forwardReference = c.lastAnchor >= 0 ? c.decoded[c.lastAnchor] : nullptr;
        c.lastAnchor = c.lastAnchor == 0 ? 1 : 0;
        target = c.decoded[c.lastAnchor];
        c.backwardReference = target;
    } else {
        target = c.decoded[2];
    }
    if (dummy) return encodeDummyPicture(c.ctx, picture->temporalReference, flags, false);
    const bool anchor = target != c.decoded[2];
    PictureInput in;
    in.picture = picture;
    in.reconstruction = target;
    in.forwardReference = c.forwardReference;
    in.backwardReference = anchor ? nullptr : c.backwardReference;
    in.infoPlanes = infoPlanes;
    in.count = count;
    in.fields[0] = forward;
    in.fields[1] = backward;
    return encodePicture4x4(c.ctx, in);
}

void exit_MPEG_encoder4x4() {
    releaseCoder();
}
