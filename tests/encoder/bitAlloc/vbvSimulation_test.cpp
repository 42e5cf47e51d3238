// A long synthetic recording through the whole rate control: window prediction, target,
// allocation, per-macroblock quantiser control and VBV update, with a model coder standing in
// for the picture writers. The model's bits deliberately differ from the bit tables (more in the
// detailed scene, less elsewhere), as real pictures do.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitAlloc/rateControl.h"
#include "videoEncoder/macroblockKind.h"

using namespace quenmark;

namespace {

struct Band {
    uint32_t bitRate, vbvSize, upper, lower, start;
};

Band bandFor(uint32_t bitRate) {
    if (bitRate <= 1856000) return {bitRate, 327680, 327679, 16384, 311295};
    if (bitRate <= 2999999) return {bitRate, 1343488, 1343487, 81920, 1327103};
    if (bitRate <= 4000000) return {bitRate, 1835008, 1835007, 98304, 999423};
    return {bitRate, 1835008, 1835007, 98304, 1818623};
}

uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// What the pictures of a stretch of the recording look like.
struct Scene {
    int intraLow, intraHigh;  // intra activity classes
    int interLow, interHigh;  // classes of the motion-compensated residual
    double realism;           // actual bits above the floor relative to the tables
};

enum Kind { SCENE_MODERATE, SCENE_DETAILED, SCENE_STATIC, SCENE_CALM };
constexpr Scene kScenes[] = {
    {24, 38, 14, 28, 0.9},  // moderate detail, moderate motion
    {34, 48, 26, 40, 1.3},  // detailed, fast: the tables underestimate
    {14, 24, 0, 0, 1.0},    // nothing moves: every predicted macroblock is empty
    {10, 22, 4, 12, 0.9},
};

struct SimPicture {
    uint32_t flags;  // 0x01 I, 0x02 P, 0x04 B, 0x08 dummy; 0x20 GOP header, 0x80 sequence header
    uint16_t forwardDistance, backwardDistance;
    int scene;
    bool cut;  // the first picture of a scene, prediction useless
    std::vector<uint8_t> info;
};

// Coding order of 1000 pictures in GOPs of 15 (I B B P B B ...), with a hard cut into a P picture
// at 303, a static stretch from 600 and a cut into a B picture at 901; picture 450 is a dummy.
std::vector<SimPicture> makeSequence(uint32_t macroblocks, uint32_t seed) {
    std::vector<SimPicture> seq;
    uint32_t rnd = seed;
    for (int i = 0; i < 1000; ++i) {
        SimPicture p{};
        const int inGop = i % 15;
        if (inGop == 0) {
            p.flags = 0x01 | 0x20 | 0x80;
        } else if (inGop % 3 == 0) {
            p.flags = 0x02;
            p.forwardDistance = 3;
        } else {
            p.flags = 0x04;
            p.forwardDistance = i < 15 ? 0 : 1;  // the first GOP is closed
            p.backwardDistance = 2;
        }
        if (i == 450) p.flags = 0x08;
        p.scene = i < 303 ? SCENE_MODERATE : i < 600 ? SCENE_DETAILED : i < 901 ? SCENE_STATIC : SCENE_CALM;
        p.cut = (i == 303 || i == 901);
        if (!(p.flags & 0x08)) {
            const Scene& s = kScenes[p.scene];
            p.info.resize(4 * macroblocks);
            for (uint32_t mb = 0; mb < macroblocks; ++mb) {
                const int intra =
                    s.intraLow + static_cast<int>(nextRandom(rnd) % (s.intraHigh - s.intraLow + 1));
                int inter = s.interLow + static_cast<int>(nextRandom(rnd) % (s.interHigh - s.interLow + 1));
                if (p.cut) inter = 49;
                p.info[mb] = static_cast<uint8_t>(intra);
                p.info[macroblocks + mb] = static_cast<uint8_t>(inter);
                p.info[2 * macroblocks + mb] = static_cast<uint8_t>(inter);
                p.info[3 * macroblocks + mb] = static_cast<uint8_t>(std::max(0, inter - 2));
            }
        }
        seq.push_back(std::move(p));
    }
    return seq;
}

VbvWindowPicture windowOf(const SimPicture& p, uint32_t macroblocks) {
    if (p.info.empty()) return VbvWindowPicture{nullptr, 0, 0, p.flags, 0, 0};
    return VbvWindowPicture{p.info.data(), macroblocks,       macroblocks,
                            p.flags,       p.forwardDistance, p.backwardDistance};
}

class ModelSink : public VbvBitSink {
  public:
    explicit ModelSink(uint64_t bits) : bits_(bits) {}
    uint64_t alignedPictureBits() override { return bits_ = (bits_ + 7) / 8 * 8; }
    void putZeroBits(uint32_t n) override { bits_ += n; }

  private:
    uint64_t bits_;
};

struct RunResult {
    int failures = 0;
    int firstFailure = -1;
    double minOccupancy = 1e18, maxOccupancy = -1e18;  // after each update
    double minLowPoint = 1e18;                         // F - b: the fullness once a picture is removed
    int delayOutOfRange = 0;
    uint32_t floored = 0;
    uint64_t stuffed = 0;
    double meanQ[4] = {};
    int countQ[4] = {};
};

constexpr uint32_t kPictureHeaderBits = 200;
constexpr uint32_t kSliceHeaderBits = 38;
constexpr uint32_t kSequenceAndGopBits = 150 + 59;

// Runs the recording at one rate and picture size and records where the buffer went.
RunResult simulate(uint32_t bitRate, uint32_t width, uint32_t height) {
    const uint32_t mbWidth = width / 16;
    const uint32_t macroblocks = mbWidth * (height / 16);
    const Band band = bandFor(bitRate);
    RateControlConfig cfg;
    cfg.mpegStandard = 2;
    cfg.pictureRate = 29.97;
    cfg.bitRate = band.bitRate;
    cfg.vbvBufferSize = band.vbvSize;
    cfg.vbvLowWaterMark = band.upper;
    cfg.vbvHighWaterMark = band.lower;
    cfg.vbvStartValue = band.start;
    cfg.macroblocks = macroblocks;
    RateControl rc;
    initRateControl(rc, cfg);

    std::vector<SimPicture> seq = makeSequence(macroblocks, 12345);
    std::vector<uint8_t> kinds(macroblocks);
    std::vector<uint32_t> allocation(macroblocks);
    std::vector<VbvPredictionEntry> entries(3);
    uint32_t rnd = 777;
    RunResult r;

    for (size_t i = 0; i < seq.size(); ++i) {
        SimPicture& pic = seq[i];
        if (pic.flags & 0x80) vbvTakeHeaderBits(rc, kSequenceAndGopBits);
        uint64_t pictureBits = 0;
        int result = 0;

        if (pic.flags & 0x08) {
            VbvWindowPicture none{};
            vbvPrediction(rc, std::span(&none, 1), std::span(entries.data(), 1), nullptr);
            pictureBitTargetAlloc(rc, std::span(entries.data(), 1));
            if (dummyVbvDelay(rc) < 0 || dummyVbvDelay(rc) > 65535) ++r.delayOutOfRange;
            // The prebuilt dummy slices: every macroblock coded, forward, zero vector.
            pictureBits = kPictureHeaderBits + (height / 16) * kSliceHeaderBits + macroblocks * 7;
            ModelSink sink(pictureBits);
            result = updateBitrateControlDummyB(rc, sink);
        } else {
            const Scene& scene = kScenes[pic.scene];
            const uint32_t type = vbvPictureTypeOf(pic.flags);
            uint8_t* row0 = pic.info.data();
            // Mode decision stand-in: intra where prediction is hopeless, else the reference present.
            for (uint32_t mb = 0; mb < macroblocks; ++mb) {
                const uint8_t intra = row0[mb];
                uint8_t kind = MB_KIND_INTRA;
                uint8_t residual = 0;
                if (type == VBV_PICTURE_P) {
                    residual = pic.info[macroblocks + mb];
                    kind = MB_KIND_FORWARD;
                } else if (type == VBV_PICTURE_B && pic.forwardDistance == 0) {
                    residual = pic.info[2 * macroblocks + mb];
                    kind = MB_KIND_BACKWARD;
                } else if (type == VBV_PICTURE_B) {
                    residual = pic.info[3 * macroblocks + mb];
                    kind = MB_KIND_BIDIRECTIONAL;
                }
                if (kind != MB_KIND_INTRA && residual > intra + 4) kind = MB_KIND_INTRA;
                kinds[mb] = kind;
                if (kind != MB_KIND_INTRA) row0[mb] = residual;  // the class the quantiser reads
            }

            std::vector<VbvWindowPicture> window;
            for (size_t w = i; w < seq.size() && w < i + 3; ++w)
                window.push_back(windowOf(seq[w], macroblocks));
            const size_t k = window.size();
            vbvPrediction(rc, window, std::span(entries.data(), k), kinds.data());
            const int32_t target = pictureBitTargetAlloc(rc, std::span(entries.data(), k));
            if (rc.vbvDelay < 0 || rc.vbvDelay > 65535) ++r.delayOutOfRange;
            result = bitAllocation(rc, kinds.data(), pic.info.data(), macroblocks, macroblocks, target,
                                   allocation.data());

            beginPictureRateControl(rc, type, kPictureHeaderBits);
            pictureBits = kPictureHeaderBits;
            for (uint32_t mb = 0; mb < macroblocks && result == 0; ++mb) {
                const uint8_t kind = kinds[mb];
                const int table = kind == MB_KIND_INTRA           ? BIT_TABLE_I
                                  : kind == MB_KIND_BIDIRECTIONAL ? BIT_TABLE_B
                                                                  : BIT_TABLE_P;
                const int q = std::clamp(getQuantiserScale(rc, table, row0[mb], allocation[mb]), 1, 31);
                r.meanQ[pic.scene] += q;
                r.countQ[pic.scene] += 1;
                // The model coder: overhead, plus what the table says above its floor scaled by the
                // scene's realism and the coefficient limit, with noise.
                const uint32_t cls = row0[mb];
                const double floorBits = table == BIT_TABLE_I ? 70 : table == BIT_TABLE_B ? 27 : 22;
                const double overhead = kind == MB_KIND_INTRA ? 50.0 : 2.0;
                const double above = std::max(0.0, rc.tables.at(table, cls, q) - floorBits);
                const double noise = 0.8 + 0.4 * (nextRandom(rnd) % 1000) / 1000.0;
                const double limitShare =
                    kind == MB_KIND_INTRA ? rc.coefficientLimit / 64.0 : rc.coefficientLimit / 64.0;
                uint32_t bits = static_cast<uint32_t>(overhead + above * scene.realism * noise * limitShare);
                if (mb % mbWidth == 0) bits += kSliceHeaderBits;
                pictureBits += bits;
                addMacroblockBits(rc, bits, allocation[mb]);
            }
            endPictureRateControl(rc);
            if (result == 0) {
                const double before = rc.occupancy;
                ModelSink sink(pictureBits);
                result = updateBitrateControl(rc, sink);
                if (result == 0) r.minLowPoint = std::min(r.minLowPoint, before - rc.actualBits);
            }
        }
        if (std::getenv("VBV_TRACE")) {
            std::printf(
                "%4zu flags %02x F %9.0f target %8d actual %8d floors %d starved %d U %.3f O %.3f e0 %u/%u\n",
                i, pic.flags, rc.occupancy, rc.targetBits, rc.actualBits, rc.atFloors, rc.windowStarved,
                rc.trajectory.U, rc.trajectory.O, entries[0].minimumBits, entries[0].predictedBits);
        }
        if (result != 0) {
            ++r.failures;
            if (r.firstFailure < 0) r.firstFailure = static_cast<int>(i);
            break;
        }
        r.minOccupancy = std::min(r.minOccupancy, rc.occupancy);
        r.maxOccupancy = std::max(r.maxOccupancy, rc.occupancy);
    }
    r.floored = rc.flooredPictures;
    r.stuffed = rc.stuffedBits;
    for (int s = 0; s < 4; ++s) {
        if (r.countQ[s]) r.meanQ[s] /= r.countQ[s];
    }
    return r;
}

struct RunCase {
    uint32_t bitRate, width, height;
};

class VbvSimulation : public ::testing::TestWithParam<RunCase> {};

TEST_P(VbvSimulation, BufferStaysWithinItsMarks) {
    const RunCase c = GetParam();
    const Band band = bandFor(c.bitRate);
    const RunResult r = simulate(c.bitRate, c.width, c.height);
    std::printf(
        "%u bit/s %ux%u: F %.0f..%.0f (marks %u..%u), lowest after removal %.0f, floored %u, "
        "stuffed %llu bits, mean q moderate %.1f detailed %.1f static %.1f calm %.1f\n",
        c.bitRate, c.width, c.height, r.minOccupancy, r.maxOccupancy, band.lower, band.upper, r.minLowPoint,
        r.floored, static_cast<unsigned long long>(r.stuffed), r.meanQ[0], r.meanQ[1], r.meanQ[2],
        r.meanQ[3]);
    EXPECT_EQ(r.failures, 0) << "first failure at picture " << r.firstFailure;
    EXPECT_GE(r.minOccupancy, band.lower);
    EXPECT_LE(r.maxOccupancy, band.upper);
    EXPECT_GE(r.minLowPoint, 0.0);
    EXPECT_EQ(r.delayOutOfRange, 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, VbvSimulation,
                         ::testing::Values(RunCase{600000, 720, 480}, RunCase{600000, 352, 240},
                                           RunCase{4000000, 720, 480}, RunCase{15000000, 720, 480}),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                             return std::to_string(info.param.bitRate) + "_" +
                                    std::to_string(info.param.width);
                         });

}  // namespace
