/*
 * Decides, macroblock by macroblock in raster order, how a picture is predicted, and leaves the
 * result ready for the transform. The four public functions pack their vector fields into one
 * Fields value and meet in decide, which checks its inputs before it writes anything. For one
 * macroblock it fetches the luma of one or three candidates, keeps the one with the lowest error,
 * weighs that against intra, and only then forms chroma for the winner. Output goes straight into
 * the caller's arrays and the reconstructed picture.
 */
#include "videoEncoder/macroblockDecision.h"

#include <algorithm>

#include "block/blockKernels.h"
#include "quantize/activity.h"
#include "systemCalls/logfile.h"
#include "videoEncoder/predictionSupport.h"

namespace quenmark {

namespace {

using prediction::chromaVector;
using prediction::fetchHalfPel;
using prediction::fieldFits;
using prediction::Geometry;
using prediction::samePicture;
using prediction::Vector;
using prediction::vectorOf;

enum class Standard { Mpeg1, Mpeg2 };

// One candidate prediction of the current macroblock.
struct Candidate {
    MacroblockKind kind;
    // Vectors as returned by insidePicture, in luma half-pel units; a direction the candidate does
    // not use holds zero.
    Vector forward, backward;
    uint32_t error;
    alignas(16) uint8_t prediction[256];
    alignas(16) int16_t residual[256];
};

// Fills g from the source picture and holds the other inputs against it. When it returns false, g
// may be partly filled and must not be used.
bool geometryOf(const MacroblockPictures& p, Geometry& g, const char* function) {
    const YuvPicture* s = p.source;
    if (s == nullptr || s->lumaOffset == 0 || s->lumaWidth == 0 || s->lumaHeight == 0 ||
        s->lumaWidth % 16 != 0 || s->lumaHeight % 16 != 0) {
        printError(function, "No coding picture, or its size is not a multiple of 16.");
        return false;
    }
    g.width = s->lumaWidth;
    g.height = s->lumaHeight;
    g.lumaStride = g.width;
    g.chromaStride = g.width / 2;
    // A 720x480 source gives 45 macroblocks per row and 45 * 30 = 1350 in all, with chroma rows
    // 360 samples apart.
    g.mbWidth = static_cast<uint32_t>(g.width / 16);
    g.macroblocks = g.mbWidth * static_cast<uint32_t>(g.height / 16);
    if (!samePicture(s, g) || !samePicture(p.reconstruction, g)) {
        printError(function, "Coding and reconstructed pictures must be 8-bit 4:2:0 pictures of %dx%d.",
                   g.width, g.height);
        return false;
    }
    // motionInfo is absent from this test because the MPEG-1 functions may leave it null; decide
    // checks it for MPEG-2.
    if (p.coefficients == nullptr || p.kinds == nullptr || p.classes == nullptr ||
        p.forwardRecords == nullptr || p.backwardRecords == nullptr) {
        printError(function, "Missing macroblock fields.");
        return false;
    }
    return true;
}

// Fixes the block size at 16 for the shared helper. Callers store the returned vector, so the
// block fetched and the vector written to the records agree.
Vector insidePicture(Vector v, int x, int y, const Geometry& g) {
    return prediction::insidePicture(v, x, y, 16, g);
}

// The four kernels are handed over in the order full-pel, half-pel in x, half-pel in y, half-pel
// in both; swapping two would silently fetch the wrong interpolation.
void fetchLuma(const BlockKernels& k, const YuvPicture* reference, const Geometry& g, int x, int y, Vector v,
               uint8_t* block) {
    fetchHalfPel({k.get16x16_fp, k.get16x16_hpX, k.get16x16_hpY, k.get16x16_hpXY}, reference->luma(),
                 g.lumaStride, x, y, v, block);
}

// Takes luma coordinates and the luma vector: the position is halved here and chromaVector
// converts the vector, so callers must not scale either beforehand.
void fetchChroma(const BlockKernels& k, const uint8_t* plane, const Geometry& g, int x, int y, Vector v,
                 uint8_t* block) {
    fetchHalfPel({k.get8x8_fp, k.get8x8_hpX, k.get8x8_hpY, k.get8x8_hpXY}, plane, g.chromaStride, x / 2,
                 y / 2, chromaVector(v), block);
}

VectorRecord recordOf(Vector v, Standard standard) {
    VectorRecord r{};
    r.horizontal0 = v.dx;
    r.vertical0 = v.dy;
    if (standard == Standard::Mpeg2) {
        r.horizontal1 = v.dx;
        r.vertical1 = v.dy;
    }
    return r;
}

// Vector fields of one call. bidirectional selects the group that is read: a to d when it is true,
// single and direction otherwise.
struct Fields {
    const MotionVectorField* single = nullptr;  // one direction
    MacroblockKind direction = MB_KIND_FORWARD;
    const MotionVectorField* a = nullptr;  // forward
    const MotionVectorField* b = nullptr;  // backward
    const MotionVectorField* c = nullptr;  // bidirectional, forward half
    const MotionVectorField* d = nullptr;  // bidirectional, backward half
    bool bidirectional = false;
};

// Returns false before touching any output when the inputs do not fit; once the loop starts it
// runs to the end and the call returns true.
bool decide(const MacroblockPictures& p, const Fields& f, Standard standard, const char* function) {
    Geometry g;
    if (!geometryOf(p, g, function)) return false;
    if (standard == Standard::Mpeg2 && p.motionInfo == nullptr) {
        printError(function, "Missing macroblock fields.");
        return false;
    }
    const bool needForward = f.bidirectional || f.direction == MB_KIND_FORWARD;
    const bool needBackward = f.bidirectional || f.direction == MB_KIND_BACKWARD;
    if ((needForward && !samePicture(p.forwardReference, g)) ||
        (needBackward && !samePicture(p.backwardReference, g))) {
        printError(function, "Missing reference picture of %dx%d.", g.width, g.height);
        return false;
    }
    const bool fieldsFit =
        f.bidirectional ? fieldFits(f.a, g) && fieldFits(f.b, g) && fieldFits(f.c, g) && fieldFits(f.d, g)
                        : fieldFits(f.single, g);
    if (!fieldsFit) {
        printError(function, "Motion vector fields do not match the picture of %u macroblocks.",
                   g.macroblocks);
        return false;
    }

    const BlockKernels& k = blockKernels();
    const YuvPicture* src = p.source;
    YuvPicture* rec = p.reconstruction;
    alignas(16) uint8_t current[256];
    alignas(16) uint8_t forwardBlock[256];
    alignas(16) uint8_t backwardBlock[256];
    alignas(16) uint8_t chromaForward[64];
    alignas(16) uint8_t chromaBackward[64];
    Candidate candidates[3];

    for (uint32_t mb = 0; mb < g.macroblocks; ++mb) {
        // In a picture 45 macroblocks wide, mb 47 lies at x = 32, y = 16, which gives lumaAt = 16
        // * 720 + 32 = 11552 and chromaAt = 8 * 360 + 16 = 2896.
        const int x = static_cast<int>(mb % g.mbWidth) * 16;
        const int y = static_cast<int>(mb / g.mbWidth) * 16;
        const int lumaAt = y * g.lumaStride + x;
        const int chromaAt = (y / 2) * g.chromaStride + x / 2;
        // Each macroblock owns 384 coefficients: luma at 0, U at 256, V at 320. The cast keeps the
        // product out of 32-bit arithmetic.
        int16_t* coef = p.coefficients + size_t{mb} * kCoefficientsPerMacroblock;
        k.get16x16_fp(src->luma() + lumaAt, current, g.lumaStride);
        // The source picture is met here first: fetching two macroblocks ahead hides the wait.
        if (x + 48 <= g.width) {
            // x + 48 is the right edge of the macroblock two ahead, so the last two macroblocks of
            // a row prefetch nothing and the addresses stay within the row.
            for (int r = 0; r < 16; ++r)
                __builtin_prefetch(src->luma() + lumaAt + 32 + r * g.lumaStride);
            for (int r = 0; r < 8; ++r) {
                __builtin_prefetch(src->u() + chromaAt + 16 + r * g.chromaStride);
                __builtin_prefetch(src->v() + chromaAt + 16 + r * g.chromaStride);
            }
        }
        // Likewise the references around the co-located block, where most vectors point.
        if (x + 48 <= g.width)
            for (const YuvPicture* ref :
                 {needForward ? p.forwardReference : nullptr, needBackward ? p.backwardReference : nullptr})
                if (ref)
                    for (int r = 0; r < 16; ++r)
                        __builtin_prefetch(ref->luma() + lumaAt + 32 + r * g.lumaStride);

        // Ties keep the earlier candidate: bidirectional, then forward, then backward.
        int best = 0;
        if (f.bidirectional) {
            Candidate& bi = candidates[0];
            bi.kind = MB_KIND_BIDIRECTIONAL;
            bi.forward = insidePicture(vectorOf(f.c, mb), x, y, g);
            bi.backward = insidePicture(vectorOf(f.d, mb), x, y, g);
            fetchLuma(k, p.forwardReference, g, x, y, bi.forward, forwardBlock);
            fetchLuma(k, p.backwardReference, g, x, y, bi.backward, backwardBlock);
            // The kernel interpolates the two blocks into bi.prediction, leaves the difference in
            // bi.residual and returns the error, so all three fields are valid after one call.
            bi.error =
                k.diffInterpolated16x16_SE(current, forwardBlock, backwardBlock, bi.prediction, bi.residual);

            Candidate& fw = candidates[1];
            fw.kind = MB_KIND_FORWARD;
            fw.forward = insidePicture(vectorOf(f.a, mb), x, y, g);
            fw.backward = Vector{0, 0};
            fetchLuma(k, p.forwardReference, g, x, y, fw.forward, fw.prediction);
            fw.error = k.diff16x16_SE(current, fw.prediction, fw.residual);
            if (fw.error < candidates[best].error) best = 1;

            Candidate& bw = candidates[2];
            bw.kind = MB_KIND_BACKWARD;
            bw.forward = Vector{0, 0};
            bw.backward = insidePicture(vectorOf(f.b, mb), x, y, g);
            fetchLuma(k, p.backwardReference, g, x, y, bw.backward, bw.prediction);
            bw.error = k.diff16x16_SE(current, bw.prediction, bw.residual);
            // Compared with the better of the first two. Errors of 9000, 9000 and 8500 keep best
            // at 0 in the forward test and then move it to 2.
            if (bw.error < candidates[best].error) best = 2;
        } else {
            Candidate& one = candidates[0];
            one.kind = f.direction;
            const Vector v = insidePicture(vectorOf(f.single, mb), x, y, g);
            one.forward = f.direction == MB_KIND_FORWARD ? v : Vector{0, 0};
            one.backward = f.direction == MB_KIND_BACKWARD ? v : Vector{0, 0};
            const YuvPicture* ref = f.direction == MB_KIND_FORWARD ? p.forwardReference : p.backwardReference;
            fetchLuma(k, ref, g, x, y, v, one.prediction);
            one.error = k.diff16x16_SE(current, one.prediction, one.residual);
        }
        const Candidate& chosen = candidates[best];

        // Intra when the source is flatter than what the prediction leaves to code.
        const uint8_t intraClass = p.classes[mb] & 0x7f;
        // Both tests must hold. An error of 16384 stays predicted however flat the source is; from
        // 16385 on, the error is turned into an intra class that must be strictly above the
        // source's own class, read without its top bit.
        if (chosen.error > kIntraErrorThreshold && intraClass < quantizeIntraActivity(chosen.error)) {
            k.put16x16_byte2short(current, coef);
            k.get8x8_byte2short(src->u() + chromaAt, coef + 256, g.chromaStride);
            k.get8x8_byte2short(src->v() + chromaAt, coef + 320, g.chromaStride);
            // Adding the decoded samples to zero later gives the intra macroblock.
            k.zap16x16(rec->luma() + lumaAt, g.lumaStride);
            k.zap8x8(rec->u() + chromaAt, g.chromaStride);
            k.zap8x8(rec->v() + chromaAt, g.chromaStride);
            // The picture header code searches the records of all macroblocks for its f_codes, so
            // vectors left from a previous picture would count if they were not cleared.
            p.forwardRecords[mb] = VectorRecord{};
            p.backwardRecords[mb] = VectorRecord{};
            if (standard == Standard::Mpeg2) p.motionInfo[mb] = Mpeg2MotionInfo{2, 0, 0};
            p.kinds[mb] = MB_KIND_INTRA;
            // classes[mb] is left alone here and keeps its intra class.
            continue;
        }

        k.put16x16_byte(chosen.prediction, rec->luma() + lumaAt, g.lumaStride);
        // Moves the residual into the coefficient array and replaces the intra class with an inter
        // class, so from now on a class can only be read together with the macroblock's kind. This
        // must follow the intra test, which needs the old value.
        p.classes[mb] = quantizeInterActivity(k.put16x16_MAD(chosen.residual, coef));

        // MB_KIND_BIDIRECTIONAL is 0x18, both direction bits together, so each of these tests also
        // holds for it.
        const bool usesForward = chosen.kind & MB_KIND_FORWARD;
        const bool usesBackward = chosen.kind & MB_KIND_BACKWARD;
        const uint8_t* forwardPlanes[2] = {nullptr, nullptr};
        const uint8_t* backwardPlanes[2] = {nullptr, nullptr};
        if (usesForward) {
            forwardPlanes[0] = p.forwardReference->u();
            forwardPlanes[1] = p.forwardReference->v();
        }
        if (usesBackward) {
            backwardPlanes[0] = p.backwardReference->u();
            backwardPlanes[1] = p.backwardReference->v();
        }
        const uint8_t* sourcePlanes[2] = {src->u(), src->v()};
        uint8_t* targetPlanes[2] = {rec->u(), rec->v()};
        for (int plane = 0; plane < 2; ++plane) {
            uint8_t* target = targetPlanes[plane] + chromaAt;
            if (usesForward && usesBackward) {
                fetchChroma(k, forwardPlanes[plane], g, x, y, chosen.forward, chromaForward);
                fetchChroma(k, backwardPlanes[plane], g, x, y, chosen.backward, chromaBackward);
                k.interpolate8x8(chromaForward, chromaBackward, target, g.chromaStride);
            } else if (usesForward) {
                fetchChroma(k, forwardPlanes[plane], g, x, y, chosen.forward, chromaForward);
                k.put8x8_byte(chromaForward, target, g.chromaStride);
            } else {
                fetchChroma(k, backwardPlanes[plane], g, x, y, chosen.backward, chromaBackward);
                k.put8x8_byte(chromaBackward, target, g.chromaStride);
            }
            // target has to hold the finished prediction by now, because the residual is taken
            // from it. U goes to offset 256, V to 256 + 64 = 320.
            k.diff8x8_byte2short(sourcePlanes[plane] + chromaAt, target, coef + 256 + 64 * plane,
                                 g.chromaStride);
        }

        p.forwardRecords[mb] = usesForward ? recordOf(chosen.forward, standard) : VectorRecord{};
        p.backwardRecords[mb] = usesBackward ? recordOf(chosen.backward, standard) : VectorRecord{};
        if (standard == Standard::Mpeg2) p.motionInfo[mb] = Mpeg2MotionInfo{2, 0, 1};
        p.kinds[mb] = chosen.kind;
    }
    return true;
}

// Any other kind must be turned away here: decide would require no reference for it and then read
// the backward one.
bool unidir(const MacroblockPictures& p, const MotionVectorField* field, MacroblockKind direction, Standard s,
            const char* function) {
    if (direction != MB_KIND_FORWARD && direction != MB_KIND_BACKWARD) {
        printError(function, "One-way prediction must be forward or backward.");
        return false;
    }
    Fields f;
    f.single = field;
    f.direction = direction;
    return decide(p, f, s, function);
}

// a and b are also tested as candidates of their own, so they are needed even when c and d are
// given.
bool bidir(const MacroblockPictures& p, const MotionVectorField* a, const MotionVectorField* b,
           const MotionVectorField* c, const MotionVectorField* d, Standard s, const char* function) {
    Fields f;
    f.bidirectional = true;
    f.a = a;
    f.b = b;
    // Without a joint candidate the forward and backward vectors form it.
    f.c = c ? c : a;
    // The two fallbacks are independent, so a given c can be paired with b.
    f.d = d ? d : b;
    return decide(p, f, s, function);
}

}  // namespace

bool mcUnidirMpeg1(const MacroblockPictures& pictures, const MotionVectorField* field,
                   MacroblockKind direction) {
    return unidir(pictures, field, direction, Standard::Mpeg1, "mcUnidirMpeg1");
}

bool mcUnidirMpeg2pro(const MacroblockPictures& pictures, const MotionVectorField* field,
                      MacroblockKind direction) {
    return unidir(pictures, field, direction, Standard::Mpeg2, "mcUnidirMpeg2pro");
}

bool mcBidirMpeg1(const MacroblockPictures& pictures, const MotionVectorField* forward,
                  const MotionVectorField* backward, const MotionVectorField* bidirectionalForward,
                  const MotionVectorField* bidirectionalBackward) {
    return bidir(pictures, forward, backward, bidirectionalForward, bidirectionalBackward, Standard::Mpeg1,
                 "mcBidirMpeg1");
}

bool mcBidirMpeg2pro(const MacroblockPictures& pictures, const MotionVectorField* forward,
                     const MotionVectorField* backward, const MotionVectorField* bidirectionalForward,
                     const MotionVectorField* bidirectionalBackward) {
    return bidir(pictures, forward, backward, bidirectionalForward, bidirectionalBackward, Standard::Mpeg2,
                 "mcBidirMpeg2pro");
}

}  // namespace quenmark
