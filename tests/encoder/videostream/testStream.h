/*
 * Turns a test's description of pictures into a coded stream and supplies the arithmetic to
 * predict what a decoder should make of it. writeStream writes the headers, sets up the layer
 * state for a picture and passes its macroblocks through toQuantizedBlocks to the macroblock
 * writer, while keeping the DC predictors itself. dequantise and inverseDct form a second path
 * that starts from the same natural-order levels and yields unrounded values without using the
 * writers. Both paths need the same sequence settings, or their results cannot be compared.
 */
#pragma once
// Test streams written with the video stream writers: a sequence of pictures whose
// macroblocks the test chooses, with the expected reconstruction computed in double precision.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "videostream/BitWriter.h"
#include "videostream/macroblockWriter.h"
#include "videostream/streamHeaders.h"
#include "videostream/vlcTables.h"

using namespace quenmark;

namespace teststream {

// Raster order, matching the natural coefficient index that dequantise uses. Entry 0 has no effect
// there, because the intra DC is scaled by 8 instead.
inline constexpr uint8_t kDefaultIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

// One macroblock as the test means it: type, quantiser, vectors and the levels of each block
// in natural order (intra blocks: [0] is the DC level).
struct TestMacroblock {
    unsigned type = MB_INTRA;
    int quantiserScaleCode = 1;
    int vector[2][2] = {{0, 0}, {0, 0}};
    int levels[6][64] = {};
};

struct TestPicture {
    int type = 1;
    int temporalReference = 0;
    // Indexed by direction (0 forward, 1 backward) and component. 15 marks an unused direction in
    // MPEG-2; for MPEG-1 writeStream reads component 0 alone, as that standard has one code per
    // direction.
    int fCode[2][2] = {{15, 15}, {15, 15}};
    int fullPel[2] = {0, 0};
    std::vector<TestMacroblock> macroblocks;
};

struct TestSequence {
    int mpegStandard = 2;
    unsigned width = 64, height = 48;
    int frameRateCode = 4;
    int intraVlcFormat = 0;
    int alternateScan = 0;
    bool loadIntraMatrix = false;
    bool loadNonIntraMatrix = false;
    uint8_t intraMatrix[64] = {};
    uint8_t nonIntraMatrix[64] = {};

    const uint8_t* intraWeights() const { return loadIntraMatrix ? intraMatrix : kDefaultIntraMatrix; }
    int nonIntraWeight(int i) const { return loadNonIntraMatrix ? nonIntraMatrix[i] : 16; }
    int mbWidth() const { return static_cast<int>(width / 16); }
    int mbHeight() const { return static_cast<int>(height / 16); }
};

// Dequantised coefficients of one block (natural order), as the standard defines them.
inline void dequantise(const TestSequence& seq, const TestMacroblock& mb, int b, bool intra, int dcLevel,
                       double out[64]) {
    const int q = mb.quantiserScaleCode;
    int f[64];
    long sum = 0;
    for (int i = 0; i < 64; ++i) {
        const int level = mb.levels[b][i];
        int v = 0;
        if (intra && i == 0) {
            // The intra DC comes from dcLevel, not from levels[b][0], and bypasses weight and
            // quantiser: 128 gives 1024.
            v = 8 * dcLevel;
        } else if (level != 0) {
            const int w = intra ? seq.intraWeights()[i] : seq.nonIntraWeight(i);
            const int sign = level < 0 ? -1 : 1;
            if (seq.mpegStandard == 2) {
                // k pushes non-intra levels half a step away from zero before the division
                // truncates. A non-intra level of 2 with weight 16 and code 5 gives 5 * 16 * 10 /
                // 32 = 25.
                const long k = intra ? 0 : sign;
                v = static_cast<int>(((2L * level + k) * w * 2 * q) / 32);
            } else {
                const long k = intra ? 0 : sign;
                v = static_cast<int>(((2L * level + k) * q * w) / 16);
                // MPEG-1 makes non-zero values odd by moving even ones a step towards zero: 20
                // becomes 19 and -20 becomes -19. Zero stays zero, as both comparisons fail.
                if ((v & 1) == 0) v -= (v > 0) - (v < 0);
            }
            if (v > 2047) v = 2047;
            if (v < -2048) v = -2048;
        }
        f[i] = v;
        sum += v;
    }
    // MPEG-2 mismatch control looks at the whole block: if the sum is even, the lowest bit of the
    // last coefficient is flipped. A block with nothing but a DC of 1024 gets f[63] = 1. The sum
    // must be taken over the clamped values, so this comes last.
    if (seq.mpegStandard == 2 && (sum & 1) == 0) f[63] += (f[63] & 1) ? -1 : 1;
    for (int i = 0; i < 64; ++i)
        out[i] = f[i];
}

// Double-precision inverse DCT of natural-order coefficients (separable, rows then columns).
inline void inverseDct(const double in[64], double out[64]) {
    static const auto basis = [] {
        std::vector<double> b(64);
        const double pi = 3.14159265358979323846;
        for (int x = 0; x < 8; ++x)
            for (int u = 0; u < 8; ++u)
                b[static_cast<size_t>(x * 8 + u)] =
                    (u == 0 ? std::sqrt(0.5) : 1.0) / 2 * std::cos((2 * x + 1) * u * pi / 16);
        return b;
    }();
    double rows[64];
    // The first pass turns the frequencies of a row into samples, the second does the same down
    // the columns. An input of 1024 at index 0 comes out as 128 everywhere, since each pass scales
    // DC by sqrt(1/8).
    for (int v = 0; v < 8; ++v)
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int u = 0; u < 8; ++u)
                s += basis[static_cast<size_t>(x * 8 + u)] * in[v * 8 + u];
            rows[v * 8 + x] = s;
        }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int v = 0; v < 8; ++v)
                s += basis[static_cast<size_t>(y * 8 + v)] * rows[v * 8 + x];
            out[y * 8 + x] = s;
        }
}

// Writes the blocks of a macroblock in the form the block coders take.
inline void toQuantizedBlocks(const TestSequence& seq, const TestMacroblock& mb, bool intra,
                              int dcPredictor[3], QuantizedBlock blocks[6], unsigned* pattern) {
    const uint32_t* scan = scanPattern(seq.alternateScan);
    *pattern = 0;
    for (int b = 0; b < 6; ++b) {
        QuantizedBlock& cb = blocks[b];
        cb.pairCount = 0;
        cb.dcDifferential = 0;
        int run = 0;
        // Intra blocks start at 1 because their DC travels as dcDifferential. In zigzag order
        // natural index 3 sits at position 6, so a lone level there has a run of 6 in a non-intra
        // block and 5 in an intra one. Zeros after the last level produce no pair.
        for (int k = intra ? 1 : 0; k < 64; ++k) {
            const int level = mb.levels[b][scan[k]];
            if (level == 0) {
                ++run;
                continue;
            }
            cb.pairs[cb.pairCount++] = QuantizedPair{run, level};
            run = 0;
        }
        if (intra) {
            // The four luminance blocks share predictor 0, the chrominance blocks use 1 and 2.
            // Predictors change in place: starting from 128, levels 128 and then 0 give
            // differentials 0 and -128. Resetting them is the caller's job.
            const int component = b < 4 ? 0 : b - 3;
            cb.dcDifferential = mb.levels[b][0] - dcPredictor[component];
            dcPredictor[component] = mb.levels[b][0];
        } else if (cb.pairCount) {
            *pattern |= 0x20u >> b;
        }
    }
}

// A whole stream: sequence header, one GOP, the pictures, sequence end code.
inline std::vector<uint8_t> writeStream(const TestSequence& seq, const std::vector<TestPicture>& pictures,
                                        int* skippedOut = nullptr) {
    std::vector<uint8_t> buffer(16 << 20);
    BitWriterState w;
    w.init(buffer.data(), buffer.size());
    SequenceExtension ext;
    SequenceState s;
    s.mpegStandard = seq.mpegStandard;
    s.horizontal_size = seq.width;
    s.vertical_size = seq.height;
    s.aspect_ratio_information = seq.mpegStandard == 2 ? 2 : 1;
    s.frame_rate_code = seq.frameRateCode;
    s.bitRate = 6000000;
    s.vbvBufferSize = 1835008;
    if (seq.mpegStandard == 1) {
        s.bitRate = 1856000;
        s.vbvBufferSize = 327680;
    }
    s.load_intra_quantiser_matrix = seq.loadIntraMatrix;
    s.load_non_intra_quantiser_matrix = seq.loadNonIntraMatrix;
    for (int i = 0; i < 64; ++i) {
        s.intra_quantiser_matrix[i] = seq.intraMatrix[i];
        s.non_intra_quantiser_matrix[i] = seq.nonIntraMatrix[i];
    }
    ext.profile_and_level_indication = getProfileAndLevel(s);
    s.extension = &ext;
    putSeqHeader(w, s, nullptr);
    GopState gop;
    gop.closed_gop = 1;
    putGopHeader(w, gop, nullptr);
    int skipped = 0;
    for (const TestPicture& p : pictures) {
        PictureCodingExtension pce;
        for (int a = 0; a < 2; ++a)
            for (int c = 0; c < 2; ++c)
                pce.f_code[a][c] = p.fCode[a][c];
        pce.intra_vlc_format = seq.intraVlcFormat;
        pce.alternate_scan = seq.alternateScan;
        PictureHeaderState ph;
        ph.temporal_reference = p.temporalReference;
        ph.picture_coding_type = p.type;
        ph.vbv_delay = 0xFFFF;
        if (seq.mpegStandard == 1) {
            ph.forward_f_code = p.fCode[0][0];
            ph.backward_f_code = p.fCode[1][0];
            ph.full_pel_forward_vector = p.fullPel[0];
            ph.full_pel_backward_vector = p.fullPel[1];
        }
        ph.extension = &pce;
        putPictureHeader(w, ph, seq.mpegStandard);

        MacroblockLayerState state;
        beginPictureLayer(state, seq.mpegStandard, p.type, seq.mbWidth());
        state.intraVlcFormat = seq.mpegStandard == 2 ? seq.intraVlcFormat : 0;
        // The layer state must carry the same f_codes as the picture header, or vectors would be
        // coded for a range the decoder does not assume.
        for (int a = 0; a < 2; ++a) {
            state.fullPel[a] = p.fullPel[a];
            for (int c = 0; c < 2; ++c)
                state.fCode[a][c] = seq.mpegStandard == 1 ? p.fCode[a][0] : p.fCode[a][c];
        }
        const int total = static_cast<int>(p.macroblocks.size());
        // An MPEG-2 slice may not cross a macroblock row, so a row makes one slice; MPEG-1 gets
        // one slice for the whole picture. An empty MPEG-1 picture gives 0 here, but then the loop
        // that divides by it does not run.
        const int sliceLength = seq.mpegStandard == 2 ? seq.mbWidth() : total;
        int dc[3] = {128, 128, 128};
        for (int a = 0; a < total; ++a) {
            const TestMacroblock& mb = p.macroblocks[static_cast<size_t>(a)];
            const bool firstInSlice = a % sliceLength == 0;
            const bool lastInSlice = a % sliceLength == sliceLength - 1 || a == total - 1;
            if (firstInSlice) {
                putSliceHeader(w, state, a / seq.mbWidth() + 1, mb.quantiserScaleCode);
                dc[0] = dc[1] = dc[2] = 128;
            }
            const bool intra = mb.type & MB_INTRA;
            QuantizedBlock blocks[6];
            unsigned pattern = 0;
            toQuantizedBlocks(seq, mb, intra, dc, blocks, &pattern);
            MacroblockData data;
            data.type = mb.type;
            if (!intra) {
                // The flag follows the real coefficients, not what the test set. MB_QUANT stays
                // only with a pattern, as no macroblock type has a new quantiser without
                // coefficients.
                data.type &= ~static_cast<unsigned>(MB_PATTERN | MB_QUANT);
                if (pattern) data.type |= MB_PATTERN | (mb.type & MB_QUANT);
            }
            data.quantiserScaleCode = mb.quantiserScaleCode;
            for (int d = 0; d < 2; ++d)
                for (int c = 0; c < 2; ++c)
                    data.vector[d][c] = mb.vector[d][c];
            data.codedBlockPattern = pattern;
            data.blocks = blocks;
            if (!intra) {
                // A non-intra macroblock resets the DC prediction even when it is skipped, so this
                // must come before the skip test.
                dc[0] = dc[1] = dc[2] = 128;
                // The first and last macroblocks of a slice must be coded, which leaves positions
                // 1 and 2 in an MPEG-2 row of four. The skip tests receive the type but not the
                // pattern, so MB_PATTERN has to be settled by now.
                if (!firstInSlice && !lastInSlice) {
                    bool skip = false;
                    if (p.type == 2) skip = skipTestP(state, &data.type, data.vector[0], true);
                    if (p.type == 3) skip = skipTestB(state, data.type, data.vector, true);
                    if (skip) {
                        ++skipped;
                        continue;
                    }
                }
            }
            // The address lets the writer account for skipped macroblocks since the last coded
            // one. A refusal ends the whole test program, because the stream would lack a
            // macroblock its test relies on.
            if (putMacroblock(w, state, a, data) < 0) {
                std::fprintf(stderr, "macroblock %d refused\n", a);
                std::abort();
            }
        }
        w.align();
    }
    w.putBits(0x000001B7u, 32);
    const size_t length = w.flush();
    buffer.resize(length);
    if (skippedOut) *skippedOut = skipped;
    return buffer;
}

}  // namespace teststream
