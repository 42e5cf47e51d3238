/*
 * Keeps the one coder of the process and feeds pictures to it one at a time in coding order.
 * init_MPEG_encoder must succeed first; encode_MPEG_frame then checks its input, writes the
 * sequence and GOP headers the picture flags ask for, picks the reference pictures and hands over
 * to the dummy or the real picture coder. The reference slots and the rate control state carry
 * over from call to call, so the result depends on the order of the pictures.
 */
#include "videoEncoder/videoEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "api/libraryOptions.h"
#include "dataFormat/PictureFlags.h"
#include "systemCalls/logfile.h"
#include "videoEncoder/coderState.h"
#include "videoEncoder/pictureCoding.h"
#include "videostream/pictureRate.h"

namespace quenmark {

namespace {

// The coder's module-level state.
struct Coder : CoderState {
    VideoEncoderSettings settings;
};

Coder coder;
BitWriterState writer;

void releaseCoder() {
    releaseCoderState(coder);
}

}  // namespace

BitWriterState& videoBitWriter() {
    return writer;
}

// The sum is formed in 64 bits and capped on return. For 720x576 there are 1620 macroblocks of
// 10924 bits, plus 2304 bits for 36 slices and 8192 for the other headers: 17707376 bits, so
// 2213423 bytes.
uint32_t worstCasePictureBytes(uint32_t width, uint32_t height) {
    // Every coefficient of every block as a 28-bit escape with its end of block, plus the
    // macroblock overhead (address with escapes, type, quantiser, four vector components, pattern:
    // under 160 bits) and the slice, picture, GOP and sequence headers.
    const uint64_t macroblocks = uint64_t{width / 16} * (height / 16);
    const uint64_t bits = macroblocks * (6 * (64 * 28 + 2) + 160) + uint64_t{height / 16} * 64 + 8192;
    return static_cast<uint32_t>(std::min<uint64_t>(bits / 8 + 1, UINT32_MAX));
}

int init_MPEG_encoder(uint32_t width, uint32_t height, const VideoEncoderSettings& settings,
                      const char* reconstructionDump) {
    // The release comes before the size check, so a rejected size also leaves the previous coder
    // gone.
    releaseCoder();
    Coder& c = coder;
    c.settings = settings;
    // The window must hold at least the current picture. The corrected value is passed on
    // separately below, because the caller's settings still hold the zero.
    if (c.settings.lookAheadPictures == 0) c.settings.lookAheadPictures = 1;
    c.width = width;
    c.height = height;
    // With the multiple-of-16 rule the largest side accepted is 4080.
    if (width == 0 || height == 0 || width % 16 || height % 16 || width > 4095 || height > 4095) {
        printError("init_MPEG_encoder", "picture size %ux%u is not a multiple of 16 within 4095", width,
                   height);
        return ENCODER_BAD_INPUT;
    }
    const uint32_t macroblocks = (width / 16) * (height / 16);
    const SequenceSetup setup{settings.mpegStandard, width, height, macroblocks, true};
    const int result =
        initSequenceAndRateControl(c, settings, setup, c.settings.lookAheadPictures, "init_MPEG_encoder");
    if (result != ENCODER_OK) return result;
    return initPicturesAndDummies(c, reconstructionDump, settings.mpegStandard, width / 16, height / 16,
                                  initEncodePicture, "init_MPEG_encoder");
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
    // A dummy is coded from its temporal reference and flags alone, so its planes are not checked;
    // its vector fields still are.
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
    if (!vectorFieldFits(forward, macroblocks) || !vectorFieldFits(backward, macroblocks) ||
        !vectorFieldFits(bidirectionalForward, macroblocks) ||
        !vectorFieldFits(bidirectionalBackward, macroblocks)) {
        printError("encode_MPEG_frame", "a motion vector field does not fit the picture");
        return ENCODER_BAD_INPUT;
    }

    // 1. Sequence header.
    if (flags & PICTURE_SEQUENCE_HEADER) putSeqHeader(writer, c.sequence, &c.rc.occupancy);
    // 2. GOP header.
    if (flags & PICTURE_GOP_HEADER) {
        c.gop.closed_gop = (flags & PICTURE_CLOSED_GOP) ? 1 : 0;
        // The GOP header has to follow the sequence header and precede the picture header in the
        // stream, so both are written before any picture coding starts.
        putGopHeader(writer, c.gop, &c.rc.occupancy);
    }
    // 3. References.
    YuvPicture* target;
    if (!dummy && (flags & (PICTURE_I | PICTURE_P)) && !(flags & PICTURE_B)) {
        // Anchors alternate between slots 0 and 1. A negative lastAnchor gives no forward
        // reference and selects slot 0; the next anchor predicts from slot 0 and is rebuilt in
        // slot 1, the one after goes back to slot 0. The older anchor must be saved as the forward
        // reference before lastAnchor moves.
        c.forwardReference = c.lastAnchor >= 0 ? c.decoded[c.lastAnchor] : nullptr;
        c.lastAnchor = c.lastAnchor == 0 ? 1 : 0;
        target = c.decoded[c.lastAnchor];
        c.backwardReference = target;
    } else {
        // Slot 2 is scratch space, so a B picture leaves both anchors intact for the pictures that
        // follow.
        target = c.decoded[2];
    }
    // 4. The picture.
    if (dummy) return encodeDummyPicture(c.ctx, picture->temporalReference, flags, fixedQuantiser != 0);
    PictureInput in;
    in.picture = picture;
    in.reconstruction = target;
    const bool anchor = target != c.decoded[2];
    in.forwardReference = anchor ? c.forwardReference : c.forwardReference;
    // For an anchor the stored backward reference is the very picture being rebuilt, so it is
    // withheld.
    in.backwardReference = anchor ? nullptr : c.backwardReference;
    in.infoPlanes = infoPlanes;
    in.count = count;
    in.fields[0] = forward;
    in.fields[1] = backward;
    in.fields[2] = bidirectionalForward;
    in.fields[3] = bidirectionalBackward;
    in.fixedQuantiser = fixedQuantiser;
    in.fdctMode = fdctMode.load() == 1 ? 1 : 0;
    return encodePicture(c.ctx, in);
}

void exit_MPEG_encoder() {
    releaseCoder();
}

}  // namespace quenmark
