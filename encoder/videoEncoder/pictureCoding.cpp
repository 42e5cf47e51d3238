#include "videoEncoder/pictureCoding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "bitAlloc/vbvBitWriterSink.h"
#include "block/blockKernels.h"
#include "dataFormat/PictureFlags.h"
#include "dct/dct.h"
#include "systemCalls/logfile.h"
#include "videoEncoder/codingSupport.h"
#include "videostream/macroblockWriter.h"
#include "videostream/vlcTables.h"

namespace quenmark {

namespace {

using coding::dumpReconstruction;
using coding::forEachCodingBlock;
using coding::mainLevelFCodes;
using coding::make;
using coding::recordsOf;
using coding::skipAllowed;
using coding::takeVectors;
using coding::vbvDelayInRange;

constexpr int kUnusedFCode = 15;

// Frees a field and clears its pointer.
template <typename T>
void release(T*& p) {
    std::free(p);
    p = nullptr;
}

int vbvDelayOf(const RateControl& rc, bool fixed) {
    return fixed ? kVariableRateVbvDelay : rc.vbvDelay;
}

// Every macroblock of a dummy B picture in one direction: zero vector, no coded blocks. Only the
// first and last macroblock of a slice must be coded; the others are skipped, which repeats the
// same zero-vector prediction.
bool createDummyData(uint32_t mpegStandard, uint32_t mbWidth, uint32_t mbHeight, unsigned direction,
                     DummyData& out) {
    out = DummyData{};
    const uint32_t macroblocks = mbWidth * mbHeight;
    // Room for 4 bytes per macroblock, 16 per row and a fixed 256; a 45 by 30 picture gets 5400 +
    // 480 + 256 = 6136 bytes.
    const size_t capacity = size_t{macroblocks} * 4 + size_t{mbHeight} * 16 + 256;
    auto* block = static_cast<uint8_t*>(std::malloc(capacity));
    if (!block) return false;
    BitWriterState writer;
    writer.init(block, capacity);
    MacroblockLayerState layer;
    beginPictureLayer(layer, static_cast<int>(mpegStandard), 3, static_cast<int>(mbWidth));
    const int s = direction == MB_FORWARD ? 0 : 1;
    // These f_codes and full-pel flags must equal what insert_dummyB_data puts in the picture
    // header, because the decoder reads the vectors by the header's values: 1 for the direction in
    // use, and for the other 15 in MPEG-2 or 1 in MPEG-1.
    layer.fCode[s][0] = layer.fCode[s][1] = 1;
    layer.fCode[1 - s][0] = layer.fCode[1 - s][1] = mpegStandard == 2 ? kUnusedFCode : 1;
    layer.fullPel[0] = layer.fullPel[1] = mpegStandard == 1 ? 1 : 0;
    // MPEG-2 slices end with their macroblock row, while MPEG-1 gets one slice for the whole
    // picture. A 45 by 30 picture therefore codes at least 60 macroblocks in MPEG-2 and 2 in
    // MPEG-1.
    const uint32_t sliceLength = mpegStandard == 2 ? mbWidth : macroblocks;
    bool ok = true;
    for (uint32_t mb = 0; mb < macroblocks && ok; ++mb) {
        const bool first = mb % sliceLength == 0;
        const bool last = (mb + 1) % sliceLength == 0;
        if (first) ok = putSliceHeader(writer, layer, static_cast<int>(mb / mbWidth + 1), 1);
        MacroblockData d;
        d.type = direction;
        if (!first && !last && skipTestB(layer, d.type, d.vector, true)) continue;
        ok = ok && putMacroblock(writer, layer, static_cast<int>(mb), d) >= 0;
    }
    writer.align();
    if (ok) out.bytes = writer.take(&out.length);
    std::free(block);
    return ok && out.bytes != nullptr;
}

// An MPEG-1 B macroblock skipped behind a full-pel vector that is not zero: libmpeg2 repeats
// the vector, ffmpeg repeats it at half its length. Coding such a macroblock costs a few bits
// and both decoders then agree.
bool mpeg1FullPelRepeat(const MacroblockLayerState& layer, const MacroblockData& d) {
    if (layer.mpegStandard != 1) return false;
    for (int s = 0; s < 2; ++s) {
        const unsigned direction = s == 0 ? MB_FORWARD : MB_BACKWARD;
        // A direction the macroblock does not use is ignored, and one non-zero component is
        // enough. Zero vectors can still be skipped, since half of zero is zero.
        if ((d.type & direction) && layer.fullPel[s] && (d.vector[s][0] != 0 || d.vector[s][1] != 0))
            return true;
    }
    return false;
}

// The rate-controlled quantiser of a macroblock, clamped to what the standard can code.
int macroblockQuantiser(CodingContext& ctx, int pictureType, uint8_t kind, uint32_t activityClass,
                        uint32_t allocation, int16_t* mb, bool intra) {
    int table = BIT_TABLE_I;
    if (!intra) table = (pictureType == 3 && kind == MB_KIND_BIDIRECTIONAL) ? BIT_TABLE_B : BIT_TABLE_P;
    int q = getQuantiserScale(*ctx.rc, table, activityClass, allocation);
    if (ctx.mpegStandard == 2) return std::clamp(q, 1, 31);
    q = std::min(q, 31);
    // MPEG-1 can code levels only up to 255 in magnitude, which fine quantisers exceed most
    // easily, so below 4 the actual coefficients are examined. The inner max gives the check a
    // valid starting value, the final clamp bounds its result.
    if (q < 4) q = checkQntRange(mb, std::max(q, 1), intra, *ctx.matrices);
    return std::clamp(q, 1, 31);
}

// Turns an intra macroblock of a P or B picture into a zero-vector prediction without coded
// blocks, the cheapest macroblock there is: a P picture's reconstruction takes the co-located
// reference area. Returns the new kind.
uint8_t repeatReference(PictureFields& f, const PictureInput& in, uint32_t i) {
    // The forward reference is preferred; the backward one serves when the picture has no forward
    // distance or no forward picture was given.
    const bool forward = in.picture->forwardDistance != 0 && in.forwardReference != nullptr;
    const YuvPicture* reference = forward ? in.forwardReference : in.backwardReference;
    f.forwardRecords[i] = VectorRecord{};
    f.backwardRecords[i] = VectorRecord{};
    f.motionInfo[i] = Mpeg2MotionInfo{2, 0, 1};
    // B pictures are left out because encodePicture does not rebuild their reconstruction.
    if (reference && in.reconstruction && in.reconstruction != reference &&
        !(in.picture->flags & PICTURE_B)) {
        YuvPicture& r = *in.reconstruction;
        const uint32_t x = (i % f.mbWidth) * 16, y = (i / f.mbWidth) * 16;
        const size_t ls = r.lumaStride(), cs = r.chromaWidth;
        for (uint32_t row = 0; row < 16; ++row)
            std::memcpy(r.luma() + (y + row) * ls + x, reference->luma() + (y + row) * ls + x, 16);
        for (uint32_t row = 0; row < 8; ++row) {
            const size_t at = (y / 2 + row) * cs + x / 2;
            std::memcpy(r.u() + at, reference->u() + at, 8);
            std::memcpy(r.v() + at, reference->v() + at, 8);
        }
    }
    f.kinds[i] = forward ? MB_KIND_FORWARD : MB_KIND_BACKWARD;
    return f.kinds[i];
}

// The macroblock loop shared by the three picture types. The picture header is written already.
int codeMacroblocks(CodingContext& ctx, const PictureInput& in, int pictureType, const uint8_t* classRow,
                    uint64_t pictureStart) {
    // Expects transformed coefficients in f.coefficients and the allocation in f.bits.
    // pictureStart is the bit count from before the picture header. An error returns at once, with
    // the bits written so far left in the writer.
    PictureFields& f = *ctx.fields;
    BitWriterState& w = *ctx.writer;
    const bool fixed = in.fixedQuantiser != 0;
    const bool mpeg2 = ctx.mpegStandard == 2;
    MacroblockLayerState layer;
    beginPictureLayer(layer, static_cast<int>(ctx.mpegStandard), pictureType, static_cast<int>(f.mbWidth));
    if (mpeg2) {
        // The vectors must be coded with the f_codes chosen for the headers: MPEG-2 carries them
        // in the extension, MPEG-1 in the picture header itself.
        for (int s = 0; s < 2; ++s)
            for (int t = 0; t < 2; ++t)
                layer.fCode[s][t] = ctx.extension->f_code[s][t];
    } else {
        layer.fCode[0][0] = layer.fCode[0][1] = ctx.header->forward_f_code;
        layer.fCode[1][0] = layer.fCode[1][1] = ctx.header->backward_f_code;
        layer.fullPel[0] = ctx.header->full_pel_forward_vector;
        layer.fullPel[1] = ctx.header->full_pel_backward_vector;
    }
    QuantizerState qs;
    QuantizedBlock blocks[6];
    const uint32_t sliceLength = mpeg2 ? f.mbWidth : f.macroblocks;
    // The quantiser the decoder holds at this point, which is not always the last q chosen.
    int current = 0;
    for (uint32_t i = 0; i < f.macroblocks; ++i) {
        // Taken before a possible slice header, so its bits are charged to the first macroblock of
        // the slice.
        const uint64_t before = w.bitsWritten();
        const bool sliceStart = i % sliceLength == 0;
        const bool sliceEnd = (i + 1) % sliceLength == 0;
        uint8_t kind = f.kinds[i];
        bool intra = (kind & MB_KIND_INTRA) != 0;
        int16_t* mb = f.coefficients + size_t{i} * kCoefficientsPerMacroblock;
        // Must be read now, because the same entry is overwritten with the bits spent at the end
        // of the loop body.
        const uint32_t allocation = f.bits[i];
        int q;
        if (fixed) {
            q = static_cast<int>(in.fixedQuantiser);
            qs.coefficientLimit = kFullCoefficientLimit;
        } else {
            q = macroblockQuantiser(ctx, pictureType, kind, classRow[i], allocation, mb, intra);
            qs.coefficientLimit = ctx.rc->coefficientLimit;
            if (intra && pictureType != 1 && ctx.rc->macroblockAtFloors) {
                // Even DC-only intra costs more than the buffer holds: repeat the reference instead.
                kind = repeatReference(f, in, i);
                // Clearing intra sends the macroblock through the inter path below with its new
                // kind.
                intra = false;
            }
        }
        // The row number counts from 1. The slice header carries q, so the slice's first
        // macroblock never needs MB_QUANT, and DC prediction starts afresh as the standard
        // demands.
        if (sliceStart) {
            if (!putSliceHeader(w, layer, static_cast<int>(i / f.mbWidth + 1), q)) {
                printError("codeMacroblocks", "slice header out of range at macroblock %u", i);
                return ENCODER_HEADER_RANGE;
            }
            current = q;
            qs.resetDcPredictors();
        }
        MacroblockData d;
        d.quantiserScaleCode = q;
        d.blocks = blocks;
        int written;
        if (intra) {
            if (mpeg2)
                mpeg2QuantizeIntraMB(mb, q, *ctx.matrices, qs, blocks, in.fdctMode);
            else
                mpeg1QuantizeIntraMB(mb, q, *ctx.matrices, qs, blocks);
            // MB_QUANT is set only on a change. Quantisers 8, 8, 10 within a slice send 8 in the
            // slice header and mark just the third macroblock.
            d.type = MB_INTRA | (q != current ? MB_QUANT : 0u);
            written = putMacroblock(w, layer, static_cast<int>(i), d);
            if (written < 0) {
                printError("codeMacroblocks", "intra macroblock %u cannot be coded", i);
                return ENCODER_HEADER_RANGE;
            }
            // B pictures are not rebuilt, so they can skip this. For the others the dequantised
            // values replace the originals in mb, so the inverse transform sees what a decoder
            // sees.
            if (pictureType != 3) {
                if (mpeg2)
                    mpeg2DequantizeIntraMB(mb, q, *ctx.matrices, blocks);
                else
                    mpeg1DequantizeIntraMB(mb, q, *ctx.matrices, blocks);
            }
        } else {
            const int cbp = mpeg2 ? mpeg2QuantizeInterMB(mb, q, *ctx.matrices, qs, blocks, in.fdctMode)
                                  : mpeg1QuantizeInterMB(mb, q, *ctx.matrices, qs, blocks);
            d.type = kind & (MB_FORWARD | MB_BACKWARD);
            // A macroblock without coded blocks has no macroblock type that can carry a quantiser,
            // so MB_QUANT comes only together with MB_PATTERN.
            if (cbp) {
                d.type |= MB_PATTERN | (q != current ? MB_QUANT : 0u);
                d.codedBlockPattern = static_cast<unsigned>(cbp);
            }
            takeVectors(d, f, i);
            // The standard wants the first and last macroblock of a slice coded. The full-pel test
            // is left to B pictures, as a skipped P macroblock means a zero vector and repeats
            // nothing.
            const bool skipped = !sliceStart && !sliceEnd && skipAllowed(layer, pictureType, d) &&
                                 (pictureType == 2 || !mpeg1FullPelRepeat(layer, d));
            if (skipped) {
                written = 0;
                if (mpeg2) f.motionInfo[i] = Mpeg2MotionInfo{};
            } else {
                written = putMacroblock(w, layer, static_cast<int>(i), d);
                if (written < 0) {
                    printError("codeMacroblocks", "predicted macroblock %u cannot be coded", i);
                    return ENCODER_HEADER_RANGE;
                }
                // Goes by the type putMacroblock reports, not by d.type, so that the rebuilt
                // residual matches what was really written.
                if (pictureType == 2 && (written & MB_PATTERN)) {
                    if (mpeg2)
                        mpeg2DequantizeInterMB(mb, q, *ctx.matrices, blocks);
                    else
                        mpeg1DequantizeInterMB(mb, q, *ctx.matrices, blocks);
                } else if (pictureType == 2) {
                    // No residual reached the stream, so none may be added to the prediction
                    // either; a leftover here would make the encoder's reference drift from the
                    // decoder's.
                    std::memset(mb, 0, kCoefficientsPerMacroblock * sizeof(int16_t));
                }
            }
            if (skipped && pictureType == 2) std::memset(mb, 0, kCoefficientsPerMacroblock * sizeof(int16_t));
            // The standard resets DC prediction after a macroblock that is not intra, skipped ones
            // included.
            qs.resetDcPredictors();
        }
        // Follows only a quantiser that was sent. If current is 8 and a macroblock chosen at 10
        // has no coded blocks, current stays 8, and the next coded one at 10 still sets MB_QUANT.
        if (written & MB_QUANT) current = q;
        f.kinds[i] = static_cast<uint8_t>(written);
        f.quantisers[i] = static_cast<uint8_t>(q);
        const auto taken = static_cast<uint32_t>(w.bitsWritten() - before);
        f.bits[i] = taken;
        if (!fixed) addMacroblockBits(*ctx.rc, taken, allocation);
    }
    if (fixed) {
        w.align();
        return ENCODER_OK;
    }
    endPictureRateControl(*ctx.rc);
    VbvBitWriterSink sink(w, pictureStart);
    return updateBitrateControl(*ctx.rc, sink);
}

int putPicture(CodingContext& ctx, const PictureInput& in, int pictureType, const uint8_t* classRow) {
    const bool fixed = in.fixedQuantiser != 0;
    int r;
    if (pictureType == 1)
        r = prepare_I_pictureHeader(ctx, *in.picture, fixed);
    else if (pictureType == 2)
        r = prepare_P_pictureHeader(ctx, *in.picture, fixed);
    else
        r = prepare_B_pictureHeader(ctx, *in.picture, fixed);
    // Preparation writes no bits, so a refused header leaves the stream as it was.
    if (r != ENCODER_OK) return r;
    const uint64_t start = ctx.writer->bitsWritten();
    const uint32_t headerBits =
        putPictureHeader(*ctx.writer, *ctx.header, static_cast<int>(ctx.mpegStandard));
    // Has to come before the first macroblock asks for a quantiser, and needs the size of the
    // header just written.
    if (!fixed) beginPictureRateControl(*ctx.rc, static_cast<uint32_t>(pictureType), headerBits);
    return codeMacroblocks(ctx, in, pictureType, classRow, start);
}

// The first index is the direction, forward then backward, the second is horizontal then vertical.
// A null extension is accepted here, yet MPEG-2 coding needs one, since codeMacroblocks reads the
// codes back from it.
void setExtensionFCodes(CodingContext& ctx, int f00, int f01, int f10, int f11) {
    if (!ctx.extension) return;
    ctx.extension->f_code[0][0] = f00;
    ctx.extension->f_code[0][1] = f01;
    ctx.extension->f_code[1][0] = f10;
    ctx.extension->f_code[1][1] = f11;
}

}  // namespace

bool allocatePictureFields(PictureFields& f, uint32_t mbWidth, uint32_t mbHeight,
                           uint32_t coefficientsPerMacroblock, const char* function) {
    freeEncodePicture(f);
    f.mbWidth = mbWidth;
    f.mbHeight = mbHeight;
    f.macroblocks = f.mbWidth * f.mbHeight;
    const size_t n = f.macroblocks;
    // The chain stops at the first failure and the pointers behind it are still null from the
    // release above, so freeing the partly built set works. An empty picture counts as a failure.
    const bool ok = n != 0 && make(f.coefficients, n * coefficientsPerMacroblock) && make(f.kinds, n) &&
                    make(f.quantisers, n) && make(f.bits, n) && make(f.forwardRecords, n) &&
                    make(f.backwardRecords, n) && make(f.motionInfo, n) && make(f.classes, n);
    if (!ok) {
        printError(function, "Could not allocate local fields.");
        freeEncodePicture(f);
    }
    return ok;
}

// The divisions round down: a height of 1080 would give 67 rows and lose 8 lines, so sizes have to
// be padded to a multiple of 16 first, here 1088.
bool initEncodePicture(PictureFields& f, uint32_t width, uint32_t height) {
    return allocatePictureFields(f, width / 16, height / 16, kCoefficientsPerMacroblock, "initEncodePicture");
}

void freeEncodePicture(PictureFields& f) {
    release(f.coefficients);
    release(f.kinds);
    release(f.quantisers);
    release(f.bits);
    release(f.forwardRecords);
    release(f.backwardRecords);
    release(f.motionInfo);
    release(f.classes);
}

void copyCodingPicture_byte2short(const YuvPicture& p, int16_t* coefficients) {
    forEachCodingBlock<8>(p, [&](size_t at, const uint8_t* pixels, int stride) {
        get8x8_byte2short(pixels, coefficients + at, stride);
    });
}

void copyCodingPicture_short2byte(const int16_t* coefficients, YuvPicture& p) {
    forEachCodingBlock<8>(p, [&](size_t at, uint8_t* pixels, int stride) {
        put8x8_short2byte(coefficients + at, pixels, stride);
    });
}

// Adds to what the picture holds, so the prediction must be there already; intra macroblocks
// chosen by the mode decision rely on the zeros it wrote.
void addCodingPicture_short2byte(const int16_t* coefficients, YuvPicture& p) {
    forEachCodingBlock<8>(p, [&](size_t at, uint8_t* pixels, int stride) {
        add8x8_short2byte(coefficients + at, pixels, stride);
    });
}

int prepare_I_pictureHeader(CodingContext& ctx, const YuvPicture& picture, bool fixed) {
    PictureHeaderState& h = *ctx.header;
    // The field has 10 bits and wraps: 1025 is sent as 1.
    h.temporal_reference = static_cast<int>(picture.temporalReference & 0x3FF);
    h.picture_coding_type = 1;
    h.vbv_delay = vbvDelayOf(*ctx.rc, fixed);
    if (!vbvDelayInRange(h.vbv_delay, "prepare_I_pictureHeader")) return ENCODER_HEADER_RANGE;
    if (ctx.mpegStandard == 2) {
        // MPEG-2 keeps its real f_codes in the extension and requires 7 and 0 in these fields
        // inherited from MPEG-1.
        h.forward_f_code = h.backward_f_code = 7;
        h.full_pel_forward_vector = h.full_pel_backward_vector = 0;
        setExtensionFCodes(ctx, kUnusedFCode, kUnusedFCode, kUnusedFCode, kUnusedFCode);
    } else {
        h.forward_f_code = h.backward_f_code = 1;
        h.full_pel_forward_vector = h.full_pel_backward_vector = 1;
    }
    return ENCODER_OK;
}

int prepare_P_pictureHeader(CodingContext& ctx, const YuvPicture& picture, bool fixed) {
    PictureHeaderState& h = *ctx.header;
    const PictureFields& f = *ctx.fields;
    h.temporal_reference = static_cast<int>(picture.temporalReference & 0x3FF);
    h.picture_coding_type = 2;
    h.vbv_delay = vbvDelayOf(*ctx.rc, fixed);
    if (!vbvDelayInRange(h.vbv_delay, "prepare_P_pictureHeader")) return ENCODER_HEADER_RANGE;
    if (ctx.mpegStandard == 2) {
        h.forward_f_code = h.backward_f_code = 7;
        h.full_pel_forward_vector = h.full_pel_backward_vector = 0;
        // The search covers all macroblocks, intra ones with their zero vectors included, because
        // one pair of codes has to serve the whole picture.
        const int fh = get_f_code_horizontal(recordsOf(f.forwardRecords), f.macroblocks);
        const int fv = get_f_code_vertical(recordsOf(f.forwardRecords), f.macroblocks);
        setExtensionFCodes(ctx, fh, fv, kUnusedFCode, kUnusedFCode);
        if (!mainLevelFCodes(fh, fv, 0, "prepare_P_pictureHeader")) return ENCODER_HEADER_RANGE;
    } else {
        int fullPel = 0;
        h.forward_f_code = get_f_code_full_pel(recordsOf(f.forwardRecords), f.macroblocks, &fullPel);
        h.full_pel_forward_vector = fullPel;
        h.backward_f_code = 1;
        h.full_pel_backward_vector = 1;
        // Constrained parameters allow f_codes up to 4, so 5 is refused before any bit is written.
        if (ctx.sequence->constrained_parameters_flag && h.forward_f_code >= 5) {
            printError(
                "prepare_P_pictureHeader",
                "Motion vectors do not keep the constrained_parameter_flag\nforward_f = %d  constrained "
                "parameter flag = %d\n",
                h.forward_f_code, ctx.sequence->constrained_parameters_flag);
            return ENCODER_HEADER_RANGE;
        }
    }
    return ENCODER_OK;
}

int prepare_B_pictureHeader(CodingContext& ctx, const YuvPicture& picture, bool fixed) {
    PictureHeaderState& h = *ctx.header;
    const PictureFields& f = *ctx.fields;
    h.temporal_reference = static_cast<int>(picture.temporalReference & 0x3FF);
    h.picture_coding_type = 3;
    h.vbv_delay = vbvDelayOf(*ctx.rc, fixed);
    if (!vbvDelayInRange(h.vbv_delay, "prepare_B_pictureHeader")) return ENCODER_HEADER_RANGE;
    if (ctx.mpegStandard == 2) {
        h.forward_f_code = h.backward_f_code = 7;
        h.full_pel_forward_vector = h.full_pel_backward_vector = 0;
        const int f00 = get_f_code_horizontal(recordsOf(f.forwardRecords), f.macroblocks);
        const int f01 = get_f_code_vertical(recordsOf(f.forwardRecords), f.macroblocks);
        const int f10 = get_f_code_horizontal(recordsOf(f.backwardRecords), f.macroblocks);
        const int f11 = get_f_code_vertical(recordsOf(f.backwardRecords), f.macroblocks);
        setExtensionFCodes(ctx, f00, f01, f10, f11);
        if (!mainLevelFCodes(f00, f01, 0, "prepare_B_pictureHeader") ||
            !mainLevelFCodes(f10, f11, 1, "prepare_B_pictureHeader"))
            return ENCODER_HEADER_RANGE;
    } else {
        int fullPel = 0;
        h.forward_f_code = get_f_code_full_pel(recordsOf(f.forwardRecords), f.macroblocks, &fullPel);
        // Stored before the second call, which reuses fullPel for the backward direction.
        h.full_pel_forward_vector = fullPel;
        h.backward_f_code = get_f_code_full_pel(recordsOf(f.backwardRecords), f.macroblocks, &fullPel);
        h.full_pel_backward_vector = fullPel;
        if (ctx.sequence->constrained_parameters_flag && (h.forward_f_code > 4 || h.backward_f_code > 4)) {
            printError(
                "prepare_B_pictureHeader",
                "Motion vectors do not keep the constrained_parameter_flag\nforward_f = %d  backward_f = %d "
                "constrained parameter flag = %d\n",
                h.forward_f_code, h.backward_f_code, ctx.sequence->constrained_parameters_flag);
            return ENCODER_HEADER_RANGE;
        }
    }
    return ENCODER_OK;
}

// Expects kinds, records, transformed coefficients and allocations to be in place, as
// encodePicture leaves them; this holds for the P and B versions as well.
int put_I_picture(CodingContext& ctx, const PictureInput& in, const uint8_t* classRow) {
    return putPicture(ctx, in, 1, classRow);
}
int put_P_picture(CodingContext& ctx, const PictureInput& in, const uint8_t* classRow) {
    return putPicture(ctx, in, 2, classRow);
}
int put_B_picture(CodingContext& ctx, const PictureInput& in, const uint8_t* classRow) {
    return putPicture(ctx, in, 3, classRow);
}

int encodePicture(CodingContext& ctx, const PictureInput& in) {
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
    // With a plane, the decision writes its inter classes into the caller's row 0; without one,
    // the encoder's own array serves, cleared to class 0.
    uint8_t* classRow = hasInfo ? info->luma() : f.classes;
    if (!hasInfo) std::memset(f.classes, 0, f.macroblocks);

    const MotionVectorField* A = in.fields[0];
    const MotionVectorField* B = in.fields[1];
    const MotionVectorField* C = in.fields[2] ? in.fields[2] : A;
    const MotionVectorField* D = in.fields[3] ? in.fields[3] : B;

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
    const bool mpeg2 = ctx.mpegStandard == 2;
    // A distance of 0 switches a direction off, and P pictures look only forward.
    const bool forward = picture.forwardDistance != 0 && pictureType != 1;
    const bool backward = picture.backwardDistance != 0 && pictureType == 3;
    bool ok = true;
    if (forward && backward) {
        ok = in.forwardReference && in.backwardReference &&
             (mpeg2 ? mcBidirMpeg2pro(mp, A, B, C, D) : mcBidirMpeg1(mp, A, B, C, D));
    } else if (forward) {
        ok = in.forwardReference &&
             (mpeg2 ? mcUnidirMpeg2pro(mp, A, MB_KIND_FORWARD) : mcUnidirMpeg1(mp, A, MB_KIND_FORWARD));
    } else if (backward) {
        ok = in.backwardReference &&
             (mpeg2 ? mcUnidirMpeg2pro(mp, B, MB_KIND_BACKWARD) : mcUnidirMpeg1(mp, B, MB_KIND_BACKWARD));
    } else {
        copyCodingPicture_byte2short(picture, f.coefficients);
        std::memset(f.kinds, MB_KIND_INTRA, f.macroblocks);
        std::memset(f.forwardRecords, 0, sizeof(VectorRecord) * f.macroblocks);
        std::memset(f.backwardRecords, 0, sizeof(VectorRecord) * f.macroblocks);
        for (uint32_t i = 0; i < f.macroblocks; ++i)
            f.motionInfo[i] = Mpeg2MotionInfo{2, 0, 0};
    }
    if (!ok) {
        printError("encodePicture",
                   "the picture's prediction could not be formed (references or vectors missing)");
        return ENCODER_BAD_INPUT;
    }

    // Transforms in place, after the decision has filled the array and before the quantiser reads
    // it.
    startForwardDCT(f.coefficients, static_cast<int>(f.macroblocks), in.fdctMode);

    if (in.fixedQuantiser == 0) {
        RateControl& rc = *ctx.rc;
        // At least the current picture is predicted, even with a count of 0. A count of 100 with a
        // capacity of 80 gives k = 80, and the local window then limits n to 64. The capacity must
        // be at least 1, as clamp needs ordered bounds.
        const uint32_t k = std::clamp<uint32_t>(in.count, 1, ctx.predictionCapacity);
        VbvWindowPicture window[64];
        const uint32_t n = std::min<uint32_t>(k, 64);
        for (uint32_t i = 0; i < n; ++i)
            window[i] =
                i < in.count && in.infoPlanes ? vbvWindowPictureOf(in.infoPlanes[i]) : VbvWindowPicture{};
        if (!hasInfo) {
            window[0] = VbvWindowPicture{};
            window[0].macroblocks = f.macroblocks;
            window[0].flags = flags;
        } else {
            // The current picture as decided: classes may now carry the inter classes in row 0.
            window[0].flags = flags;
        }
        std::span<VbvPredictionEntry> entries(ctx.prediction, n);
        // Each step feeds the next: predictions for the window, from them the target of this
        // picture, and from that the share of each macroblock in f.bits.
        vbvPrediction(rc, std::span<const VbvWindowPicture>(window, n), entries, f.kinds);
        const int32_t target = pictureBitTargetAlloc(rc, entries);
        const uint8_t* information = hasInfo ? info->luma() : f.classes;
        const uint32_t stride = hasInfo ? info->lumaStride() : 0;
        const int r = bitAllocation(rc, f.kinds, information, stride, f.macroblocks, target, f.bits);
        if (r != 0) return r;
    } else {
        std::memset(f.bits, 0, sizeof(uint32_t) * f.macroblocks);
    }

    int r;
    if (pictureType == 3)
        r = put_B_picture(ctx, in, classRow);
    else if (pictureType == 2)
        r = put_P_picture(ctx, in, classRow);
    else
        r = put_I_picture(ctx, in, classRow);
    if (r != ENCODER_OK) return r;

    if (pictureType != 3) {
        startInverseDCT(f.coefficients, static_cast<int>(f.macroblocks), in.fdctMode);
        if (pictureType == 1)
            copyCodingPicture_short2byte(f.coefficients, *in.reconstruction);
        else
            addCodingPicture_short2byte(f.coefficients, *in.reconstruction);
        dumpReconstruction(ctx.reconstructionDump, *in.reconstruction);
    }
    // Reached only after success, so a failed picture does not advance the time code.
    increaseGopTimeCode(*ctx.gop, ctx.sequence->frame_rate_code);
    return ENCODER_OK;
}

bool createDummyBForward_data(uint32_t mpegStandard, uint32_t mbWidth, uint32_t mbHeight, DummyData& out) {
    return createDummyData(mpegStandard, mbWidth, mbHeight, MB_FORWARD, out);
}

bool createDummyBBackward_data(uint32_t mpegStandard, uint32_t mbWidth, uint32_t mbHeight, DummyData& out) {
    return createDummyData(mpegStandard, mbWidth, mbHeight, MB_BACKWARD, out);
}

// Writes a header and then the prebuilt slices. dummyForward and dummyBackward must have been
// created beforehand for the same standard and picture size.
int insert_dummyB_data(CodingContext& ctx, uint32_t temporalReference, uint32_t pictureFlags, bool fixed) {
    PictureHeaderState& h = *ctx.header;
    h.temporal_reference = static_cast<int>(temporalReference & 0x3FF);
    h.picture_coding_type = 3;
    const int64_t delay = fixed ? kVariableRateVbvDelay : dummyVbvDelay(*ctx.rc);
    // The range test comes before the cast, so an oversized 64-bit delay cannot wrap into a valid
    // int.
    if (!vbvDelayInRange(delay, "insert_dummyB_data")) return ENCODER_HEADER_RANGE;
    h.vbv_delay = static_cast<int>(delay);
    const bool forward = (pictureFlags & PICTURE_DUMMY_PREV) != 0;
    if (ctx.mpegStandard == 2) {
        h.forward_f_code = h.backward_f_code = 7;
        h.full_pel_forward_vector = h.full_pel_backward_vector = 0;
        // The direction in use gets a real f_code; the other is marked unused.
        if (forward)
            setExtensionFCodes(ctx, 1, 1, kUnusedFCode, kUnusedFCode);
        else
            setExtensionFCodes(ctx, kUnusedFCode, kUnusedFCode, 1, 1);
    } else {
        h.forward_f_code = h.backward_f_code = 1;
        h.full_pel_forward_vector = h.full_pel_backward_vector = 1;
    }
    putPictureHeader(*ctx.writer, h, static_cast<int>(ctx.mpegStandard));
    const DummyData& data = forward ? ctx.dummyForward : ctx.dummyBackward;
    ctx.writer->insertBytes(data.bytes, data.length);
    return ENCODER_OK;
}

int encodeDummyPicture(CodingContext& ctx, uint32_t temporalReference, uint32_t pictureFlags, bool fixed) {
    RateControl& rc = *ctx.rc;
    if (!fixed) {
        // Only entry 0 is used. The returned target is not needed, as the prebuilt data leaves
        // nothing to allocate.
        ctx.prediction[0] = predictFrameBitsDummy(rc);
        pictureBitTargetAlloc(rc, std::span<VbvPredictionEntry>(ctx.prediction, 1));
    }
    const uint64_t start = ctx.writer->bitsWritten();
    int r = insert_dummyB_data(ctx, temporalReference, pictureFlags, fixed);
    if (r != ENCODER_OK) return r;
    if (!fixed) {
        VbvBitWriterSink sink(*ctx.writer, start);
        r = updateBitrateControlDummyB(rc, sink);
        if (r != ENCODER_OK) return r;
    }
    increaseGopTimeCode(*ctx.gop, ctx.sequence->frame_rate_code);
    return ENCODER_OK;
}

}  // namespace quenmark
