#include "videoEncoder4x4/pictureCoding4x4.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "bitAlloc/vbvBitWriterSink.h"
#include "block/blockKernels.h"
#include "dataFormat/PictureFlags.h"
#include "dct/dct.h"
#include "motion/activity4x4.h"
#include "quantize4x4/quantize4x4.h"
#include "systemCalls/logfile.h"
#include "videoEncoder/codingSupport.h"
#include "videoEncoder/predictionSupport.h"
#include "videostream/macroblockWriter.h"
#include "videostream/vlcTables.h"

namespace quenmark {

namespace {

using prediction::chromaVector;
using prediction::fetchHalfPel;
using prediction::fieldFits;
using prediction::Geometry;
using prediction::samePicture;
using prediction::Vector;
using prediction::vectorOf;

using coding::dumpReconstruction;
using coding::forEachCodingBlock;
using coding::mainLevelFCodes;
using coding::recordsOf;
using coding::skipAllowed;
using coding::takeVectors;
using coding::vbvDelayInRange;

// MPEG-2 uses f_code 15 for a direction without vectors. prepareHeader starts from it and replaces
// only the directions the picture type uses.
constexpr int kUnusedFCode = 15;

// ---- Prediction over 8x8 areas ----

struct Candidate {
    MacroblockKind kind;
    Vector forward, backward;
    uint32_t error;
    // Each candidate keeps its own prediction and residual, so the winner's luma can be stored
    // without fetching or subtracting again.
    alignas(16) uint8_t prediction[64];
    alignas(16) int16_t residual[64];
};

// Fixes the block size at 8. In a picture 360 wide, a block at x = 344 may move by at most 2 *
// (360 - 8 - 344) = 16 half-pels to the right, and a block at x = 0 not at all to the left.
Vector insidePicture(Vector v, int x, int y, const Geometry& g) {
    return prediction::insidePicture(v, x, y, 8, g);
}

void fetchLuma(const BlockKernels& k, const YuvPicture* reference, const Geometry& g, int x, int y, Vector v,
               uint8_t* block) {
    // The braces fill HalfPelForms by position: full, half in x, half in y, half in both. A
    // swapped pair would still compile but fetch the wrong samples.
    fetchHalfPel({k.get8x8_fp, k.get8x8_hpX, k.get8x8_hpY, k.get8x8_hpXY}, reference->luma(), g.lumaStride, x,
                 y, v, block);
}

// Takes the luma position and luma vector and halves both here. A dx of -3 becomes -1, which
// fetchHalfPel splits into one sample to the left and a half-pel step back to the right.
void fetchChroma(const BlockKernels& k, const uint8_t* plane, const Geometry& g, int x, int y, Vector v,
                 uint8_t* block) {
    fetchHalfPel({k.get4x4_fp, k.get4x4_hpX, k.get4x4_hpY, k.get4x4_hpXY}, plane, g.chromaStride, x / 2,
                 y / 2, chromaVector(v), block);
}

// The stream codes the vector at double size.
VectorRecord recordOf(Vector v) {
    // A vector of 3 half-pels is recorded as 6, and both entries of the record get the same value.
    // The f_code search reads these doubled values, so it sizes the codes for what is really
    // written.
    VectorRecord r{};
    r.horizontal0 = r.horizontal1 = 2 * v.dx;
    r.vertical0 = r.vertical1 = 2 * v.dy;
    return r;
}

// Chooses the prediction of each macroblock and fills its coefficients with the residual, or with
// the samples themselves for intra. When bidirectional is set, a is the forward and b the backward
// field; otherwise a belongs to the given direction and b is not read. The checks all come before
// the loop, so a false return has changed neither the fields nor the reconstruction.
bool decide4x4(const MacroblockPictures& p, const MotionVectorField* a, const MotionVectorField* b,
               MacroblockKind direction, bool bidirectional, const char* function) {
    const YuvPicture* src = p.source;
    if (src == nullptr || src->lumaOffset == 0 || src->lumaWidth == 0 || src->lumaHeight == 0 ||
        src->lumaWidth % 8 != 0 || src->lumaHeight % 8 != 0) {
        printError(function, "No coding picture, or its size is not a multiple of 8.");
        return false;
    }
    Geometry g;
    g.width = src->lumaWidth;
    g.height = src->lumaHeight;
    // The kernels step through source, references and reconstruction with these two strides, so
    // the planes must be stored without padding between rows.
    g.lumaStride = g.width;
    g.chromaStride = g.width / 2;
    g.mbWidth = static_cast<uint32_t>(g.width / 8);
    g.macroblocks = g.mbWidth * static_cast<uint32_t>(g.height / 8);
    if (!samePicture(src, g) || !samePicture(p.reconstruction, g)) {
        printError(function, "Coding and reconstructed pictures must be 8-bit 4:2:0 pictures of %dx%d.",
                   g.width, g.height);
        return false;
    }
    if (p.coefficients == nullptr || p.kinds == nullptr || p.classes == nullptr ||
        p.forwardRecords == nullptr || p.backwardRecords == nullptr || p.motionInfo == nullptr) {
        printError(function, "Missing macroblock fields.");
        return false;
    }
    const bool needForward = bidirectional || direction == MB_KIND_FORWARD;
    const bool needBackward = bidirectional || direction == MB_KIND_BACKWARD;
    if ((needForward && !samePicture(p.forwardReference, g)) ||
        (needBackward && !samePicture(p.backwardReference, g))) {
        printError(function, "Missing reference picture of %dx%d.", g.width, g.height);
        return false;
    }
    if (!fieldFits(a, g) || (bidirectional && !fieldFits(b, g))) {
        printError(function, "Motion vector fields do not match the picture of %u macroblocks.",
                   g.macroblocks);
        return false;
    }

    const BlockKernels& k = blockKernels();
    YuvPicture* rec = p.reconstruction;
    alignas(16) uint8_t current[64];
    alignas(16) uint8_t forwardBlock[64];
    alignas(16) uint8_t backwardBlock[64];
    alignas(16) uint8_t chromaForward[16];
    alignas(16) uint8_t chromaBackward[16];
    Candidate candidates[3];

    for (uint32_t mb = 0; mb < g.macroblocks; ++mb) {
        const int x = static_cast<int>(mb % g.mbWidth) * 8;
        const int y = static_cast<int>(mb / g.mbWidth) * 8;
        const int lumaAt = y * g.lumaStride + x;
        const int chromaAt = (y / 2) * g.chromaStride + x / 2;
        // Within a macroblock, entries 0 to 63 are luma, 64 to 79 are U and 80 to 95 are V.
        int16_t* coef = p.coefficients + size_t{mb} * kCoefficientsPerMacroblock4x4;
        k.get8x8_fp(src->luma() + lumaAt, current, g.lumaStride);

        // Ties keep the earlier candidate: bidirectional, then forward, then backward.
        int best = 0;
        if (bidirectional) {
            // The clamped vector is both fetched with and stored in the candidate, so the vector
            // in the stream is the one the samples came from.
            const Vector fv = insidePicture(vectorOf(a, mb), x, y, g);
            const Vector bv = insidePicture(vectorOf(b, mb), x, y, g);
            fetchLuma(k, p.forwardReference, g, x, y, fv, forwardBlock);
            fetchLuma(k, p.backwardReference, g, x, y, bv, backwardBlock);
            Candidate& bi = candidates[0];
            bi.kind = MB_KIND_BIDIRECTIONAL;
            bi.forward = fv;
            bi.backward = bv;
            bi.error =
                k.diffInterpolated8x8_SE(current, forwardBlock, backwardBlock, bi.prediction, bi.residual);

            // The one-way trials reuse the two blocks already fetched, so three candidates cost
            // only two luma fetches.
            Candidate& fw = candidates[1];
            fw.kind = MB_KIND_FORWARD;
            fw.forward = fv;
            fw.backward = Vector{0, 0};
            std::memcpy(fw.prediction, forwardBlock, sizeof forwardBlock);
            fw.error = k.diff8x8_SE(current, fw.prediction, fw.residual);
            if (fw.error < candidates[best].error) best = 1;

            Candidate& bw = candidates[2];
            bw.kind = MB_KIND_BACKWARD;
            bw.forward = Vector{0, 0};
            bw.backward = bv;
            std::memcpy(bw.prediction, backwardBlock, sizeof backwardBlock);
            bw.error = k.diff8x8_SE(current, bw.prediction, bw.residual);
            if (bw.error < candidates[best].error) best = 2;
        } else {
            Candidate& one = candidates[0];
            one.kind = direction;
            const Vector v = insidePicture(vectorOf(a, mb), x, y, g);
            // The unused direction gets a zero vector; the kind decides later which of the two is
            // read.
            one.forward = direction == MB_KIND_FORWARD ? v : Vector{0, 0};
            one.backward = direction == MB_KIND_BACKWARD ? v : Vector{0, 0};
            const YuvPicture* ref = direction == MB_KIND_FORWARD ? p.forwardReference : p.backwardReference;
            fetchLuma(k, ref, g, x, y, v, one.prediction);
            one.error = k.diff8x8_SE(current, one.prediction, one.residual);
        }
        const Candidate& chosen = candidates[best];

        // The top bit of the class byte is left out of the comparison. Intra needs an error above
        // the threshold and a picture class below the class of that error: with class 5, an error
        // of class 6 gives intra, while one of class 5 stays predicted.
        const uint8_t intraClass = p.classes[mb] & 0x7f;
        if (chosen.error > kIntraErrorThreshold && intraClass < quantizeIntraActivity4x4(chosen.error)) {
            k.put8x8_byte2short(current, coef);
            k.get4x4_byte2short(src->u() + chromaAt, coef + 64, g.chromaStride);
            k.get4x4_byte2short(src->v() + chromaAt, coef + 80, g.chromaStride);
            // Adding the decoded samples to zero later gives the intra area.
            k.zap8x8(rec->luma() + lumaAt, g.lumaStride);
            k.zap4x4(rec->u() + chromaAt, g.chromaStride);
            k.zap4x4(rec->v() + chromaAt, g.chromaStride);
            // The f_code search runs over the records without looking at the kinds, so vectors
            // left from an earlier picture must be cleared here or they could enlarge the codes.
            p.forwardRecords[mb] = VectorRecord{};
            p.backwardRecords[mb] = VectorRecord{};
            p.motionInfo[mb] = Mpeg2MotionInfo{2, 0, 0};
            p.kinds[mb] = MB_KIND_INTRA;
            continue;
        }

        // From here on the reconstruction holds the prediction; for a P picture the decoded
        // residual is added to it at the end of encodePicture4x4.
        k.put8x8_byte(chosen.prediction, rec->luma() + lumaAt, g.lumaStride);
        // Replaces the picture's own class by that of the residual. The bit allocation and the
        // quantiser choice read this row afterwards, so they see the activity of what is really
        // coded.
        p.classes[mb] = quantizeInterActivity4x4(k.put8x8_MAD(chosen.residual, coef));

        // The kind is read as a set of bits: a bidirectional macroblock has both the forward and
        // the backward bit.
        const bool usesForward = chosen.kind & MB_KIND_FORWARD;
        const bool usesBackward = chosen.kind & MB_KIND_BACKWARD;
        const uint8_t* sourcePlanes[2] = {src->u(), src->v()};
        uint8_t* targetPlanes[2] = {rec->u(), rec->v()};
        for (int plane = 0; plane < 2; ++plane) {
            uint8_t* target = targetPlanes[plane] + chromaAt;
            if (usesForward)
                fetchChroma(k, plane ? p.forwardReference->v() : p.forwardReference->u(), g, x, y,
                            chosen.forward, chromaForward);
            if (usesBackward)
                fetchChroma(k, plane ? p.backwardReference->v() : p.backwardReference->u(), g, x, y,
                            chosen.backward, chromaBackward);
            if (usesForward && usesBackward)
                k.interpolate4x4(chromaForward, chromaBackward, target, g.chromaStride);
            else
                k.put4x4_byte(usesForward ? chromaForward : chromaBackward, target, g.chromaStride);
            // The chroma prediction was written straight into the reconstruction and is subtracted
            // from there, so this must come after the target block is filled.
            k.diff4x4_byte2short(sourcePlanes[plane] + chromaAt, target, coef + 64 + 16 * plane,
                                 g.chromaStride);
        }

        p.forwardRecords[mb] = usesForward ? recordOf(chosen.forward) : VectorRecord{};
        p.backwardRecords[mb] = usesBackward ? recordOf(chosen.backward) : VectorRecord{};
        p.motionInfo[mb] = Mpeg2MotionInfo{2, 0, 1};
        p.kinds[mb] = chosen.kind;
    }
    return true;
}

// ---- The picture writers ----

int macroblockQuantiser(CodingContext& ctx, int pictureType, uint8_t kind, uint32_t activityClass,
                        uint32_t allocation, bool intra) {
    int table = BIT_TABLE_I;
    if (!intra) table = (pictureType == 3 && kind == MB_KIND_BIDIRECTIONAL) ? BIT_TABLE_B : BIT_TABLE_P;
    return std::clamp(getQuantiserScale(*ctx.rc, table, activityClass, allocation), 1, 31);
}

// Past the picture's budget (or with a starved window) the rate control asks for no AC levels,
// the coefficient limit 0; the 4x4 quantisers know no other limit.
void dropLevels(QuantizedBlock blocks[6]) {
    // Only the pair counts are cleared. For a predicted macroblock the caller must clear the coded
    // block pattern as well, or empty blocks would be announced in the stream.
    for (int b = 0; b < 6; ++b)
        blocks[b].pairCount = 0;
}

// Quantises and writes the macroblocks in raster order, one slice per row. On the way kinds turns
// from the decided kind into the written macroblock_type, and bits from the allocation into the
// bits used. The local quantiser, DC predictors and layer state mirror what a decoder holds at the
// same point, so they may change only when the stream changes them.
int codeMacroblocks(CodingContext& ctx, int pictureType, const uint8_t* classRow, uint64_t pictureStart) {
    PictureFields& f = *ctx.fields;
    BitWriterState& w = *ctx.writer;
    MacroblockLayerState layer;
    beginPictureLayer(layer, 2, pictureType, static_cast<int>(f.mbWidth));
    for (int s = 0; s < 2; ++s)
        for (int t = 0; t < 2; ++t)
            layer.fCode[s][t] = ctx.extension->f_code[s][t];
    QuantizerState qs;
    QuantizedBlock blocks[6];
    int current = 0;
    for (uint32_t i = 0; i < f.macroblocks; ++i) {
        // Taken before the slice header, so its bits are charged to the first macroblock of the
        // row.
        const uint64_t before = w.bitsWritten();
        const bool sliceStart = i % f.mbWidth == 0;
        const bool sliceEnd = (i + 1) % f.mbWidth == 0;
        const uint8_t kind = f.kinds[i];
        const bool intra = (kind & MB_KIND_INTRA) != 0;
        int16_t* mb = f.coefficients + size_t{i} * kCoefficientsPerMacroblock4x4;
        const uint32_t allocation = f.bits[i];
        const int q = macroblockQuantiser(ctx, pictureType, kind, classRow[i], allocation, intra);
        // Read anew for each macroblock, because the rate control is updated after every one.
        const bool floors = ctx.rc->coefficientLimit == 0;
        if (sliceStart) {
            // Slice positions count from 1: with 45 macroblocks per row, macroblock 90 opens slice
            // 3.
            if (!putSliceHeader(w, layer, static_cast<int>(i / f.mbWidth + 1), q)) {
                printError("codeMacroblocks4x4", "slice header out of range at macroblock %u", i);
                return ENCODER_HEADER_RANGE;
            }
            // The slice header already carries q, so the first macroblock of a slice need not send
            // it again.
            current = q;
            qs.resetDcPredictors();
        }
        MacroblockData d;
        d.quantiserScaleCode = q;
        d.blocks = blocks;
        int written;
        if (intra) {
            mpeg2QuantizeIntraMB4x4up(mb, q, qs, blocks);
            if (floors) dropLevels(blocks);
            // The quantiser is sent only on a change: with 6 in force and q = 8 the macroblock
            // carries MB_QUANT, and 8 becomes the current value below.
            d.type = MB_INTRA | (q != current ? MB_QUANT : 0u);
            written = putMacroblock(w, layer, static_cast<int>(i), d);
            if (written < 0) {
                printError("codeMacroblocks4x4", "intra macroblock %u cannot be coded", i);
                return ENCODER_HEADER_RANGE;
            }
            // B pictures are not rebuilt, so their coefficients are not needed after writing.
            if (pictureType != 3) mpeg2DequantizeIntraMB4x4down(mb, q, blocks);
        } else {
            int cbp = mpeg2QuantizeInterMB4x4up_sse(mb, q, blocks);
            if (floors) {
                dropLevels(blocks);
                cbp = 0;
            }
            d.type = kind & (MB_FORWARD | MB_BACKWARD);
            // A macroblock without coded blocks cannot carry a quantiser, so a changed q is not
            // signalled in that case.
            if (cbp) {
                d.type |= MB_PATTERN | (q != current ? MB_QUANT : 0u);
                d.codedBlockPattern = static_cast<unsigned>(cbp);
            }
            takeVectors(d, f, i);
            // MPEG-2 does not allow the first or last macroblock of a slice to be skipped,
            // whatever its content.
            const bool skipped = !sliceStart && !sliceEnd && skipAllowed(layer, pictureType, d);
            if (skipped) {
                written = 0;
                f.motionInfo[i] = Mpeg2MotionInfo{};
            } else {
                written = putMacroblock(w, layer, static_cast<int>(i), d);
                if (written < 0) {
                    printError("codeMacroblocks4x4", "predicted macroblock %u cannot be coded", i);
                    return ENCODER_HEADER_RANGE;
                }
            }
            if (pictureType == 2) {
                // The array must end up with the residual a decoder would see. Without a written
                // pattern that is zero; the transformed values left there would otherwise be added
                // to the prediction and the reference would drift.
                if (!skipped && (written & MB_PATTERN))
                    mpeg2DequantizeInterMB4x4down(mb, q, blocks);
                else
                    std::memset(mb, 0, kCoefficientsPerMacroblock4x4 * sizeof(int16_t));
            }
            // MPEG-2 resets the DC prediction after any macroblock that is not intra, skipped ones
            // included.
            qs.resetDcPredictors();
        }
        // Follows only quantisers that were written. If q is 9 but nothing was coded while 7 is in
        // force, the decoder still has 7, and the next coded macroblock with 9 must announce it.
        if (written & MB_QUANT) current = q;
        f.kinds[i] = static_cast<uint8_t>(written);
        f.quantisers[i] = static_cast<uint8_t>(q);
        // A skipped macroblock counts 0 bits; the larger address step it causes is charged to the
        // next one written.
        const auto taken = static_cast<uint32_t>(w.bitsWritten() - before);
        f.bits[i] = taken;
        addMacroblockBits(*ctx.rc, taken, allocation);
    }
    endPictureRateControl(*ctx.rc);
    VbvBitWriterSink sink(w, pictureStart);
    return updateBitrateControl(*ctx.rc, sink);
}

int putPicture(CodingContext& ctx, const PictureInput& in, int pictureType, const uint8_t* classRow,
               const char* function) {
    // Checked before anything is written, because the extension is dereferenced both while
    // preparing the header and in the macroblock loop.
    if (ctx.mpegStandard != 2 || ctx.extension == nullptr) {
        printError(function, "This function supports only MPEG-2 encoding.");
        return ENCODER_HEADER_RANGE;
    }
    int r;
    if (pictureType == 1)
        r = prepare_I_pictureHeader4x4(ctx, *in.picture);
    else if (pictureType == 2)
        r = prepare_P_pictureHeader4x4(ctx, *in.picture);
    else
        r = prepare_B_pictureHeader4x4(ctx, *in.picture);
    if (r != ENCODER_OK) return r;
    // Marks where the picture header begins, after any sequence or GOP header; the rate control
    // gets this position with the writer at the end of the picture.
    const uint64_t start = ctx.writer->bitsWritten();
    const uint32_t headerBits = putPictureHeader(*ctx.writer, *ctx.header, 2);
    beginPictureRateControl(*ctx.rc, static_cast<uint32_t>(pictureType), headerBits);
    return codeMacroblocks(ctx, pictureType, classRow, start);
}

int prepareHeader(CodingContext& ctx, const YuvPicture& picture, int type, const char* function) {
    PictureHeaderState& h = *ctx.header;
    const PictureFields& f = *ctx.fields;
    // The header field has 10 bits, so the count wraps: 1027 is written as 3.
    h.temporal_reference = static_cast<int>(picture.temporalReference & 0x3FF);
    h.picture_coding_type = type;
    h.vbv_delay = ctx.rc->vbvDelay;
    if (!vbvDelayInRange(h.vbv_delay, function)) return ENCODER_HEADER_RANGE;
    // In MPEG-2 the picture header carries 7 here and the real codes go into the picture coding
    // extension.
    h.forward_f_code = h.backward_f_code = 7;
    h.full_pel_forward_vector = h.full_pel_backward_vector = 0;
    int codes[2][2] = {{kUnusedFCode, kUnusedFCode}, {kUnusedFCode, kUnusedFCode}};
    // Relies on the records of this picture being final, so prediction must have run first. P
    // pictures search the forward records, B pictures both sets.
    if (type >= 2) {
        codes[0][0] = get_f_code_horizontal(recordsOf(f.forwardRecords), f.macroblocks);
        codes[0][1] = get_f_code_vertical(recordsOf(f.forwardRecords), f.macroblocks);
    }
    if (type == 3) {
        codes[1][0] = get_f_code_horizontal(recordsOf(f.backwardRecords), f.macroblocks);
        codes[1][1] = get_f_code_vertical(recordsOf(f.backwardRecords), f.macroblocks);
    }
    for (int s = 0; s < 2; ++s)
        for (int t = 0; t < 2; ++t)
            ctx.extension->f_code[s][t] = codes[s][t];
    if (type >= 2 && !mainLevelFCodes(codes[0][0], codes[0][1], 0, function)) return ENCODER_HEADER_RANGE;
    if (type == 3 && !mainLevelFCodes(codes[1][0], codes[1][1], 1, function)) return ENCODER_HEADER_RANGE;
    return ENCODER_OK;
}

}  // namespace

bool initEncodePicture4x4(PictureFields& f, uint32_t width, uint32_t height) {
    // One macroblock covers 8x8 luma samples here, so 360x288 gives a grid of 45x36, or 1620
    // macroblocks.
    return allocatePictureFields(f, width / 8, height / 8, kCoefficientsPerMacroblock4x4,
                                 "initEncodePicture4x4");
}

bool mcUnidir4x4(const MacroblockPictures& pictures, const MotionVectorField* field,
                 MacroblockKind direction) {
    // decide4x4 treats any one-way direction other than forward as backward when it picks the
    // reference, so other kinds are stopped here.
    if (direction != MB_KIND_FORWARD && direction != MB_KIND_BACKWARD) {
        printError("mcUnidir4x4", "One-way prediction must be forward or backward.");
        return false;
    }
    return decide4x4(pictures, field, nullptr, direction, false, "mcUnidir4x4");
}

bool mcBidir4x4(const MacroblockPictures& pictures, const MotionVectorField* forward,
                const MotionVectorField* backward) {
    return decide4x4(pictures, forward, backward, MB_KIND_BIDIRECTIONAL, true, "mcBidir4x4");
}

// Used when a picture has no prediction at all. The block order must agree with the layout
// decide4x4 fills, since the same transform and quantisers follow.
void copyCodingPicture4x4_byte2short(const YuvPicture& p, int16_t* coefficients) {
    forEachCodingBlock<4>(p, [&](size_t at, const uint8_t* pixels, int stride) {
        get4x4_byte2short(pixels, coefficients + at, stride);
    });
}

void copyCodingPicture4x4_short2byte(const int16_t* coefficients, YuvPicture& p) {
    forEachCodingBlock<4>(p, [&](size_t at, uint8_t* pixels, int stride) {
        put4x4_short2byte(coefficients + at, pixels, stride);
    });
}

// Adds to what the picture already holds, so the prediction, or zero for an intra area, must have
// been stored there before.
void addCodingPicture4x4_short2byte(const int16_t* coefficients, YuvPicture& p) {
    forEachCodingBlock<4>(p, [&](size_t at, uint8_t* pixels, int stride) {
        add4x4_short2byte(coefficients + at, pixels, stride);
    });
}

// The numbers 1, 2 and 3 passed here and below are the MPEG picture_coding_type values for I, P
// and B; they go into the header and also select the branches.
int prepare_I_pictureHeader4x4(CodingContext& ctx, const YuvPicture& picture) {
    return prepareHeader(ctx, picture, 1, "prepare_I_pictureHeader4x4");
}
int prepare_P_pictureHeader4x4(CodingContext& ctx, const YuvPicture& picture) {
    return prepareHeader(ctx, picture, 2, "prepare_P_pictureHeader4x4");
}
int prepare_B_pictureHeader4x4(CodingContext& ctx, const YuvPicture& picture) {
    return prepareHeader(ctx, picture, 3, "prepare_B_pictureHeader4x4");
}

// classRow must be the row the bit allocation used, as the quantiser is looked up from class and
// allocation together.
int put_I_picture4x4(CodingContext& ctx, const PictureInput& in, const uint8_t* classRow) {
    return putPicture(ctx, in, 1, classRow, "put_I_picture4x4");
}
int put_P_picture4x4(CodingContext& ctx, const PictureInput& in, const uint8_t* classRow) {
    return putPicture(ctx, in, 2, classRow, "put_P_picture4x4");
}
int put_B_picture4x4(CodingContext& ctx, const PictureInput& in, const uint8_t* classRow) {
    return putPicture(ctx, in, 3, classRow, "put_B_picture4x4");
}

// Codes one whole picture. A failure in prediction or bit allocation returns before any bit of the
// picture is written; a failure in the macroblock loop returns after part of it has gone out.
int encodePicture4x4(CodingContext& ctx, const PictureInput& in) {
    PictureFields& f = *ctx.fields;
    const YuvPicture& picture = *in.picture;
    const uint32_t flags = picture.flags;
    int pictureType = 1;
    if (flags & (PICTURE_B | PICTURE_DUMMY_MASK))
        pictureType = 3;
    else if (flags & PICTURE_P)
        pictureType = 2;

    YuvPicture* info = in.count > 0 && in.infoPlanes ? in.infoPlanes[0] : nullptr;
    const bool hasInfo =
        info && info->lumaOffset && info->lumaWidth == f.macroblocks && info->lumaHeight >= 4;
    uint8_t* classRow = hasInfo ? info->luma() : f.classes;
    if (!hasInfo) std::memset(f.classes, 0, f.macroblocks);

    MacroblockPictures mp;
    mp.source = &picture;
    mp.forwardReference = in.forwardReference;
    mp.backwardReference = in.backwardReference;
    mp.reconstruction = in.reconstruction;
    mp.coefficients = f.coefficients;
    mp.kinds = f.kinds;
    mp.classes = classRow;
    mp.forwardRecords = f.forwardRecords;
    mp.backwardRecords = f.backwardRecords;
    mp.motionInfo = f.motionInfo;
    const bool forward = picture.forwardDistance != 0 && pictureType != 1;
    const bool backward = picture.backwardDistance != 0 && pictureType == 3;
    bool ok = true;
    if (forward && backward)
        ok = in.forwardReference && in.backwardReference && mcBidir4x4(mp, in.fields[0], in.fields[1]);
    else if (forward)
        ok = in.forwardReference && mcUnidir4x4(mp, in.fields[0], MB_KIND_FORWARD);
    else if (backward)
        ok = in.backwardReference && mcUnidir4x4(mp, in.fields[1], MB_KIND_BACKWARD);
    else {
        copyCodingPicture4x4_byte2short(picture, f.coefficients);
        std::memset(f.kinds, MB_KIND_INTRA, f.macroblocks);
        std::memset(f.forwardRecords, 0, sizeof(VectorRecord) * f.macroblocks);
        std::memset(f.backwardRecords, 0, sizeof(VectorRecord) * f.macroblocks);
        for (uint32_t i = 0; i < f.macroblocks; ++i)
            f.motionInfo[i] = Mpeg2MotionInfo{2, 0, 0};
    }
    if (!ok) {
        printError("encodePicture4x4",
                   "the picture's prediction could not be formed (references or vectors missing)");
        return ENCODER_BAD_INPUT;
    }

    // Residuals and intra samples share one array, so a single pass transforms both kinds.
    startForwardDCT4x4_sse(f.coefficients, static_cast<int>(f.macroblocks));

    RateControl& rc = *ctx.rc;
    // The window has at least one entry, even for a count of 0, and no more than the prediction
    // array or the local 64 can hold: count and capacity of 80 give 64.
    const uint32_t k = std::clamp<uint32_t>(in.count, 1, ctx.predictionCapacity);
    VbvWindowPicture window[64];
    const uint32_t n = std::min<uint32_t>(k, 64);
    for (uint32_t i = 0; i < n; ++i)
        window[i] = i < in.count && in.infoPlanes ? vbvWindowPictureOf(in.infoPlanes[i]) : VbvWindowPicture{};
    if (!hasInfo) {
        window[0] = VbvWindowPicture{};
        window[0].macroblocks = f.macroblocks;
    }
    // The flags come from the picture being coded, whatever its information plane says.
    window[0].flags = flags;
    std::span<VbvPredictionEntry> entries(ctx.prediction, n);
    // The order matters: the window prediction needs the decided kinds, the picture target is
    // drawn from its entries, and the allocation splits that target over the macroblocks.
    vbvPrediction(rc, std::span<const VbvWindowPicture>(window, n), entries, f.kinds);
    const int32_t target = pictureBitTargetAlloc(rc, entries);
    const uint32_t stride = hasInfo ? info->lumaStride() : 0;
    int r = bitAllocation(rc, f.kinds, classRow, stride, f.macroblocks, target, f.bits);
    if (r != 0) return r;

    if (pictureType == 3)
        r = put_B_picture4x4(ctx, in, classRow);
    else if (pictureType == 2)
        r = put_P_picture4x4(ctx, in, classRow);
    else
        r = put_I_picture4x4(ctx, in, classRow);
    if (r != ENCODER_OK) return r;

    if (pictureType != 3) {
        startInverseDCT4x4_sse(f.coefficients, static_cast<int>(f.macroblocks));
        if (pictureType == 1)
            copyCodingPicture4x4_short2byte(f.coefficients, *in.reconstruction);
        else
            addCodingPicture4x4_short2byte(f.coefficients, *in.reconstruction);
        dumpReconstruction(ctx.reconstructionDump, *in.reconstruction);
    }
    // Reached only when the picture was coded in full, so a failed picture does not advance the
    // time code.
    increaseGopTimeCode(*ctx.gop, ctx.sequence->frame_rate_code);
    return ENCODER_OK;
}

}  // namespace quenmark
