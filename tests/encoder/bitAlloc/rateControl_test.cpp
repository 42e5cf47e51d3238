#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "bitAlloc/rateControl.h"
#include "bitAlloc/vbvBitWriterSink.h"
#include "dataFormat/PictureFlags.h"
#include "dataFormat/YuvPicture.h"
#include "support/LogCapture.h"
#include "systemCalls/logfile.h"
#include "videoEncoder/macroblockKind.h"

using namespace quenmark;

namespace {

// The 3 to 4 Mbit/s band at 29.97 Hz.
RateControlConfig config4M(uint32_t macroblocks = 1350) {
    RateControlConfig c;
    c.mpegStandard = 2;
    c.pictureRate = 29.97;
    c.bitRate = 4000000;
    c.vbvBufferSize = 1835008;
    c.vbvLowWaterMark = 1835007;
    c.vbvHighWaterMark = 98304;
    c.vbvStartValue = 999423;
    c.macroblocks = macroblocks;
    return c;
}

RateControlConfig config600k(uint32_t macroblocks = 1350) {
    RateControlConfig c = config4M(macroblocks);
    c.bitRate = 600000;
    c.vbvBufferSize = 327680;
    c.vbvLowWaterMark = 327679;
    c.vbvHighWaterMark = 16384;
    c.vbvStartValue = 311295;
    return c;
}

// A bit writer stand-in: counts bits, pads to bytes.
class CountingSink : public VbvBitSink {
  public:
    explicit CountingSink(uint64_t bits) : bits_(bits) {}
    uint64_t alignedPictureBits() override {
        bits_ = (bits_ + 7) / 8 * 8;
        return bits_;
    }
    void putZeroBits(uint32_t n) override {
        zeros_ += n;
        bits_ += n;
    }
    uint64_t zeros() const { return zeros_; }

  private:
    uint64_t bits_;
    uint64_t zeros_ = 0;
};

// A writer that loses what it is asked to append.
class LosingSink : public VbvBitSink {
  public:
    explicit LosingSink(uint64_t bits) : bits_(bits) {}
    uint64_t alignedPictureBits() override { return bits_; }
    void putZeroBits(uint32_t) override {}

  private:
    uint64_t bits_;
};

using testsupport::LogCapture;

// An information plane of n macroblocks with every macroblock of each row at one class.
struct Plane {
    std::vector<uint8_t> rows;
    uint32_t n;
    Plane(uint32_t macroblocks, uint8_t intra, uint8_t fwd, uint8_t bwd, uint8_t bi)
        : rows(4 * macroblocks), n(macroblocks) {
        std::fill(rows.begin(), rows.begin() + n, intra);
        std::fill(rows.begin() + n, rows.begin() + 2 * n, fwd);
        std::fill(rows.begin() + 2 * n, rows.begin() + 3 * n, bwd);
        std::fill(rows.begin() + 3 * n, rows.end(), bi);
    }
    VbvWindowPicture picture(uint32_t flags, uint16_t fwd = 0, uint16_t bwd = 0) const {
        return VbvWindowPicture{rows.data(), n, n, flags, fwd, bwd};
    }
};

}  // namespace

TEST(BitTables, EndPointsAndSpotValues) {
    BitTables t;
    loadDefaultBitTables(t);
    struct Spot {
        int type, c, q;
        uint16_t bits;
    };
    const Spot spots[] = {
        {BIT_TABLE_I, 0, 1, 140},   {BIT_TABLE_I, 0, 31, 70},   {BIT_TABLE_I, 49, 1, 2500},
        {BIT_TABLE_I, 49, 31, 332}, {BIT_TABLE_I, 10, 1, 252},  {BIT_TABLE_I, 10, 8, 141},
        {BIT_TABLE_I, 25, 16, 202}, {BIT_TABLE_I, 30, 2, 603},  {BIT_TABLE_I, 40, 30, 254},
        {BIT_TABLE_I, 20, 31, 132}, {BIT_TABLE_P, 0, 1, 25},    {BIT_TABLE_P, 0, 31, 22},
        {BIT_TABLE_P, 49, 1, 2500}, {BIT_TABLE_P, 49, 31, 160}, {BIT_TABLE_P, 10, 8, 43},
        {BIT_TABLE_P, 25, 16, 80},  {BIT_TABLE_P, 30, 2, 295},  {BIT_TABLE_P, 40, 30, 114},
        {BIT_TABLE_B, 0, 1, 32},    {BIT_TABLE_B, 0, 31, 27},   {BIT_TABLE_B, 49, 1, 2250},
        {BIT_TABLE_B, 49, 31, 160}, {BIT_TABLE_B, 10, 1, 76},   {BIT_TABLE_B, 25, 16, 88},
        {BIT_TABLE_B, 30, 2, 308},  {BIT_TABLE_B, 20, 31, 56},
    };
    for (const Spot& s : spots) {
        EXPECT_EQ(t.at(s.type, s.c, s.q), s.bits)
            << "table " << s.type << " class " << s.c << " code " << s.q;
    }
    // The floors are the tables' cheapest entries.
    EXPECT_EQ(t.at(BIT_TABLE_I, 0, 31), kIntraMacroblockFloor);
    EXPECT_EQ(t.at(BIT_TABLE_P, 0, 31), kForwardBackwardMacroblockFloor);
    EXPECT_EQ(t.at(BIT_TABLE_B, 0, 31), kBidirectionalMacroblockFloor);
    // Bits never rise with the quantiser nor fall with the class.
    for (int type = 0; type < 3; ++type) {
        for (int c = 0; c < kActivityClasses; ++c) {
            for (int q = 1; q <= kQuantiserCodes; ++q) {
                if (q > 1) {
                    EXPECT_LE(t.at(type, c, q), t.at(type, c, q - 1));
                }
                if (c > 0) {
                    EXPECT_GE(t.at(type, c, q), t.at(type, c - 1, q));
                }
            }
        }
    }
}

TEST(RateControlInit, NominalBitsAndCarriedDeviations) {
    RateControl rc;
    initRateControl(rc, config4M());
    EXPECT_NEAR(rc.bitsPerPicture, 133466.8, 0.05);
    EXPECT_EQ(rc.typeRate[0].carriedDeviation, -33366);
    EXPECT_EQ(rc.typeRate[1].carriedDeviation, -8341);
    EXPECT_EQ(rc.typeRate[2].carriedDeviation, 0);
    EXPECT_EQ(deviationScale(rc, VBV_PICTURE_I), 33366);
    EXPECT_EQ(deviationScale(rc, VBV_PICTURE_P), 16683);
    EXPECT_EQ(deviationScale(rc, VBV_PICTURE_B), 8341);
    EXPECT_EQ(rc.occupancy, 999423.0);
    // The configuration's "low" water mark is the upper limit.
    EXPECT_EQ(rc.upperLimit, 1835007u);
    EXPECT_EQ(rc.lowerLimit, 98304u);

    RateControlConfig c = config4M();
    c.vbvStartValue = 0;
    initRateControl(rc, c);
    EXPECT_EQ(rc.occupancy, 1835007.0);
}

TEST(VbvPrediction, PicturesByTypeAndEmptySlots) {
    RateControl rc;
    initRateControl(rc, config4M(4));
    // Intra class 10 (I 252), forward 5, backward 20, bidirectional 30; row 0 carries its top bit.
    Plane plane(4, 0x80 | 10, 5, 20, 30);
    const uint32_t p5 = rc.tables.at(BIT_TABLE_P, 5, 1);
    const uint32_t b30 = rc.tables.at(BIT_TABLE_B, 30, 1);
    const uint32_t p20 = rc.tables.at(BIT_TABLE_P, 20, 1);

    VbvPredictionEntry e = predictFrameBitsI(rc, plane.picture(0x01));
    EXPECT_EQ(e.pictureType, VBV_PICTURE_I);
    EXPECT_EQ(e.predictedBits, 4u * 252);
    EXPECT_EQ(e.minimumBits, 4u * 70);

    e = predictFrameBitsP(rc, plane.picture(0x02, 3, 0), nullptr);
    EXPECT_EQ(e.pictureType, VBV_PICTURE_P);
    EXPECT_EQ(e.predictedBits, std::max(4 * p5, 4u * 22));
    EXPECT_EQ(e.minimumBits, 4u * 22);

    // A closed-GOP B picture has only its backward reference: the backward row counts.
    e = predictFrameBitsP(rc, plane.picture(0x04, 0, 1), nullptr);
    EXPECT_EQ(e.pictureType, VBV_PICTURE_B);
    EXPECT_EQ(e.predictedBits, 4 * p20);

    e = predictFrameBitsB(rc, plane.picture(0x04, 1, 2), nullptr);
    EXPECT_EQ(e.predictedBits, 4 * std::min({252u, p5, p20, b30}));
    EXPECT_EQ(e.minimumBits, 4u * 22);  // forward is the cheapest estimate

    // A macroblock estimated as intra brings the intra floor into the minimum.
    Plane flatIntra(4, 0, 49, 49, 49);
    e = predictFrameBitsP(rc, flatIntra.picture(0x02, 3, 0), nullptr);
    EXPECT_EQ(e.predictedBits, 4u * 140);
    EXPECT_EQ(e.minimumBits, 4u * 70);

    // With the current picture's kinds the minimum is the allocation's floors.
    const uint8_t kinds[4] = {MB_KIND_INTRA, MB_KIND_FORWARD, MB_KIND_BACKWARD, MB_KIND_BIDIRECTIONAL};
    e = predictFrameBitsB(rc, plane.picture(0x04, 1, 2), kinds);
    EXPECT_EQ(e.minimumBits, 70u + 22 + 22 + 27);

    // Dummies and empty slots: trunc(n x 1.75), or trunc(n x 0.73) for MPEG-1.
    std::vector<VbvWindowPicture> window = {plane.picture(0x01), VbvWindowPicture{}, plane.picture(0x08)};
    std::vector<VbvPredictionEntry> entries(3);
    initRateControl(rc, config4M(1350));
    vbvPrediction(rc, window, entries, nullptr);
    EXPECT_EQ(rc.lastIntraMacroblocks, 4u);  // the I picture just seen
    EXPECT_EQ(entries[1].pictureType, VBV_PICTURE_B);
    EXPECT_EQ(entries[1].predictedBits, 7u);  // trunc(4 x 1.75)
    EXPECT_EQ(entries[1].minimumBits, 7u);
    EXPECT_EQ(entries[2].predictedBits, 7u);
    EXPECT_EQ(predictFrameBitsDummy(rc).predictedBits, 7u);
    rc.lastIntraMacroblocks = 1350;
    EXPECT_EQ(predictFrameBitsDummy(rc).predictedBits, 2362u);
    rc.mpegStandard = 1;
    EXPECT_EQ(predictFrameBitsDummy(rc).predictedBits, 985u);
}

// Expected targets from an independent model of the trajectory rules.
TEST(PictureBitTarget, WorkedWindows) {
    struct Case {
        const char* what;
        double occupancy;
        std::vector<VbvPredictionEntry> entries;  // minimum, predicted as given
        int32_t target;
        int32_t vbvDelay;
    };
    const Case cases[] = {
        {"neither limit reached: spend down to the lower limit",
         999423,
         {{1, 94500, 300000}, {3, 36450, 80000}, {3, 36450, 80000}},
         901120,
         22486},
        {"lower limit passed at the current picture",
         200000,
         {{1, 94500, 600000}, {2, 29700, 200000}, {3, 36450, 150000}},
         101696,
         4499},
        {"no room even at the minimum: the lower-limit guard binds",
         150000,
         {{1, 94500, 300000}, {2, 29700, 100000}, {3, 36450, 80000}},
         51696,
         3374},
        {"nearly full buffer, small pictures",
         1800000,
         {{2, 29700, 40000}, {3, 36450, 40000}, {3, 36450, 40000}},
         836312,
         40499},
        {"upper limit passed",
         1835000,
         {{3, 36450, 36450}, {3, 36450, 36450}, {1, 94500, 94500}},
         687080,
         41286},
        {"nothing flexible before a large picture",
         300000,
         {{3, 36450, 60000}, {3, 36450, 60000}, {1, 94500, 900000}},
         36456,
         6749},
        {"overflow guard: spend at least BPP + F - VBV size",
         1835000,
         {{3, 2362, 2362}, {1, 94500, 500000}},
         133464,
         41286},
    };
    for (const Case& c : cases) {
        RateControl rc;
        initRateControl(rc, config4M());
        rc.occupancy = c.occupancy;
        std::vector<VbvPredictionEntry> entries = c.entries;
        EXPECT_EQ(pictureBitTargetAlloc(rc, entries), c.target) << c.what;
        EXPECT_EQ(rc.targetBits, c.target) << c.what;
        EXPECT_EQ(rc.vbvDelay, c.vbvDelay) << c.what;
        EXPECT_EQ(rc.targetBits % 8, 0) << c.what;
    }
}

TEST(PictureBitTarget, ScalingAndTrajectoryOfOneAndThreePictures) {
    RateControl rc;
    initRateControl(rc, config4M());
    rc.occupancy = 1000000;
    // One picture: the window is scaled to BPP, U comes from that picture alone.
    std::vector<VbvPredictionEntry> one = {{1, 94500, 200000}};
    const int32_t t = pictureBitTargetAlloc(rc, one);
    EXPECT_EQ(one[0].predictedBits, 133467u);
    const double S = 133467.0 - 94500.0;
    const double U = 1.0 - (98304.0 - (1000000.0 - 133467.0)) / S;
    EXPECT_NEAR(rc.trajectory.U, U, 1e-9);
    EXPECT_EQ(rc.trajectory.positionU, 0u);
    const int64_t uTimesP = static_cast<int64_t>(U * 133467.0);
    EXPECT_EQ(t, (std::min<int64_t>(uTimesP, 1000000 - 98304) + 7) / 8 * 8);

    // Three pictures scaled to 3 x BPP, none below its minimum.
    std::vector<VbvPredictionEntry> three = {{1, 94500, 300000}, {3, 36450, 80000}, {3, 36450, 80000}};
    rc.occupancy = 999423;
    pictureBitTargetAlloc(rc, three);
    EXPECT_EQ(three[0].predictedBits, 261131u);
    EXPECT_EQ(three[1].predictedBits, 69635u);
    EXPECT_EQ(rc.trajectory.positionU, 2u);

    // An occupancy below the lower limit never produces a negative target.
    rc.occupancy = 50000;
    std::vector<VbvPredictionEntry> starved = {{1, 94500, 300000}};
    EXPECT_EQ(pictureBitTargetAlloc(rc, starved), 0);
}

// The picture may take what keeps the next occupancy F + BPP - b at the lower limit, never more
// than the decoder holds; P and B pictures also leave an I picture's floors (70 bits per
// macroblock) in the buffer. Only a picture about to pass its budget codes the rest at the floors.
TEST(PictureBitTarget, BudgetKeepsTheNextOccupancyAtTheLowerLimit) {
    RateControlConfig band2M = config4M();
    band2M.bitRate = 2000000;
    band2M.vbvBufferSize = 1343488;
    band2M.vbvLowWaterMark = 1343487;
    band2M.vbvHighWaterMark = 81920;
    band2M.vbvStartValue = 1327103;
    const int64_t intraFloors = 1350 * 70;  // 94500
    struct Case {
        RateControlConfig config;
        uint32_t type;
        double occupancy;
        int64_t budget;
    } cases[] = {
        // 4 Mbit/s: BPP 133466 exceeds the lower limit 98304, so the decoder's content binds.
        {config4M(), VBV_PICTURE_P, 300000.5, 300000},
        {config4M(), VBV_PICTURE_I, 300000.5, 300000},
        // 2 Mbit/s: BPP 66733; the lower limit 81920 binds an I picture, the I floors a P picture.
        {band2M, VBV_PICTURE_I, 300000, 300000 + 66733 - 81920},
        {band2M, VBV_PICTURE_B, 300000, 300000 + 66733 - intraFloors},
        // 600 kbit/s: BPP 20020 exceeds the lower limit 16384 but not the I floors.
        {config600k(), VBV_PICTURE_I, 200000, 200000},
        {config600k(), VBV_PICTURE_P, 200000, 200000 + 20020 - intraFloors},
    };
    for (const Case& c : cases) {
        RateControl rc;
        initRateControl(rc, c.config);
        rc.occupancy = c.occupancy;
        std::vector<VbvPredictionEntry> one = {{c.type, 29700, 60000}};
        pictureBitTargetAlloc(rc, one);
        EXPECT_EQ(rc.pictureBudget, c.budget - kBudgetHeaderMargin) << c.config.bitRate << " type " << c.type;
    }

    RateControl rc;
    std::vector<VbvPredictionEntry> one = {{VBV_PICTURE_P, 29700, 60000}};
    // A picture past F - lower limit but within its budget keeps its quantiser choice.
    initRateControl(rc, config4M());
    rc.occupancy = 300000;
    pictureBitTargetAlloc(rc, one);
    const uint8_t kinds[1] = {MB_KIND_FORWARD};
    uint32_t bits[1];
    const uint8_t info[4] = {10, 10, 0, 0};
    ASSERT_EQ(bitAllocation(rc, kinds, info, 1, 1, rc.targetBits, bits), 0);
    beginPictureRateControl(rc, VBV_PICTURE_P, 0);
    addMacroblockBits(rc, static_cast<uint32_t>(300000 - 98304 + 20000), 0);
    rc.deviation = 0;
    EXPECT_LT(getQuantiserScale(rc, BIT_TABLE_P, 10, 1000), 31);
    EXPECT_FALSE(rc.macroblockAtFloors);
    EXPECT_EQ(rc.flooredMacroblocks, 0u);
    EXPECT_EQ(rc.coefficientLimit, kFullCoefficientLimit);
    // Past the budget the rest is coded at the floors.
    addMacroblockBits(rc, 80000, 0);
    EXPECT_EQ(getQuantiserScale(rc, BIT_TABLE_P, 10, 1000), 31);
    EXPECT_TRUE(rc.macroblockAtFloors);
    EXPECT_EQ(rc.flooredMacroblocks, 1u);
    EXPECT_EQ(rc.coefficientLimit, 0);
}

TEST(BitAllocation, SharesAboveTheFloors) {
    RateControl rc;
    initRateControl(rc, config4M(4));
    // Intra class 10, forward class 20, backward class 30, bidirectional class 40.
    std::vector<uint8_t> info(16);
    for (int mb = 0; mb < 4; ++mb) {
        info[mb] = 10;
        info[4 + mb] = 20;
        info[8 + mb] = 30;
        info[12 + mb] = 40;
    }
    const uint8_t kinds[4] = {MB_KIND_INTRA, MB_KIND_FORWARD, MB_KIND_BACKWARD, MB_KIND_BIDIRECTIONAL};
    const uint32_t p[4] = {rc.tables.at(BIT_TABLE_I, 10, 1), rc.tables.at(BIT_TABLE_P, 20, 1),
                           rc.tables.at(BIT_TABLE_P, 30, 1), rc.tables.at(BIT_TABLE_B, 40, 1)};
    const uint32_t m[4] = {70, 22, 22, 27};
    const int64_t E = p[0] + p[1] + p[2] + p[3];
    const int64_t G = 70 + 22 + 22 + 27;

    // The allocation rule worked through by hand.
    const int32_t target = 2000;
    std::vector<uint32_t> expect(4);
    {
        int64_t e = E, g = G, t = target;
        for (int i = 0; i < 4; ++i) {
            const int64_t a = m[i] + ((int64_t{p[i]} - m[i]) * (t - g) + (e - g)) / (e - g);
            expect[i] = static_cast<uint32_t>(a);
            e -= p[i];
            g -= m[i];
            t -= a;
        }
    }
    uint32_t bits[4];
    EXPECT_EQ(bitAllocation(rc, kinds, info.data(), 4, 4, target, bits), 0);
    EXPECT_FALSE(rc.atFloors);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bits[i], expect[i]) << i;
        EXPECT_GE(bits[i], m[i]);
    }
    // The shares add up to the target (the rounding may give the last one bit more).
    const uint32_t sum = bits[0] + bits[1] + bits[2] + bits[3];
    EXPECT_GE(sum, 2000u);
    EXPECT_LE(sum, 2001u);

    // Exactly the floors: every macroblock gets its floor.
    EXPECT_EQ(bitAllocation(rc, kinds, info.data(), 4, 4, static_cast<int32_t>(G), bits), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bits[i], m[i]);
    EXPECT_FALSE(rc.atFloors);
}

TEST(BitAllocation, LargeTargetsDoNotWrap) {
    // Buffers of the higher levels allow targets where (p - m) x (T - G) passes 2^32.
    RateControl rc;
    initRateControl(rc, config4M(1350));
    std::vector<uint8_t> info(4 * 1350, 49);
    std::vector<uint8_t> kinds(1350, MB_KIND_FORWARD);
    std::vector<uint32_t> bits(1350);
    const int32_t target = 3000000;
    bitAllocation(rc, kinds.data(), info.data(), 1350, 1350, target, bits.data());
    const uint64_t sum = std::accumulate(bits.begin(), bits.end(), uint64_t{0});
    EXPECT_GE(sum, uint64_t{3000000});
    EXPECT_LE(sum, uint64_t{3000001});
    for (uint32_t b : bits) {
        EXPECT_GE(b, 2222u);
        EXPECT_LE(b, 2224u);
    }
}

TEST(BitAllocation, TargetBelowTheFloorsCodesAtTheFloors) {
    // A scene cut in a P picture: every macroblock intra, the target sized for predicted ones.
    RateControl rc;
    initRateControl(rc, config600k(10));
    std::vector<uint8_t> info(40, 25);
    std::vector<uint8_t> kinds(10, MB_KIND_INTRA);
    kinds[9] = MB_KIND_FORWARD;
    std::vector<uint32_t> bits(10);
    LogCapture log;
    EXPECT_EQ(bitAllocation(rc, kinds.data(), info.data(), 10, 10, 10 * 22, bits.data()), 0);
    EXPECT_TRUE(rc.atFloors);
    EXPECT_EQ(rc.flooredPictures, 1u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(bits[i], 70u);
    EXPECT_EQ(bits[9], 22u);
    EXPECT_EQ(log.text(), "");

    // Such a picture is written with the highest quantiser and no AC coefficients.
    beginPictureRateControl(rc, VBV_PICTURE_P, 100);
    EXPECT_EQ(rc.coefficientLimit, 0);
    EXPECT_EQ(getQuantiserScale(rc, BIT_TABLE_I, 0, 100000), 31);
    EXPECT_EQ(rc.coefficientLimit, 0);

    // The next picture that can pay for its floors is allocated normally again.
    EXPECT_EQ(bitAllocation(rc, kinds.data(), info.data(), 10, 10, 100000, bits.data()), 0);
    EXPECT_FALSE(rc.atFloors);
    beginPictureRateControl(rc, VBV_PICTURE_P, 100);
    EXPECT_EQ(rc.coefficientLimit, 64);
}

TEST(QuantiserScale, TableLookupAndDeviationCorrection) {
    RateControl rc;
    initRateControl(rc, config4M());
    rc.typeRate[0].carriedDeviation = 0;
    beginPictureRateControl(rc, VBV_PICTURE_I, 0);
    const int c = 20;
    // The first code whose estimate fits; below bits(c, 30) the answer is 31 (31 is never tested).
    EXPECT_EQ(getQuantiserScale(rc, BIT_TABLE_I, c, rc.tables.at(BIT_TABLE_I, c, 1)), 1);
    EXPECT_EQ(getQuantiserScale(rc, BIT_TABLE_I, c, rc.tables.at(BIT_TABLE_I, c, 7)), 7);
    EXPECT_EQ(getQuantiserScale(rc, BIT_TABLE_I, c, rc.tables.at(BIT_TABLE_I, c, 7) + 1), 7);
    EXPECT_EQ(getQuantiserScale(rc, BIT_TABLE_I, c, rc.tables.at(BIT_TABLE_I, c, 30)), 30);
    EXPECT_EQ(getQuantiserScale(rc, BIT_TABLE_I, c, rc.tables.at(BIT_TABLE_I, c, 30) - 1), 31);
    EXPECT_EQ(getQuantiserScale(rc, BIT_TABLE_I, 0x80 | c, rc.tables.at(BIT_TABLE_I, c, 7)), 7);  // top bit

    // Over-spent by d: q rises by trunc(20 d / s); under-spent: q falls by trunc(30 d / s).
    const int32_t s = deviationScale(rc, VBV_PICTURE_I);  // 33366
    const uint32_t a7 = rc.tables.at(BIT_TABLE_I, c, 7);
    struct Step {
        int64_t deviation;
        int q;
    };
    const Step steps[] = {
        {0, 7},
        {s / 20, 7},         // 1668 x 20 / 33366 = 0.9998
        {s / 20 + 1, 8},     // 1669: exactly one more
        {s, 7 + 20},         // the whole scale: +20
        {-s / 30, 7},        // -1112 x 30 / 33366 = -0.9998
        {-(s / 30 + 1), 6},  // one code lower
        {-s, 7 - 30},        // the writer clamps
    };
    for (const Step& st : steps) {
        beginPictureRateControl(rc, VBV_PICTURE_I, 0);
        rc.deviation = st.deviation;
        EXPECT_EQ(getQuantiserScale(rc, BIT_TABLE_I, c, a7), st.q) << st.deviation;
    }

    // The picture starts from the carried deviation plus the header bits; it ends clamped.
    rc.pictureBudget = 100000;
    rc.targetBits = 50000;
    rc.typeRate[1].carriedDeviation = -500;
    beginPictureRateControl(rc, VBV_PICTURE_P, 120);
    EXPECT_EQ(rc.deviation, -380);
    // A credit goes no further than the room the buffer leaves beyond the target.
    rc.targetBits = 99800;
    beginPictureRateControl(rc, VBV_PICTURE_P, 120);
    EXPECT_EQ(rc.deviation, -80);
    rc.targetBits = 100000;
    beginPictureRateControl(rc, VBV_PICTURE_P, 120);
    EXPECT_EQ(rc.deviation, 120);
    rc.typeRate[1].carriedDeviation = 700;  // a debt is always carried
    beginPictureRateControl(rc, VBV_PICTURE_P, 120);
    EXPECT_EQ(rc.deviation, 820);
    rc.typeRate[1].carriedDeviation = -500;
    rc.targetBits = 50000;
    beginPictureRateControl(rc, VBV_PICTURE_P, 120);
    addMacroblockBits(rc, 1000, 300);
    EXPECT_EQ(rc.deviation, 320);
    addMacroblockBits(rc, 100000, 0);
    endPictureRateControl(rc);
    EXPECT_EQ(rc.typeRate[1].carriedDeviation, deviationScale(rc, VBV_PICTURE_P));
    beginPictureRateControl(rc, VBV_PICTURE_P, 0);
    addMacroblockBits(rc, 0, 1000000);
    endPictureRateControl(rc);
    EXPECT_EQ(rc.typeRate[1].carriedDeviation, -deviationScale(rc, VBV_PICTURE_P));
}

TEST(QuantiserScale, CoefficientLimitFallsWhileOverSpentThenRecovers) {
    RateControl rc;
    initRateControl(rc, config4M());
    beginPictureRateControl(rc, VBV_PICTURE_B, 0);
    const int32_t s = deviationScale(rc, VBV_PICTURE_B);
    EXPECT_EQ(rc.coefficientLimit, 64);
    rc.deviation = s - 1;
    getQuantiserScale(rc, BIT_TABLE_B, 5, 100);
    EXPECT_EQ(rc.coefficientLimit, 64);  // not yet over-spent: nothing to recover either
    rc.deviation = s;
    std::vector<int> limits;
    for (int i = 0; i < 23; ++i) {
        getQuantiserScale(rc, BIT_TABLE_B, 5, 100);
        limits.push_back(rc.coefficientLimit);
    }
    EXPECT_EQ(limits[0], 61);
    EXPECT_EQ(limits[20], 1);
    EXPECT_EQ(limits[21], 0);
    EXPECT_EQ(limits[22], 0);
    rc.deviation = s - 1;
    for (int i = 0; i < 70; ++i) {
        getQuantiserScale(rc, BIT_TABLE_B, 5, 100);
        if (i == 0) {
            EXPECT_EQ(rc.coefficientLimit, 1);
        }
    }
    EXPECT_EQ(rc.coefficientLimit, 64);
    // A new picture starts at 64, not marked.
    beginPictureRateControl(rc, VBV_PICTURE_B, 0);
    EXPECT_FALSE(rc.overSpent);
    EXPECT_EQ(rc.coefficientLimit, 64);
}

TEST(VbvUpdate, OccupancyAndStuffing) {
    RateControl rc;
    initRateControl(rc, config4M());
    const double bpp = rc.bitsPerPicture;

    // Plain update.
    rc.occupancy = 1000000;
    CountingSink plain(100003);
    EXPECT_EQ(updateBitrateControl(rc, plain), 0);
    EXPECT_EQ(rc.actualBits, 100008);
    EXPECT_DOUBLE_EQ(rc.occupancy, 1000000 + bpp - 100008);
    EXPECT_EQ(plain.zeros(), 0u);

    // F + BPP - b is 13 bits above the upper limit: 13 zero bits, then 3 to the byte boundary.
    const double b = 200000;
    rc.occupancy = rc.upperLimit + 13 + b - bpp;
    const double before = rc.occupancy;
    CountingSink over(static_cast<uint64_t>(b));
    EXPECT_EQ(updateBitrateControl(rc, over), 0);
    EXPECT_EQ(over.zeros(), 13u);
    EXPECT_EQ(rc.actualBits, 200016);
    EXPECT_EQ(rc.stuffedBits, 16u);
    EXPECT_DOUBLE_EQ(rc.occupancy, before + bpp - 200016);
    EXPECT_LE(rc.occupancy, rc.upperLimit);

    // Stuffing that does not reach the stream is an error.
    LogCapture log;
    rc.occupancy = 1800000;
    LosingSink lost(1000);
    EXPECT_EQ(updateBitrateControl(rc, lost), 254);
    EXPECT_NE(log.text().find("ERROR in updateBitrateControl: Stuffing error (stuffingBits = "),
              std::string::npos);
}

TEST(VbvUpdate, UnderflowIsAnError) {
    RateControl rc;
    initRateControl(rc, config4M());
    rc.occupancy = 150000.7;
    {
        LogCapture log;
        CountingSink fits(150000);
        EXPECT_EQ(updateBitrateControl(rc, fits), 0);
        EXPECT_EQ(log.text(), "");
    }
    rc.occupancy = 150000.7;
    LogCapture log;
    CountingSink tooBig(150008);
    EXPECT_EQ(updateBitrateControl(rc, tooBig), kRateControlBufferError);
    EXPECT_EQ(rc.occupancy, 150000.7);  // nothing is committed
    CountingSink dummy(150008);
    EXPECT_EQ(updateBitrateControlDummyB(rc, dummy), kRateControlBufferError);
    const std::string text = log.text();
    EXPECT_NE(text.find("ERROR in updateBitrateControl: Video buffer overflow with 8 bits"),
              std::string::npos);
    EXPECT_NE(text.find("ERROR in updateBitrateControlDummyB: Video buffer overflow with 8 bits"),
              std::string::npos);
}

TEST(VbvUpdate, HeadersAndDummyDelay) {
    RateControl rc;
    initRateControl(rc, config4M());
    rc.occupancy = 1000032;
    EXPECT_EQ(dummyVbvDelay(rc), 22500);
    vbvTakeHeaderBits(rc, 150);
    EXPECT_EQ(rc.occupancy, 999882.0);
}

TEST(VbvPrediction, WindowFromInformationPlanes) {
    // The information picture of a frame block: width = macroblocks, 4 rows.
    YuvPicture* info = yuvCreate(6, 4, 0, 0, 8, 0);
    ASSERT_NE(info, nullptr);
    info->flags = PICTURE_B;
    info->forwardDistance = 1;
    info->backwardDistance = 2;
    for (int r = 0; r < 4; ++r)
        std::fill(info->luma() + r * 6, info->luma() + r * 6 + 6, uint8_t(10 + r));
    VbvWindowPicture w = vbvWindowPictureOf(info);
    EXPECT_EQ(w.information, info->luma());
    EXPECT_EQ(w.stride, 6u);
    EXPECT_EQ(w.macroblocks, 6u);
    EXPECT_EQ(w.forwardDistance, 1);
    EXPECT_EQ(w.backwardDistance, 2);

    RateControl rc;
    initRateControl(rc, config4M(6));
    VbvPredictionEntry e[3];
    // A dummy's header carries no plane behind it; neither it nor a missing plane is read.
    YuvPicture dummyHeader{};
    dummyHeader.flags = PICTURE_DUMMY_PREV;
    const VbvWindowPicture window[3] = {w, vbvWindowPictureOf(&dummyHeader), vbvWindowPictureOf(nullptr)};
    EXPECT_EQ(window[1].information, nullptr);
    vbvPrediction(rc, window, e, nullptr);
    EXPECT_EQ(e[0].predictedBits,
              6u * std::min({rc.tables.at(BIT_TABLE_I, 10, 1), rc.tables.at(BIT_TABLE_P, 11, 1),
                             rc.tables.at(BIT_TABLE_P, 12, 1), rc.tables.at(BIT_TABLE_B, 13, 1)}));
    EXPECT_EQ(e[1].predictedBits, 10u);  // trunc(6 x 1.75)
    EXPECT_EQ(e[2].predictedBits, 10u);
    std::free(info);
}

TEST(VbvUpdate, StuffingGoesThroughTheBitWriter) {
    RateControl rc;
    initRateControl(rc, config4M());
    std::vector<uint8_t> block(4096, 0xff);
    BitWriterState writer;
    writer.init(block.data(), block.size());
    writer.putBits(0xABCD, 16);  // something before the picture (a GOP header, say)
    const uint64_t start = writer.bitsWritten();
    for (int i = 0; i < 100; ++i)
        writer.putBits(0x5A5A5A5Au, 32);
    writer.putBits(1, 3);  // 3203 picture bits, 3208 once aligned
    rc.occupancy = rc.upperLimit + 13 + 3208 - rc.bitsPerPicture;
    VbvBitWriterSink sink(writer, start);
    EXPECT_EQ(updateBitrateControl(rc, sink), 0);
    EXPECT_EQ(rc.actualBits, 3224);  // 13 zero bits and 3 more to the byte boundary
    EXPECT_EQ(writer.bitsWritten(), start + 3224);
    const size_t bytes = writer.flush();
    EXPECT_EQ(bytes, (16 + 3224) / 8u);
    // The stuffing is zero up to the end.
    EXPECT_EQ(block[bytes - 3], 0x20);  // the last picture bits 001, then 21 zero bits
    EXPECT_EQ(block[bytes - 2], 0);
    EXPECT_EQ(block[bytes - 1], 0);
}
