/*
 * Drives the coder around one module-level state. Initialising releases the old state and builds a
 * new one; each encode call then checks its input, writes the requested headers, picks the
 * reference and reconstruction pictures and hands over to the picture coder. References carry over
 * between calls, so anchors have to arrive before the B pictures that use them.
 */
#include "videoEncoder4x4/videoEncoder4x4.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dataFormat/PictureFlags.h"
#include "quantize/quantize.h"
#include "systemCalls/logfile.h"
#include "videoEncoder/coderState.h"
#include "videoEncoder4x4/pictureCoding4x4.h"
#include "videostream/pictureRate.h"

namespace quenmark {

namespace {

// The 4x4 coder's module-level state, apart from the 8x8 coder's.
CoderState coder;

void releaseCoder() {
    releaseCoderState(coder);
}

}  // namespace

// Adds a bound per macroblock, one per macroblock row and a fixed part, in 64 bits because the sum
// can exceed the 32-bit result. For 16x16 input, 4 * 2752 + 2 * 64 + 8192 = 19328 bits give 2417
// bytes.
uint32_t worstCasePictureBytes4x4(uint32_t width, uint32_t height) {
    const uint64_t macroblocks = uint64_t{width / 8} * (height / 8);
    const uint64_t bits = macroblocks * (6 * 16 * 28 + 64) + uint64_t{height / 8} * 64 + 8192;
    return static_cast<uint32_t>(std::min<uint64_t>(bits / 8 + 1, UINT32_MAX));
}

uint32_t putSeqHeader4x4(BitWriterState& writer, double* modelledOccupancy) {
    return putSeqHeader(writer, coder.sequence, modelledOccupancy);
}

int init_MPEG_encoder4x4(uint32_t width, uint32_t height, const VideoEncoderSettings& config,
                         const char* reconstructionDump) {
    releaseCoder();
    CoderState& c = coder;
    c.width = width;
    c.height = height;
    // The stream's size (2w x 2h) must stay within what a sequence header can carry.
    if (width == 0 || height == 0 || width % 8 || height % 8 || width > 2047 || height > 2047) {
        printError("init_MPEG_encoder4x4", "picture size %ux%u is not a multiple of 8 within 2047", width,
                   height);
        return ENCODER_BAD_INPUT;
    }
    const uint32_t lookAhead = std::max<uint32_t>(config.lookAheadPictures, 1);
    // Only MPEG-2 can be coded: the configuration layer prevents anything else, and the picture
    // writers refuse it.
    const uint32_t standard = config.mpegStandard == 2 ? 2 : 1;
    // The stream doubles both dimensions but keeps one macroblock per 8x8 input area: 720x576
    // becomes 1440x1152 with 90 * 72 = 6480 macroblocks.
    const SequenceSetup setup{standard, 2 * width, 2 * height, (width / 8) * (height / 8), false};
    const int result = initSequenceAndRateControl(c, config, setup, lookAhead, "init_MPEG_encoder4x4");
    if (result != ENCODER_OK) return result;
    // The dummy pictures cover the stream's macroblock grid, which is the input's 8x8 grid.
    return initPicturesAndDummies(c, reconstructionDump, standard, width / 8, height / 8,
                                  initEncodePicture4x4, "init_MPEG_encoder4x4");
}

int encode_MPEG_frame4x4(const YuvPicture* picture, const MotionVectorField* forward,
                         const MotionVectorField* backward, YuvPicture* const* infoPlanes, uint32_t count) {
    CoderState& c = coder;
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
    // Last check before any output: a call rejected up to here leaves the bit writer and the
    // references as they were.
    if (!vectorFieldFits(forward, c.fields.macroblocks) || !vectorFieldFits(backward, c.fields.macroblocks)) {
        printError("encode_MPEG_frame4x4", "a motion vector field does not fit the picture");
        return ENCODER_BAD_INPUT;
    }
    BitWriterState& writer = videoBitWriter();
    // The sequence header must precede the GOP header, and a dummy picture can carry both.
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
        // Slot 2 keeps a B picture from overwriting either anchor.
        target = c.decoded[2];
    }
    if (dummy) return encodeDummyPicture(c.ctx, picture->temporalReference, flags, false);
    const bool anchor = target != c.decoded[2];
    PictureInput in;
    in.picture = picture;
    in.reconstruction = target;
    in.forwardReference = c.forwardReference;
    // For an anchor, backwardReference already points at the picture being rebuilt, so it is
    // withheld.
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

}  // namespace quenmark
