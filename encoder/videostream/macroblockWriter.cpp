/*
 * Turns prepared slices and macroblocks into MPEG-1 or MPEG-2 bits and tests whether a macroblock
 * can be left out. beginPictureLayer comes first, putSliceHeader opens a slice, and macroblocks
 * then go through putMacroblock in rising address order. MacroblockLayerState links these calls
 * through the previous address, the previous type and the vector predictors, which must stay equal
 * to what a decoder derives from the same bits. Header fields go straight to the writer, while
 * coefficient codes pass through a CodePacker that lives for one set of blocks.
 */
#include "videostream/macroblockWriter.h"

#include <cstdlib>

namespace quenmark {

namespace {

// Gathers short codes and hands them to the writer in puts of up to 32 bits.
class CodePacker {
  public:
    explicit CodePacker(BitWriterState& writer) : writer_(writer) {}
    // Leftover bits reach the writer when the packer goes out of scope, so nothing may write to
    // the same writer directly while a packer is alive, or the codes change order.
    ~CodePacker() { drain(); }
    // Fewer than 32 bits wait in pending_; each full 32 goes to the writer at once.
    void put(uint32_t value, int length) {
        if (length <= 0) return;
        // Shifting a 32-bit value by 32 is undefined, so full-length values skip the mask, which
        // keeps stray high bits out of the codes already waiting.
        const uint64_t bits = length >= 32 ? value : value & ((1u << length) - 1u);
        // At most 31 bits wait and at most 32 arrive, so 64 bits hold them. With 30 waiting and 5
        // new, 32 go out and 3 stay.
        pending_ = (pending_ << length) | bits;
        bits_ += length;
        if (bits_ >= 32) {
            bits_ -= 32;
            writer_.putBits(static_cast<uint32_t>(pending_ >> bits_), 32);
        }
    }
    void put(VlcCode code) { put(code.value, code.length); }
    void drain() {
        if (bits_) writer_.putBits(static_cast<uint32_t>(pending_), bits_);
        pending_ = 0;
        bits_ = 0;
    }

  private:
    BitWriterState& writer_;
    uint64_t pending_ = 0;
    int bits_ = 0;  // 0..31
};

int clampLevel(int level, int limit) {
    if (level > limit) return limit;
    if (level < -limit) return -limit;
    return level;
}

// The size is the bit count of the magnitude, and that many bits follow its code. +5 has size 3
// and sends 101; -5 sends -5 + 7 = 2, so 010. The leading bit thus tells the sign, and a zero
// differential sends the size code alone.
void putDcDifferential(CodePacker& out, int block, int differential) {
    const bool chroma = block >= 4;
    const int magnitude = std::abs(differential);
    int size = 0;
    while ((magnitude >> size) != 0)
        ++size;
    if (size > 11) size = 11;  // beyond any precision; the quantiser never hands this over
    out.put(dctDcSizeCode(chroma, size));
    if (size) {
        const int coded = differential < 0 ? differential + (1 << size) - 1 : differential;
        out.put(static_cast<uint32_t>(coded), size);
    }
}

// The escape of MPEG-2: run in 6 bits, level in 12 bits two's complement (-2047..2047).
void putEscapeMpeg2(CodePacker& out, int run, int level) {
    out.put(dctEscapeCode);
    out.put(static_cast<uint32_t>(run), 6);
    out.put(static_cast<uint32_t>(level) & 0xFFFu, 12);
}

// The escape of MPEG-1: run in 6 bits, then the level in 8 bits for -127..127, or 16 bits for
// the magnitudes 128..255 (0x00 and the level byte, or 0x80 and the low byte of the negative level).
void putEscapeMpeg1(CodePacker& out, int run, int level) {
    out.put(dctEscapeCode);
    out.put(static_cast<uint32_t>(run), 6);
    if (level >= -127 && level <= 127) {
        out.put(static_cast<uint32_t>(level) & 0xFFu, 8);
    } else if (level > 0) {
        out.put(static_cast<uint32_t>(level), 16);
    } else {
        // -200 has the low byte 56, so 0x8038 goes out, where +200 goes out as 0x00C8.
        out.put(0x8000u | (static_cast<uint32_t>(level) & 0xFFu), 16);
    }
}

// Both standards share this loop and differ in level limit and escape format. firstTable serves
// just the first pair: a coded non-intra block cannot begin with an end of block, which frees a
// shorter code for run 0, level 1.
template <bool Mpeg1>
void putPairs(CodePacker& out, const QuantizedBlock& block, DctTable firstTable, DctTable table) {
    const int limit = Mpeg1 ? 255 : 2047;
    const int count = block.pairCount < 0 ? 0 : (block.pairCount > 64 ? 64 : block.pairCount);
    for (int i = 0; i < count; ++i) {
        const int run = block.pairs[i].run & 63;
        const int level = clampLevel(block.pairs[i].level, limit);
        if (level == 0) continue;  // not a coefficient; nothing to code
        // The tables are asked for the magnitude alone; a zero length means that the pair has no
        // code of its own and needs the escape.
        const VlcCode code = dctCoefficientCode(i == 0 ? firstTable : table, run, std::abs(level));
        if (code.length) {
            // The sign follows the code as one extra low bit, 1 for negative.
            out.put(static_cast<uint32_t>((code.value << 1) | (level < 0 ? 1u : 0u)), code.length + 1);
        } else if (Mpeg1) {
            putEscapeMpeg1(out, run, level);
        } else {
            putEscapeMpeg2(out, run, level);
        }
    }
}

// Uses the same bound and zero test as putPairs, and clamping cannot turn a nonzero level into
// zero, so a block passes just when putPairs would write something for it.
bool hasPairs(const QuantizedBlock& block) {
    for (int i = 0; i < block.pairCount && i < 64; ++i)
        if (block.pairs[i].level != 0) return true;
    return false;
}

// The DC value precedes the pairs, so the first pair is no special case and the same table is
// given twice. A block without pairs still gets its end-of-block code, as no pattern marks it
// empty.
template <bool Mpeg1>
void intraBlocks(BitWriterState& writer, const QuantizedBlock blocks[6], int intraVlcFormat) {
    CodePacker out(writer);
    const DctTable table = intraVlcFormat ? DCT_TABLE_ONE : DCT_TABLE_ZERO;
    // The table and its end-of-block code have to switch together, or the decoder would miss the
    // end of the block.
    const VlcCode eob = intraVlcFormat ? endOfBlockTableOne : endOfBlockTableZero;
    for (int b = 0; b < 6; ++b) {
        putDcDifferential(out, b, blocks[b].dcDifferential);
        putPairs<Mpeg1>(out, blocks[b], table, table);
        out.put(eob);
    }
}

// Pattern 0x28 writes blocks 0 and 2. Set bits must belong to blocks with pairs, because a lone
// end-of-block code would be read as a first coefficient.
template <bool Mpeg1>
void interBlocks(BitWriterState& writer, const QuantizedBlock blocks[6], unsigned pattern) {
    CodePacker out(writer);
    for (int b = 0; b < 6; ++b) {
        if (!(pattern & (0x20u >> b))) continue;
        putPairs<Mpeg1>(out, blocks[b], DCT_TABLE_ZERO_FIRST, DCT_TABLE_ZERO);
        out.put(endOfBlockTableZero);
    }
}

}  // namespace

// intraVlcFormat, fCode and fullPel keep their values, so the caller sets them for the picture
// separately.
void beginPictureLayer(MacroblockLayerState& state, int mpegStandard, int pictureCodingType,
                       int macroblockWidth) {
    state.mpegStandard = mpegStandard;
    state.pictureCodingType = pictureCodingType;
    state.macroblockWidth = macroblockWidth;
    state.previousAddress = -1;
    state.previousType = 0;
    state.pmv[0][0] = state.pmv[0][1] = state.pmv[1][0] = state.pmv[1][1] = 0;
}

bool putSliceHeader(BitWriterState& writer, MacroblockLayerState& state, int sliceVerticalPosition,
                    int quantiserScaleCode) {
    // Positions above 175 would be system start codes; quantiser_scale_code 0 is forbidden.
    if (sliceVerticalPosition < 1 || sliceVerticalPosition > 175 || quantiserScaleCode < 1 ||
        quantiserScaleCode > 31)
        return false;
    writer.align();
    writer.putBits(0x00000100u + static_cast<uint32_t>(sliceVerticalPosition & 0xFF), 32);
    writer.putBits(static_cast<uint32_t>(quantiserScaleCode), 5);
    writer.putBits(0, 1);  // extra_bit_slice
    // This is the address just before the row's first macroblock: position 2 at a width of 45
    // gives 44, so address 45 is coded with increment 1.
    state.previousAddress = (sliceVerticalPosition - 1) * state.macroblockWidth - 1;
    // Type 0 has no direction, so skipTestB cannot pass right after a slice header.
    state.previousType = 0;
    state.pmv[0][0] = state.pmv[0][1] = state.pmv[1][0] = state.pmv[1][1] = 0;
    return true;
}

// Codes the difference as a motion code and a remainder of rSize bits. With fCode 2, f is 2, and
// -5 gives (5 + 1) / 2 = 3, sent as -3, with remainder 6 % 2 = 0.
void codeMpegVector(BitWriterState& writer, int difference, int fCode) {
    if (fCode < 1) fCode = 1;
    if (fCode > 9) fCode = 9;
    const int rSize = fCode - 1;
    const int f = 1 << rSize;
    int d = difference;
    // Vectors wrap modulo 32 * f, so a difference out of range goes out as its equal inside it:
    // with f = 1, 20 becomes -12. One step is enough, since two vectors in range differ by less
    // than 32 * f.
    if (d < -16 * f) d += 32 * f;
    if (d > 16 * f - 1) d -= 32 * f;
    const int magnitude = std::abs(d);
    const int motionCode = (magnitude + f - 1) / f;
    const VlcCode code = motionCodeCode(d < 0 ? -motionCode : motionCode);
    writer.putBits(code.value, code.length);
    if (rSize > 0 && motionCode != 0) writer.putBits(static_cast<uint32_t>((magnitude + f - 1) % f), rSize);
}

void codeMpeg2intraBlocks(BitWriterState& writer, const QuantizedBlock blocks[6], int intraVlcFormat) {
    intraBlocks<false>(writer, blocks, intraVlcFormat);
}
void codeMpeg1intraBlocks(BitWriterState& writer, const QuantizedBlock blocks[6]) {
    // MPEG-1 has one coefficient table, so the format is fixed at 0.
    intraBlocks<true>(writer, blocks, 0);
}
void codeMpeg2interBlocks(BitWriterState& writer, const QuantizedBlock blocks[6],
                          unsigned codedBlockPattern) {
    interBlocks<false>(writer, blocks, codedBlockPattern);
}
void codeMpeg1interBlocks(BitWriterState& writer, const QuantizedBlock blocks[6],
                          unsigned codedBlockPattern) {
    interBlocks<true>(writer, blocks, codedBlockPattern);
}

// Works in two passes: everything up to the vector range check decides and may return -1, then
// bits are written and the state is updated. New checks belong in the first pass, so that a
// refused macroblock leaves writer and state untouched.
int putMacroblock(BitWriterState& writer, MacroblockLayerState& state, int address,
                  const MacroblockData& mb) {
    const int pictureType = state.pictureCodingType;
    unsigned type = mb.type & (MB_INTRA | MB_PATTERN | MB_BACKWARD | MB_FORWARD | MB_QUANT);
    int vector[2][2] = {{mb.vector[0][0], mb.vector[0][1]}, {mb.vector[1][0], mb.vector[1][1]}};
    unsigned pattern = 0;
    if (type & MB_INTRA) {
        type &= MB_INTRA | MB_QUANT;
        if (!mb.blocks) return -1;
    } else {
        if (pictureType == 1) return -1;
        if (pictureType == 2) type &= ~static_cast<unsigned>(MB_BACKWARD);
        if (type & MB_PATTERN) {
            if (!mb.blocks) return -1;
            for (int b = 0; b < 6; ++b)
                if ((mb.codedBlockPattern & (0x20u >> b)) && hasPairs(mb.blocks[b])) pattern |= 0x20u >> b;
        }
        // Outside intra, a quantiser change is codable only together with coefficients, so it goes
        // when the pattern goes.
        if (!pattern) type &= ~static_cast<unsigned>(MB_PATTERN | MB_QUANT);
        // P pictures have no type with neither motion nor coefficients. The zero vector is still
        // coded as a difference from its predictor.
        if (pictureType == 2 && !(type & (MB_FORWARD | MB_PATTERN))) {
            type |= MB_FORWARD;
            vector[0][0] = vector[0][1] = 0;
        }
        if (pictureType == 3 && !(type & (MB_FORWARD | MB_BACKWARD))) return -1;
    }
    const VlcCode typeCode = macroblockTypeCode(pictureType, type);
    if (!typeCode.length) return -1;
    int increment = address - state.previousAddress;
    if (increment < 1) return -1;
    if ((type & MB_QUANT) && (mb.quantiserScaleCode < 1 || mb.quantiserScaleCode > 31)) return -1;
    // A vector outside the range of its f_code would reach the decoder wrapped to another vector.
    for (int s = 0; s < 2; ++s) {
        if (!(type & (s == 0 ? MB_FORWARD : MB_BACKWARD))) continue;
        for (int t = 0; t < 2; ++t) {
            // MPEG-1 has one f_code per direction for both components, kept in the first slot.
            const int fCode = state.mpegStandard == 1 ? state.fCode[s][0] : state.fCode[s][t];
            if (fCode < 1 || fCode > 9) return -1;
            int value = vector[s][t];
            if (state.mpegStandard == 1 && state.fullPel[s]) {
                if (value & 1) return -1;
                value /= 2;
            }
            const int f = 1 << (fCode - 1);
            // With fCode 2, f is 2 and the range is -32..31.
            if (value < -16 * f || value > 16 * f - 1) return -1;
        }
    }

    // Each escape adds 33: an increment of 70 takes two and leaves 4, while 33 has a code of its
    // own.
    while (increment > 33) {
        writer.putBits(macroblockEscapeCode.value, macroblockEscapeCode.length);
        increment -= 33;
    }
    const VlcCode incrementCode = macroblockAddressIncrementCode(increment);
    writer.putBits(incrementCode.value, incrementCode.length);
    writer.putBits(typeCode.value, typeCode.length);
    if (type & MB_QUANT) writer.putBits(static_cast<uint32_t>(mb.quantiserScaleCode), 5);

    for (int s = 0; s < 2; ++s) {
        if (!(type & (s == 0 ? MB_FORWARD : MB_BACKWARD))) continue;
        for (int t = 0; t < 2; ++t) {
            if (state.mpegStandard == 1) {
                const int fCode = state.fCode[s][0];
                // Predictors stay in half-pel even for full-pel vectors, so both sides are halved
                // first: vector 10 and predictor 4 give 5 - 2 = 3.
                const int difference = state.fullPel[s] ? vector[s][t] / 2 - state.pmv[s][t] / 2
                                                        : vector[s][t] - state.pmv[s][t];
                codeMpegVector(writer, difference, fCode);
            } else {
                codeMpegVector(writer, vector[s][t] - state.pmv[s][t], state.fCode[s][t]);
            }
            state.pmv[s][t] = vector[s][t];
        }
    }
    if (type & MB_PATTERN) {
        const VlcCode patternCode = codedBlockPatternCode(pattern);
        writer.putBits(patternCode.value, patternCode.length);
    }

    if (type & MB_INTRA) {
        if (state.mpegStandard == 1)
            codeMpeg1intraBlocks(writer, mb.blocks);
        else
            codeMpeg2intraBlocks(writer, mb.blocks, state.intraVlcFormat);
    } else if (pattern) {
        if (state.mpegStandard == 1)
            codeMpeg1interBlocks(writer, mb.blocks, pattern);
        else
            codeMpeg2interBlocks(writer, mb.blocks, pattern);
    }

    // Predictors: reset after intra macroblocks and after P macroblocks without forward motion.
    if ((type & MB_INTRA) || (pictureType == 2 && !(type & MB_FORWARD))) {
        state.pmv[0][0] = state.pmv[0][1] = state.pmv[1][0] = state.pmv[1][1] = 0;
    }
    state.previousAddress = address;
    // Keeps the type as written, not as requested, because the skip tests must compare with what
    // the decoder saw.
    state.previousType = type;
    return static_cast<int>(type);
}

// The change to *type can outlive a false result: with a zero vector and coded blocks, MB_FORWARD
// is gone and no vector needs coding. A skip leaves previousAddress alone, so the next
// putMacroblock counts the gap: after 10, with 11 and 12 skipped, 13 gets increment 3.
bool skipTestP(MacroblockLayerState& state, unsigned* type, const int forwardVector[2], bool frameMotion) {
    if (*type & MB_INTRA) return false;
    if (forwardVector[0] != 0 || forwardVector[1] != 0) return false;
    if (state.previousType & MB_INTRA) return false;
    if (state.mpegStandard == 2 && !frameMotion) return false;
    *type &= ~static_cast<unsigned>(MB_FORWARD);
    if (*type & MB_PATTERN) return false;
    state.pmv[0][0] = state.pmv[0][1] = state.pmv[1][0] = state.pmv[1][1] = 0;
    state.previousType = 0;
    return true;
}

// Changes no state: a skipped B macroblock repeats the previous prediction, so directions and
// predictors stay valid and a run of skips can go on.
bool skipTestB(const MacroblockLayerState& state, unsigned type, const int vector[2][2], bool frameMotion) {
    if (type & (MB_INTRA | MB_PATTERN)) return false;
    const unsigned directions = MB_FORWARD | MB_BACKWARD;
    // Without the zero test, a macroblock with no direction would match the type 0 left by a slice
    // header.
    if ((type & directions) == 0 || (type & directions) != (state.previousType & directions)) return false;
    if (state.previousType & MB_INTRA) return false;
    if (state.mpegStandard == 2 && !frameMotion) return false;
    for (int s = 0; s < 2; ++s) {
        if (!(type & (s == 0 ? MB_FORWARD : MB_BACKWARD))) continue;
        if (vector[s][0] != state.pmv[s][0] || vector[s][1] != state.pmv[s][1]) return false;
    }
    return true;
}

}  // namespace quenmark
