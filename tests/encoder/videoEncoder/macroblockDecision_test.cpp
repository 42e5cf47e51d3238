/*
 * Builds small pictures with known samples, points motion vectors into their references and checks
 * what the coder decides for each macroblock: its kind, class, coefficients, reconstruction and
 * vector records. A test fills a Frame, runs one decision through it and compares the outputs with
 * predictions recomputed by halfPel and its luma and chroma callers. The classes array is both
 * input and output: it brings in the activity class of the source, and a predicted macroblock
 * replaces it with the class of its residual. A second run that depends on it must therefore
 * refill it.
 */
#include "videoEncoder/macroblockDecision.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "quantize/activity.h"
#include "support/LogCapture.h"
#include "systemCalls/logfile.h"

using namespace quenmark;

namespace {

// Owns one picture with chroma halved in both directions. Samples are addressed with the width as
// luma stride and half of it as chroma stride. Copying is deleted because two owners would free
// the same block twice.
struct Picture {
    YuvPicture* p;
    int w, h;
    Picture(int width, int height)
        : p(yuvCreate(width, height, width / 2, height / 2, 8, 0)), w(width), h(height) {
        fill(0);
    }
    // The picture is a single block from yuvCreate, header and planes together, so one free
    // releases it.
    ~Picture() { std::free(p); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    uint8_t& Y(int x, int y) { return p->luma()[y * w + x]; }
    uint8_t& C(int plane, int x, int y) {
        uint8_t* base = p->base() + (plane == 0 ? p->uOffset : p->vOffset);
        return base[y * (w / 2) + x];
    }
    void fill(uint8_t v) {
        std::fill(p->luma(), p->luma() + w * h, v);
        std::fill(p->u(), p->u() + w * h / 4, v);
        std::fill(p->v(), p->v() + w * h / 4, v);
    }
    // Samples in lo..hi, so that small offsets pasted from them cannot wrap.
    void random(uint32_t seed, int lo = 8, int hi = 247) {
        std::mt19937 g(seed);
        // Both ends are included: the default range gives 8 + 0..239, which is 8 to 247. Offsets
        // of up to 8 either way therefore stay within a byte.
        auto next = [&] { return static_cast<uint8_t>(lo + g() % (hi - lo + 1)); };
        for (int i = 0; i < w * h; ++i)
            p->luma()[i] = next();
        for (int i = 0; i < w * h / 4; ++i) {
            p->u()[i] = next();
            p->v()[i] = next();
        }
    }
    // Copies a 16x16 luma area (and its 8x8 chroma) of another picture to (x, y), plus delta.
    void paste(Picture& from, int fx, int fy, int x, int y, int delta = 0) {
        // Writes luma samples only; the chroma of the target stays as it was. Both 16x16 areas
        // must lie inside their pictures, as nothing here checks the coordinates.
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i)
                Y(x + i, y + j) = static_cast<uint8_t>(from.Y(fx + i, fy + j) + delta);
    }
};

// Owns a vector field and zeroes each entry on creation, so a macroblock that a test does not set
// is predicted from its own position.
struct Field {
    MotionVectorField* f;
    Field(int mbw, int mbh) : f(vectorCreate(mbw, mbh, 1)) {
        for (uint32_t i = 0; i < f->macroblocks; ++i)
            f->entries()[i] = MotionVector{0, 0, 0};
    }
    ~Field() { std::free(f); }
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;
    // Vectors are in half-pel units, so dx = 2 moves one whole pixel. `mb` counts macroblocks row
    // by row.
    void set(uint32_t mb, int dx, int dy) { f->entries()[mb] = MotionVector{int16_t(dx), int16_t(dy), 0}; }
};

// A picture of w x h with its references, reconstruction and macroblock fields.
struct Frame {
    // These five sizes must stay declared first: members are initialised in order of declaration,
    // and the buffers below take their lengths from n. The outputs start with odd values (0x5555,
    // 0xee, 9, and 0xcc in the reconstruction), so a result that was never written cannot pass for
    // a correct one.
    int w, h, mbw, mbh, n;
    Picture source, forward, backward, rec;
    std::vector<int16_t> coef;
    std::vector<uint8_t> kinds, classes;
    std::vector<VectorRecord> fwdRec, bwdRec;
    std::vector<Mpeg2MotionInfo> info;
    Field A, B, C, D;
    Frame(int width, int height)
        : w(width),
          h(height),
          mbw(width / 16),
          mbh(height / 16),
          n(mbw * mbh),
          source(width, height),
          forward(width, height),
          backward(width, height),
          rec(width, height),
          coef(size_t(n) * kCoefficientsPerMacroblock, 0x5555),
          kinds(n, 0xee),
          classes(n, 0),
          fwdRec(n, VectorRecord{9, 9, 9, 9, 9, 9}),
          bwdRec(n, VectorRecord{9, 9, 9, 9, 9, 9}),
          info(n, Mpeg2MotionInfo{9, 9, 9}),
          A(mbw, mbh),
          B(mbw, mbh),
          C(mbw, mbh),
          D(mbw, mbh) {
        rec.fill(0xcc);
    }
    // Hands out raw pointers into this Frame, valid as long as it lives and its vectors are not
    // resized. The result is a separate copy, so a test can null or swap one pointer and leave the
    // Frame as it is.
    MacroblockPictures pictures() {
        MacroblockPictures p;
        p.source = source.p;
        p.forwardReference = forward.p;
        p.backwardReference = backward.p;
        p.reconstruction = rec.p;
        p.coefficients = coef.data();
        p.kinds = kinds.data();
        p.classes = classes.data();
        p.forwardRecords = fwdRec.data();
        p.backwardRecords = bwdRec.data();
        p.motionInfo = info.data();
        return p;
    }
    // The order of the fields matters: forward, backward, then the joint pair used for the
    // bidirectional candidate, again forward first.
    bool bidir() { return mcBidirMpeg2pro(pictures(), A.f, B.f, C.f, D.f); }
    bool forwardOnly() { return mcUnidirMpeg2pro(pictures(), A.f, MB_KIND_FORWARD); }
    // Coefficient of block b (0..3 luma, 4 Cb, 5 Cr) of macroblock mb at (i, j) within the block.
    int16_t coefAt(int mb, int b, int i, int j) const {
        // Each block holds 64 coefficients in rows of 8, so block 5 at i = 3, j = 2 is found at 5
        // * 64 + 16 + 3 = 339 within its macroblock.
        return coef[size_t(mb) * kCoefficientsPerMacroblock + b * 64 + j * 8 + i];
    }
};

// The half-pel sample MPEG defines, at whole position (x, y) with half flags hx, hy.
int halfPel(const uint8_t* plane, int stride, int x, int y, int hx, int hy) {
    // With a half flag of 0 the neighbour is the sample itself, so nothing beyond the block is
    // read on that axis. Halves round up: 10 and 11 give 11, while 10, 10, 10, 11 give 43 >> 2 =
    // 10.
    const int a = plane[y * stride + x];
    const int b = plane[y * stride + x + hx];
    const int c = plane[(y + hy) * stride + x];
    const int d = plane[(y + hy) * stride + x + hx];
    if (hx && hy) return (a + b + c + d + 2) >> 2;
    if (hx) return (a + b + 1) >> 1;
    if (hy) return (a + c + 1) >> 1;
    return a;
}

// Expected luma prediction sample of the macroblock at (x, y) for vector (dx, dy).
int lumaPrediction(Picture& ref, int x, int y, int dx, int dy, int i, int j) {
    // The shift rounds down and the low bit adds the half, also for negative vectors: dx = -5 is
    // whole position -3 plus a half, or -2.5 pixels.
    return halfPel(ref.p->luma(), ref.w, x + (dx >> 1) + i, y + (dy >> 1) + j, dx & 1, dy & 1);
}

int chromaPrediction(Picture& ref, int plane, int x, int y, int dx, int dy, int i, int j) {
    // Halving for chroma truncates towards zero, and only then is the result split by shift and
    // low bit. dx = -5 gives -2, a whole chroma step of -1; dx = -6 gives -3, which is -2 plus a
    // half. A shift in place of the division would give other samples for odd negative vectors.
    const int cx = dx / 2, cy = dy / 2;
    const uint8_t* base = plane == 0 ? ref.p->u() : ref.p->v();
    return halfPel(base, ref.w / 2, x / 2 + (cx >> 1) + i, y / 2 + (cy >> 1) + j, cx & 1, cy & 1);
}

using testsupport::LogCapture;

}  // namespace

// Intra needs both conditions: the squared luma error must exceed 16384, and the source class must
// lie strictly below the class of that error. Equality in either keeps the macroblock predicted.
TEST(MacroblockDecision, IntraNeedsAnErrorAboveTheThresholdAndAFlatterSource) {
    // One macroblock, prediction error 8 in every sample: E = 256 x 64 = 16384 exactly.
    struct Case {
        const char* what;
        int bump;  // one sample of the reference one lower still: E = 16384 - 64 + 81
        uint8_t intraClass;
        bool intra;
    };
    // 255 samples with error 8 and one with error 9 give 255 * 64 + 81 = 16401. The class is
    // computed here so that the cases follow the threshold table, and it must be above 0 because
    // the cases use errorClass - 1.
    const uint8_t errorClass = quantizeIntraActivity(16401);
    ASSERT_GT(errorClass, 0);
    const Case cases[] = {
        {"error exactly 16384", 0, 0, false},
        {"error above, flat source", 1, 0, true},
        {"error above, source as busy as the error", 1, errorClass, false},
        {"error above, source one class flatter", 1, static_cast<uint8_t>(errorClass - 1), true},
        {"reserved top bit is ignored", 1, static_cast<uint8_t>(0x80 | (errorClass - 1)), true},
    };
    for (const Case& c : cases) {
        Frame f(16, 16);
        f.source.fill(100);
        f.forward.fill(92);
        // Lowering the reference from 92 to 91 raises this one difference from 8 to 9.
        if (c.bump) f.forward.Y(5, 7) = 91;
        f.classes[0] = c.intraClass;
        ASSERT_TRUE(f.forwardOnly()) << c.what;
        EXPECT_EQ(f.kinds[0], c.intra ? MB_KIND_INTRA : MB_KIND_FORWARD) << c.what;
    }
}

TEST(MacroblockDecision, IntraMacroblockCarriesTheSourceAndClearsTheReconstruction) {
    Frame f(32, 32);
    f.source.random(1);
    f.forward.random(2);  // unrelated: every prediction is hopeless
    // A low class makes the source flatter than its poor prediction, which leads to intra. It must
    // also survive the call, because an intra macroblock keeps its source class.
    const uint8_t before = 3;
    std::fill(f.classes.begin(), f.classes.end(), before);
    ASSERT_TRUE(f.forwardOnly());
    for (int mb = 0; mb < f.n; ++mb) {
        ASSERT_EQ(f.kinds[mb], MB_KIND_INTRA);
        EXPECT_EQ(f.classes[mb], before);
        const int x = (mb % f.mbw) * 16, y = (mb / f.mbw) * 16;
        // Bit 0 of b picks the left or right luma block and bit 1 the upper or lower one.
        for (int b = 0; b < 4; ++b)
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i)
                    ASSERT_EQ(f.coefAt(mb, b, i, j), f.source.Y(x + (b & 1) * 8 + i, y + (b >> 1) * 8 + j));
        for (int plane = 0; plane < 2; ++plane)
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    ASSERT_EQ(f.coefAt(mb, 4 + plane, i, j), f.source.C(plane, x / 2 + i, y / 2 + j));
                    // The prediction of an intra macroblock is zero, so the reconstruction must be
                    // cleared in luma and chroma and not keep its 0xcc fill.
                    ASSERT_EQ(f.rec.C(plane, x / 2 + i, y / 2 + j), 0);
                }
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(f.rec.Y(x + i, y + j), 0);
        // Records are reset for intra macroblocks too; the 9s from the Frame constructor would
        // otherwise stay as false vectors.
        EXPECT_EQ(f.fwdRec[mb].horizontal0, 0);
        EXPECT_EQ(f.fwdRec[mb].select0, 0);
        EXPECT_EQ(f.bwdRec[mb].horizontal1, 0);
        EXPECT_EQ(f.info[mb].frameMotionType, 2);
        EXPECT_EQ(f.info[mb].dctType, 0);
        EXPECT_EQ(f.info[mb].vectorCount, 0);
    }
}

TEST(MacroblockDecision, PredictedMacroblockResidualClassAndRecords) {
    Frame f(48, 32);
    f.source.random(3);
    f.forward.random(4);
    // 49 is the highest class, so the source can never be flatter than its error, whatever the
    // prediction is like.
    std::fill(f.classes.begin(), f.classes.end(), 49);  // keep every macroblock predicted
    // Each macroblock's forward vector finds its source area, off by a small error.
    const int vectors[6][2] = {{0, 0}, {2, 0}, {-4, 6}, {0, 0}, {6, -8}, {-2, -2}};
    // All components are even, so luma is taken at whole pixels and dx / 2 below is exact. The
    // target areas overlap: macroblock 1 covers columns 17 to 32 and macroblock 2 columns 30 to
    // 45. The later write wins there, so the checks read the finished reference rather than assume
    // the small error.
    for (int mb = 0; mb < 6; ++mb) {
        const int x = (mb % 3) * 16, y = (mb / 3) * 16;
        const int dx = vectors[mb][0], dy = vectors[mb][1];
        f.A.set(mb, dx, dy);
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i)
                f.forward.Y(x + dx / 2 + i, y + dy / 2 + j) =
                    static_cast<uint8_t>(f.source.Y(x + i, y + j) ^ (i & 3));
    }
    ASSERT_TRUE(f.forwardOnly());
    for (int mb = 0; mb < 6; ++mb) {
        const int x = (mb % 3) * 16, y = (mb / 3) * 16;
        const int dx = vectors[mb][0], dy = vectors[mb][1];
        ASSERT_EQ(f.kinds[mb], MB_KIND_FORWARD) << mb;
        // The stored class comes from the sum of absolute luma residuals; chroma does not count.
        // This differs from the intra decision, which uses squared errors.
        uint32_t mad = 0;
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i) {
                const int pred = lumaPrediction(f.forward, x, y, dx, dy, i, j);
                ASSERT_EQ(f.rec.Y(x + i, y + j), pred);
                const int res = f.source.Y(x + i, y + j) - pred;
                mad += static_cast<uint32_t>(std::abs(res));
                // The macroblock is split into 8x8 blocks before storage: sample (9, 2) goes to
                // block 1 at (1, 2).
                ASSERT_EQ(f.coefAt(mb, (i / 8) + 2 * (j / 8), i % 8, j % 8), res);
            }
        EXPECT_EQ(f.classes[mb], quantizeInterActivity(mad));
        for (int plane = 0; plane < 2; ++plane)
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    const int pred = chromaPrediction(f.forward, plane, x, y, dx, dy, i, j);
                    ASSERT_EQ(f.rec.C(plane, x / 2 + i, y / 2 + j), pred);
                    ASSERT_EQ(f.coefAt(mb, 4 + plane, i, j), f.source.C(plane, x / 2 + i, y / 2 + j) - pred);
                }
        const VectorRecord& r = f.fwdRec[mb];
        // The one frame vector is written to both slots of the MPEG-2 record, although vectorCount
        // is 1.
        EXPECT_EQ(
            (std::vector<int>{r.select0, r.horizontal0, r.vertical0, r.select1, r.horizontal1, r.vertical1}),
            (std::vector<int>{0, dx, dy, 0, dx, dy}));
        const VectorRecord& z = f.bwdRec[mb];
        EXPECT_EQ(z.horizontal0 | z.vertical0 | z.horizontal1 | z.vertical1, 0);
        EXPECT_EQ(f.info[mb].vectorCount, 1);
        EXPECT_EQ(f.info[mb].frameMotionType, 2);
    }

    // The MPEG-1 coder makes the same decision and fills only the first vector.
    std::vector<int16_t> mpeg2Coef = f.coef;
    std::vector<uint8_t> mpeg2Kinds = f.kinds;
    // The first run replaced the classes with those of the residuals. Without this refill the
    // intra decision would start from other input and the two coders could not be compared.
    std::fill(f.classes.begin(), f.classes.end(), 49);
    std::fill(f.info.begin(), f.info.end(), Mpeg2MotionInfo{9, 9, 9});
    ASSERT_TRUE(mcUnidirMpeg1(f.pictures(), f.A.f, MB_KIND_FORWARD));
    EXPECT_EQ(f.coef, mpeg2Coef);
    EXPECT_EQ(f.kinds, mpeg2Kinds);
    EXPECT_EQ(f.fwdRec[2].horizontal0, -4);
    EXPECT_EQ(f.fwdRec[2].vertical0, 6);
    EXPECT_EQ(f.fwdRec[2].horizontal1, 0);
    EXPECT_EQ(f.fwdRec[2].vertical1, 0);
    EXPECT_EQ(f.info[0].vectorCount, 9);  // no MPEG-2 motion information written
}

TEST(MacroblockDecision, HalfPelVectorsAndTheirChroma) {
    // (-6, 10): whole-pel luma at (x - 3, y + 5); chroma (-3, 5) interpolates on both axes at
    // (x/2 - 2, y/2 + 2). Odd luma components use the half-pel luma kernels.
    const int vectors[][2] = {{-6, 10}, {1, 0}, {0, -3}, {-5, 7}, {3, 2}};
    for (const auto& v : vectors) {
        Frame f(64, 48);
        f.source.random(5);
        f.forward.random(6);
        // The picture is 4 macroblocks wide, so 6 is column 2 of row 1. It has neighbours on each
        // side, which keeps the vectors inside the picture.
        const int mb = 6;  // (32, 16)
        const int x = 32, y = 16;
        f.A.set(mb, v[0], v[1]);
        // Make the prediction good enough to stay predicted.
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i)
                f.source.Y(x + i, y + j) =
                    static_cast<uint8_t>(lumaPrediction(f.forward, x, y, v[0], v[1], i, j));
        // The source luma now equals the prediction, so the error is 0 and the macroblock stays
        // predicted even with source class 0.
        ASSERT_TRUE(f.forwardOnly());
        ASSERT_EQ(f.kinds[mb], MB_KIND_FORWARD);
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(f.rec.Y(x + i, y + j), lumaPrediction(f.forward, x, y, v[0], v[1], i, j));
        for (int plane = 0; plane < 2; ++plane)
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i)
                    ASSERT_EQ(f.rec.C(plane, x / 2 + i, y / 2 + j),
                              chromaPrediction(f.forward, plane, x, y, v[0], v[1], i, j))
                        << v[0] << "," << v[1];
    }
    // The worked case, by hand.
    Frame f(64, 48);
    f.forward.random(7);
    f.A.set(6, -6, 10);
    f.classes[6] = 49;  // never intra
    ASSERT_TRUE(f.forwardOnly());
    const uint8_t* u = f.forward.p->u();
    // From -6 the chroma vector is -3, or -2 plus a half; from 10 it is 5, or 2 plus a half. Both
    // halves are set, so four samples are averaged.
    const int cs = 32, cx = 16 - 2, cy = 8 + 2;
    EXPECT_EQ(
        f.rec.C(0, 16, 8),
        (u[cy * cs + cx] + u[cy * cs + cx + 1] + u[(cy + 1) * cs + cx] + u[(cy + 1) * cs + cx + 1] + 2) >> 2);
    // Luma takes -6 and 10 as whole pixels: 32 - 3 = 29 and 16 + 5 = 21.
    EXPECT_EQ(f.rec.Y(32, 16), f.forward.Y(29, 21));
}

TEST(MacroblockDecision, BidirectionalCandidatesInOrderStrictlyBetter) {
    // One macroblock at (16, 16) of a 48 x 48 picture; each field points at its own area of the
    // references, which holds the source area plus an offset (or noise).
    struct Case {
        const char* what;
        int biForward, biBackward;  // offsets pasted where C and D point; 99 = noise
        int forward, backward;      // where A and B point
        MacroblockKind kind;
    };
    // The bidirectional candidate comes first, then forward, then backward, and a later one wins
    // only with a strictly lower error. Offsets 1 and -1 average back to the source, (2s + 1) >> 1
    // = s, so that pair beats two single predictions that are each off by 1. With offsets 1 and 1
    // the average is off by 1 as well, and the tie goes to bidirectional.
    const Case cases[] = {
        {"all exact: bidirectional wins the tie", 0, 0, 0, 0, MB_KIND_BIDIRECTIONAL},
        {"all three equal", 1, 1, 1, 1, MB_KIND_BIDIRECTIONAL},
        {"forward strictly better", 2, 2, 1, 1, MB_KIND_FORWARD},
        {"forward and backward equal, both better", 99, 99, 0, 0, MB_KIND_FORWARD},
        {"backward strictly best", 99, 99, 1, 0, MB_KIND_BACKWARD},
        {"bidirectional strictly best", 1, -1, 1, 1, MB_KIND_BIDIRECTIONAL},
    };
    for (const Case& c : cases) {
        Frame f(48, 48);
        f.source.random(8);
        f.forward.random(9);
        f.backward.random(10);
        f.classes[4] = 49;
        const int x = 16, y = 16;
        // A: (-8, -8) pixels, C: (8, 8) in the forward reference; B: (8, -8), D: (-8, 8) in the backward.
        f.A.set(4, -16, -16);
        // 16 half-pels are 8 pixels, so within each reference the two areas touch at a corner
        // without overlapping, and pasting one leaves the other intact. The different signs also
        // let the records show which vector was used.
        f.C.set(4, 16, 16);
        f.B.set(4, 16, -16);
        f.D.set(4, -16, 16);
        // 99 pastes nothing, so the area keeps its random samples and the candidate loses.
        if (c.biForward != 99) f.forward.paste(f.source, x, y, x + 8, y + 8, c.biForward);
        if (c.biBackward != 99) f.backward.paste(f.source, x, y, x - 8, y + 8, c.biBackward);
        f.forward.paste(f.source, x, y, x - 8, y - 8, c.forward);
        f.backward.paste(f.source, x, y, x + 8, y - 8, c.backward);
        ASSERT_TRUE(f.bidir()) << c.what;
        EXPECT_EQ(f.kinds[4], c.kind) << c.what;
        const VectorRecord& fw = f.fwdRec[4];
        const VectorRecord& bw = f.bwdRec[4];
        if (c.kind == MB_KIND_FORWARD) {
            // -16 is the vector of the forward field; the joint field would have left 16 here. The
            // unused direction must be all zero.
            EXPECT_EQ(fw.horizontal0, -16) << c.what;
            EXPECT_EQ(bw.horizontal0 | bw.vertical0 | bw.horizontal1 | bw.vertical1, 0) << c.what;
        } else if (c.kind == MB_KIND_BACKWARD) {
            EXPECT_EQ(bw.horizontal0, 16) << c.what;
            EXPECT_EQ(bw.vertical1, -16) << c.what;
            EXPECT_EQ(fw.horizontal0 | fw.vertical0 | fw.horizontal1 | fw.vertical1, 0) << c.what;
        } else {
            EXPECT_EQ(fw.horizontal0, 16) << c.what;
            EXPECT_EQ(bw.horizontal0, -16) << c.what;
            // The chroma prediction is the rounded average of both references' chroma.
            for (int plane = 0; plane < 2; ++plane)
                for (int j = 0; j < 8; ++j)
                    for (int i = 0; i < 8; ++i) {
                        const int p = chromaPrediction(f.forward, plane, x, y, 16, 16, i, j);
                        const int q = chromaPrediction(f.backward, plane, x, y, -16, 16, i, j);
                        ASSERT_EQ(f.rec.C(plane, x / 2 + i, y / 2 + j), (p + q + 1) >> 1) << c.what;
                    }
            for (int j = 0; j < 16; ++j)
                for (int i = 0; i < 16; ++i) {
                    const int p = f.forward.Y(x + 8 + i, y + 8 + j), q = f.backward.Y(x - 8 + i, y + 8 + j);
                    ASSERT_EQ(f.rec.Y(x + i, y + j), (p + q + 1) >> 1) << c.what;
                }
        }
    }
}

TEST(MacroblockDecision, ClosedGopBPictureUsesTheBackwardReference) {
    Frame f(32, 32);
    f.source.random(11);
    f.forward.random(12);  // must not be read
    f.backward.random(13);
    std::fill(f.classes.begin(), f.classes.end(), 49);
    for (int mb = 0; mb < 4; ++mb)
        f.B.set(mb, 0, 0);
    f.backward.paste(f.source, 0, 0, 0, 0);
    MacroblockPictures p = f.pictures();
    // A unidirectional call needs just the reference its kind names, so a missing forward picture
    // is accepted here. The bidirectional call refuses it.
    p.forwardReference = nullptr;
    ASSERT_TRUE(mcUnidirMpeg2pro(p, f.B.f, MB_KIND_BACKWARD));
    for (int mb = 0; mb < 4; ++mb) {
        EXPECT_EQ(f.kinds[mb], MB_KIND_BACKWARD);
        EXPECT_EQ(f.fwdRec[mb].horizontal0 | f.fwdRec[mb].vertical0, 0);
    }
    EXPECT_EQ(f.rec.Y(3, 3), f.backward.Y(3, 3));
    // Macroblock 0 was pasted without an offset, so its luma residual is 0.
    EXPECT_EQ(f.coefAt(0, 0, 3, 3), 0);
}

TEST(MacroblockDecision, VectorsLeavingThePictureAreKeptInside) {
    Frame f(32, 32);
    f.source.random(14);
    f.forward.random(15);
    f.backward.random(16);
    std::fill(f.classes.begin(), f.classes.end(), 49);
    // Far outside, and half-pel ones that would read one column or row beyond the edge.
    f.A.set(0, -100, 300);
    // Macroblock 1 starts at column 16 of 32. A half-pel step to the right would need 17 columns
    // where 16 remain, so the vector becomes 0.
    f.A.set(1, 1, 0);
    f.A.set(2, 0, 3);
    f.A.set(3, 31, 31);
    f.B.set(3, -300, -300);
    f.C.set(3, 999, -999);
    f.D.set(3, 17, 17);
    ASSERT_TRUE(f.forwardOnly());
    // -100 would leave the picture on the left at once and becomes 0. 300 is cut to 32, or 16
    // pixels, which puts the block exactly on the lower half of the picture.
    EXPECT_EQ(f.fwdRec[0].horizontal0, 0);
    EXPECT_EQ(f.fwdRec[0].vertical0, 32);
    EXPECT_EQ(f.fwdRec[1].horizontal0, 0);  // at the right edge: no room for the extra column
    EXPECT_EQ(f.fwdRec[2].vertical0, 0);
    EXPECT_EQ(f.fwdRec[3].horizontal0, 0);
    // This run adds the fields set for macroblock 3, so vectors of both directions and of the
    // joint pair go through the same limits.
    ASSERT_TRUE(f.bidir());
    for (int mb = 0; mb < 4; ++mb) {
        for (const VectorRecord* r : {&f.fwdRec[mb], &f.bwdRec[mb]}) {
            const int x = (mb % 2) * 16, y = (mb / 2) * 16;
            EXPECT_GE(x + (r->horizontal0 >> 1), 0);
            // The low bit stands for the extra column that interpolation reads, so the bound
            // covers every sample fetched, not just the 16 predicted ones.
            EXPECT_LE(x + (r->horizontal0 >> 1) + 16 + (r->horizontal0 & 1), 32);
            EXPECT_GE(y + (r->vertical0 >> 1), 0);
            EXPECT_LE(y + (r->vertical0 >> 1) + 16 + (r->vertical0 & 1), 32);
        }
    }
}

TEST(MacroblockDecision, InputsThatDoNotFitAreRefused) {
    // The capture must exist before the first refused call, since the messages are checked
    // together at the end.
    LogCapture log;
    Frame f(32, 32);
    Field small(1, 1);
    EXPECT_FALSE(mcUnidirMpeg2pro(f.pictures(), small.f, MB_KIND_FORWARD));
    EXPECT_FALSE(mcUnidirMpeg2pro(f.pictures(), nullptr, MB_KIND_FORWARD));
    // One field of the wrong size among the four is enough for refusal, even when the others
    // match.
    EXPECT_FALSE(mcBidirMpeg1(f.pictures(), f.A.f, f.B.f, small.f, f.D.f));
    MacroblockPictures p = f.pictures();
    p.forwardReference = nullptr;
    EXPECT_FALSE(mcBidirMpeg2pro(p, f.A.f, f.B.f, f.C.f, f.D.f));
    Picture other(48, 32);
    p = f.pictures();
    p.reconstruction = other.p;
    EXPECT_FALSE(mcUnidirMpeg1(p, f.A.f, MB_KIND_FORWARD));
    p = f.pictures();
    p.motionInfo = nullptr;
    EXPECT_FALSE(mcUnidirMpeg2pro(p, f.A.f, MB_KIND_FORWARD));
    EXPECT_TRUE(mcUnidirMpeg1(p, f.A.f, MB_KIND_FORWARD));  // MPEG-1 has no motion information
    // The unidirectional function has one field and one reference to work with, so the
    // bidirectional kind is refused.
    EXPECT_FALSE(mcUnidirMpeg1(f.pictures(), f.A.f, MB_KIND_BIDIRECTIONAL));
    const std::string text = log.text();
    EXPECT_NE(
        text.find(
            "ERROR in mcUnidirMpeg2pro: Motion vector fields do not match the picture of 4 macroblocks."),
        std::string::npos);
    EXPECT_NE(text.find("ERROR in mcBidirMpeg2pro: Missing reference picture of 32x32."), std::string::npos);
    EXPECT_NE(text.find("ERROR in mcUnidirMpeg1: Coding and reconstructed pictures"), std::string::npos);
}

// Null joint fields are accepted and the two single fields stand in for them. The source plus 2
// and the source minus 2 average to an error of 0, against 2 per sample for either direction
// alone.
TEST(MacroblockDecision, WithoutJointFieldsForwardAndBackwardFormTheCandidate) {
    Frame f(32, 32);
    f.source.random(17);
    // Just macroblock 0 is given matching references, so it is the one whose kind is checked.
    f.forward.paste(f.source, 0, 0, 0, 0, 2);
    f.backward.paste(f.source, 0, 0, 0, 0, -2);
    f.classes[0] = 49;
    ASSERT_TRUE(mcBidirMpeg2pro(f.pictures(), f.A.f, f.B.f, nullptr, nullptr));
    EXPECT_EQ(f.kinds[0], MB_KIND_BIDIRECTIONAL);  // the average cancels the two offsets
}
