// Streams written with the video stream writers, decoded by ffmpeg and compared with a
// double-precision reconstruction of the coefficients the test put in.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "StreamCheck.h"
#include "encoder/videostream/testStream.h"
#include "support/Files.h"
#include "support/Run.h"
#include "support/TempDir.h"

using namespace teststream;

namespace {

// A 4:2:0 picture: plane 0 is luma at full size, planes 1 and 2 are chroma at half the width and
// height. Rows are packed without padding, so the width alone gives the stride.
struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> plane[3];
    // There is no bounds check, so motion vectors have to pass vectorInside before predict reads
    // through here. In a 720-wide frame, at(1, 3, 2) reads byte 2 * 360 + 3 = 723.
    int at(int c, int x, int y) const {
        const int w = c ? width / 2 : width;
        return plane[c][static_cast<size_t>(y * w + x)];
    }
};

// Returns the pictures in the order ffmpeg outputs them, which is display order, or an empty
// vector when the command fails, so callers must check the count. The raw output has no header:
// width and height must be those of the stream, or the planes are cut at the wrong offsets.
// Passthrough timing keeps ffmpeg from repeating or dropping pictures to fit a frame rate.
std::vector<Frame> decode(const std::string& path, int width, int height) {
    const std::string yuv = path + ".yuv";
    // The floating-point inverse DCT of the decoder keeps its precision over the whole coefficient
    // range; the integer ones overflow on legal blocks that mix a large DC with large AC levels.
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -idct faani -i " + path +
                            " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " + yuv;
    std::vector<Frame> frames;
    if (!testsupport::run(cmd).ok()) return frames;
    const std::vector<uint8_t> data = testsupport::readBytes(yuv);
    // At 720x48 a frame is 34560 luma bytes plus twice 8640 chroma bytes, 51840 in all.
    const size_t lumaSize = static_cast<size_t>(width * height), chromaSize = lumaSize / 4;
    // An incomplete frame at the end of the data is left out, so truncated output shows up as a
    // wrong frame count.
    for (size_t at = 0; at + lumaSize + 2 * chromaSize <= data.size(); at += lumaSize + 2 * chromaSize) {
        Frame f;
        f.width = width;
        f.height = height;
        f.plane[0].assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                          data.begin() + static_cast<std::ptrdiff_t>(at + lumaSize));
        f.plane[1].assign(data.begin() + static_cast<std::ptrdiff_t>(at + lumaSize),
                          data.begin() + static_cast<std::ptrdiff_t>(at + lumaSize + chromaSize));
        f.plane[2].assign(data.begin() + static_cast<std::ptrdiff_t>(at + lumaSize + chromaSize),
                          data.begin() + static_cast<std::ptrdiff_t>(at + lumaSize + 2 * chromaSize));
        frames.push_back(std::move(f));
    }
    return frames;
}

// Largest level whose dequantised value stays within the coefficient range (so that no decoder
// depends on saturation that the standard and real decoders handle differently).
int levelLimit(const TestSequence& seq, bool intra, int weight, int q) {
    const int standardLimit = seq.mpegStandard == 2 ? 2047 : 255;
    // Inverts the dequantisation, 2 * level * weight * q / 16 for intra and (2 * level + 1) *
    // weight * q / 16 otherwise. With weight 16 and q 4 both give 255, which dequantises to 2040
    // and 2044; level 256 would pass 2047.
    const int limit = intra ? 2047 * 16 / (2 * weight * q) : (2047 * 16 / (weight * q) - 1) / 2;
    return std::max(1, std::min(standardLimit, limit));
}

// Needs mb.quantiserScaleCode to be set already, because the level limits depend on it. If the
// quantiser changes afterwards, tame has to run again.
void randomLevels(std::mt19937& rng, const TestSequence& seq, TestMacroblock& mb, bool intra) {
    static const int special[] = {1, 2, 5, 18, 31, 40, 41, 100, 127, 128, 200, 255, 256, 1000, 2047};
    // k below counts positions in scan order, while levels and weights are indexed by position in
    // the block; the scan table links the two.
    const uint32_t* scan = scanPattern(seq.alternateScan);
    const int q = mb.quantiserScaleCode;
    for (int b = 0; b < 6; ++b) {
        int* levels = mb.levels[b];
        std::fill(levels, levels + 64, 0);
        // The intra DC is drawn as a plain value from 0 to 255 and stays outside the level limit,
        // so the AC levels start at scan position 1.
        if (intra) levels[0] = static_cast<int>(rng() % 256);
        const int first = intra ? 1 : 0;
        // Several calls may hit the same position, in which case the last one wins and the block
        // holds fewer levels than were drawn.
        auto put = [&](int k, int magnitude) {
            const int i = static_cast<int>(scan[k]);
            const int w = intra ? seq.intraWeights()[i] : seq.nonIntraWeight(i);
            magnitude = std::min(magnitude, levelLimit(seq, intra, w, q));
            levels[i] = (rng() & 1) ? -magnitude : magnitude;
        };
        switch (rng() % 5) {
            // Leaves an intra block with its DC only and a non-intra block with nothing to code,
            // which exercises coded block patterns with gaps.
            case 0:
                break;
            case 1:  // a few small levels
                for (int n = 1 + static_cast<int>(rng() % 6); n > 0; --n)
                    put(first + static_cast<int>(rng() % static_cast<uint32_t>(64 - first)),
                        1 + static_cast<int>(rng() % 3));
                break;
            case 2:  // levels around the escape thresholds, with long runs
                for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n)
                    put(first + static_cast<int>(rng() % static_cast<uint32_t>(64 - first)),
                        special[rng() % (sizeof special / sizeof special[0])]);
                break;
            case 3:  // only the last coefficient: run 62 (intra) or 63
                put(63, 1 + static_cast<int>(rng() % 60));
                break;
            default:  // dense
                for (int k = first; k < 64; ++k)
                    if (rng() % 3 == 0) put(k, 1 + static_cast<int>(rng() % 40));
                break;
        }
        // MPEG gives run 0, level 1 a shorter code when it opens a non-intra block, so this case
        // is forced often enough to be tested. It also applies to a block that was left empty
        // above.
        if (!intra && b == 0 && rng() % 4 == 0) put(0, 1);  // (0, 1) as the first coefficient
    }
}

// Keeps every level within the range that dequantises without saturation and halves the levels
// of blocks whose inverse transform would reach far beyond the sample range: integer decoders
// are only required to be exact for transforms of plausible pictures, not for every noise block.
void tame(const TestSequence& seq, TestMacroblock& mb) {
    // The intra DC at index 0 is neither clamped nor halved below; only the remaining levels are.
    const bool intra = mb.type & MB_INTRA;
    for (int b = 0; b < 6; ++b) {
        for (int i = intra ? 1 : 0; i < 64; ++i) {
            int& l = mb.levels[b][i];
            if (!l) continue;
            const int w = intra ? seq.intraWeights()[i] : seq.nonIntraWeight(i);
            const int limit = levelLimit(seq, intra, w, mb.quantiserScaleCode);
            // Matters when the quantiser was changed after the levels were drawn: a non-intra
            // level of 255 fits weight 16 at q 4, but at q 31 it is cut to 32.
            l = std::clamp(l, -limit, limit);
        }
        // Levels are at most 2047 here and the division truncates towards zero, so eleven halvings
        // clear a block and sixteen attempts are enough. A level of 1 vanishes at the first
        // halving, so a block can end up with no coefficients.
        for (int attempt = 0; attempt < 16; ++attempt) {
            double coefficients[64], samples[64];
            dequantise(seq, mb, b, intra, intra ? 0 : 0, coefficients);
            if (intra) coefficients[0] = 0;  // the DC only shifts the block
            inverseDct(coefficients, samples);
            double peak = 0;
            for (double v : samples)
                peak = std::max(peak, std::fabs(v));
            if (peak <= 400) break;
            for (int i = intra ? 1 : 0; i < 64; ++i)
                mb.levels[b][i] /= 2;
        }
    }
}

// Adds the decoded blocks of a macroblock (dequantised, inverse transformed in double precision)
// to its prediction (zero for intra) and stores the clamped result.
void reconstruct(const TestSequence& seq, const TestMacroblock& mb, int address, const int pred[3][256],
                 Frame& out) {
    const bool intra = mb.type & MB_INTRA;
    // Addresses count macroblocks row by row: with 45 in a row, address 50 is column 5 of row 1.
    const int mbx = address % seq.mbWidth(), mby = address / seq.mbWidth();
    for (int b = 0; b < 6; ++b) {
        double coefficients[64], samples[64];
        const bool coded =
            intra || std::any_of(mb.levels[b], mb.levels[b] + 64, [](int l) { return l != 0; });
        // An uncoded block must add exactly nothing. It skips dequantisation because MPEG-2
        // mismatch control would turn the last coefficient of an all-zero block into 1. Intra
        // blocks count as coded even with all levels at zero, since their DC is always sent.
        if (coded) {
            dequantise(seq, mb, b, intra, mb.levels[b][0], coefficients);
            inverseDct(coefficients, samples);
        } else {
            std::fill(samples, samples + 64, 0.0);
        }
        // Blocks 0 to 3 are the luma quarters, 4 and 5 the two chroma blocks. Block 3 lands at
        // offset (8, 8) in its macroblock, while block 5 fills plane 2 from offset (0, 0).
        const int c = b < 4 ? 0 : b - 3;
        const int size = c ? 8 : 16;
        const int ox = c ? 0 : (b & 1) * 8, oy = c ? 0 : (b >> 1) * 8;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Rounding comes before the prediction is added, so the sum is a whole number and
                // the conversion to int below cuts nothing off.
                double residual = std::clamp(std::round(samples[y * 8 + x]), -256.0, 255.0);
                // The prediction rows are 16 entries apart for luma and 8 for chroma, the layout
                // predict writes.
                const int p = intra ? 0 : pred[c][(oy + y) * size + ox + x];
                const int v = std::clamp(static_cast<int>(p + residual), 0, 255);
                const int px = mbx * size + ox + x, py = mby * size + oy + y;
                const int w = c ? out.width / 2 : out.width;
                out.plane[c][static_cast<size_t>(py * w + px)] = static_cast<uint8_t>(v);
            }
        }
    }
}

// The prediction of one macroblock from a reference frame with a half-pel vector.
void predict(const Frame& ref, int mbx, int mby, const int vector[2], int out[3][256]) {
    for (int c = 0; c < 3; ++c) {
        const int size = c ? 8 : 16;
        // The chroma vector is halved with truncation towards zero, while the shift below rounds
        // down. A luma component of -5 becomes -3 whole samples plus a half, that is -2.5; its
        // chroma component is -2, exactly -1 sample.
        const int dx = c ? vector[0] / 2 : vector[0], dy = c ? vector[1] / 2 : vector[1];
        const int bx = mbx * size + (dx >> 1), by = mby * size + (dy >> 1);
        const int hx = dx & 1, hy = dy & 1;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const int a = ref.at(c, bx + x, by + y);
                // The right and lower neighbours are read only when the half-sample bit is set.
                // vectorInside asks for the extra column or row under the same condition, so a
                // block touching the edge with a whole-sample vector stays inside the plane.
                const int b = hx ? ref.at(c, bx + x + 1, by + y) : a;
                const int cc = hy ? ref.at(c, bx + x, by + y + 1) : a;
                const int d = (hx && hy) ? ref.at(c, bx + x + 1, by + y + 1) : (hx ? b : cc);
                // Averages round halves up: samples 10 and 11 give 11, and 10, 10, 11, 11 also
                // give 11.
                int v;
                if (hx && hy)
                    v = (a + b + cc + d + 2) >> 2;
                else if (hx)
                    v = (a + b + 1) >> 1;
                else if (hy)
                    v = (a + cc + 1) >> 1;
                else
                    v = a;
                out[c][y * size + x] = v;
            }
        }
    }
}

// Checks luma and then one chroma plane, as both chroma planes have the same size. It must derive
// positions exactly as predict does, because predict relies on it for its bounds.
bool vectorInside(const TestSequence& seq, int mbx, int mby, const int v[2]) {
    for (int c = 0; c < 2; ++c) {
        const int size = c ? 8 : 16;
        const int dx = c ? v[0] / 2 : v[0], dy = c ? v[1] / 2 : v[1];
        const int w = static_cast<int>(seq.width) / (c ? 2 : 1),
                  h = static_cast<int>(seq.height) / (c ? 2 : 1);
        const int x = mbx * size + (dx >> 1), y = mby * size + (dy >> 1);
        // The half-sample bit claims one more column or row. In the last column of a 720-wide
        // picture, vector 0 ends at 704 + 16 = 720 and fits, while vector 1 would need column 721
        // and is refused.
        if (x < 0 || y < 0 || x + size + (dx & 1) > w || y + size + (dy & 1) > h) return false;
    }
    return true;
}

// Both frames must have the same size. The position is that of the first sample with the largest
// difference, and it stays untouched when the frames are equal. The intra test parses this text
// back, so its format has to change in both places.
int maxDifference(const Frame& a, const Frame& b, std::string* where) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < a.plane[c].size(); ++i) {
            const int d = std::abs(a.plane[c][i] - b.plane[c][i]);
            if (d > worst) {
                worst = d;
                const int w = c ? a.width / 2 : a.width;
                *where = "plane " + std::to_string(c) + " x " + std::to_string(static_cast<int>(i) % w) +
                         " y " + std::to_string(static_cast<int>(i) / w);
            }
        }
    }
    return worst;
}

// The zeros are placeholders: reconstruct overwrites every sample once it has run for all
// macroblocks, as long as the picture size is a multiple of 16.
Frame blankFrame(const TestSequence& seq) {
    Frame f;
    f.width = static_cast<int>(seq.width);
    f.height = static_cast<int>(seq.height);
    f.plane[0].assign(seq.width * seq.height, 0);
    f.plane[1].assign(seq.width * seq.height / 4, 0);
    f.plane[2].assign(seq.width * seq.height / 4, 0);
    return f;
}

// Intra macroblocks with random levels and a quantiser that changes now and then.
TestPicture intraPicture(std::mt19937& rng, const TestSequence& seq, int temporalReference,
                         bool smallQuantisers) {
    TestPicture p;
    p.type = 1;
    p.temporalReference = temporalReference;
    const int count = seq.mbWidth() * seq.mbHeight();
    int q = 1;
    for (int a = 0; a < count; ++a) {
        TestMacroblock mb;
        mb.type = MB_INTRA;
        // MPEG-2 slices may not cross a macroblock row, so each row starts one; the MPEG-1
        // pictures here use a single slice.
        const bool sliceStart = seq.mpegStandard == 2 ? a % seq.mbWidth() == 0 : a == 0;
        if (sliceStart || rng() % 5 == 0) {
            const int next =
                smallQuantisers ? 1 + static_cast<int>(rng() % 3) : 1 + static_cast<int>(rng() % 31);
            // At a slice start the slice header carries the quantiser, so no flag is needed.
            // Elsewhere the flag is set only when the value really changes.
            if (!sliceStart && next != q) mb.type |= MB_QUANT;
            q = next;
        }
        mb.quantiserScaleCode = q;
        // The quantiser has to be in place before this call and the next, since both limit levels
        // by it.
        randomLevels(rng, seq, mb, true);
        tame(seq, mb);
        p.macroblocks.push_back(mb);
    }
    return p;
}

// One parameter set of the intra test. The MPEG-1 cases keep intraVlcFormat and alternateScan at
// 0, because those choices exist only in MPEG-2.
struct IntraCase {
    // Becomes part of the test name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    int mpegStandard;
    int intraVlcFormat;
    int alternateScan;
    bool smallMatrix;  // a loaded intra matrix of small weights lets the largest levels through
};

class IntraDecode : public ::testing::TestWithParam<IntraCase> {};

TEST_P(IntraDecode, DecodesWithinOneOfTheInverseDct) {
    const IntraCase& c = GetParam();
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.ok());
    // A fixed seed per case makes a failure repeat on the next run.
    std::mt19937 rng(77 + c.mpegStandard * 10 + c.intraVlcFormat * 3 + c.alternateScan);
    TestSequence seq;
    seq.mpegStandard = c.mpegStandard;
    seq.width = 720;
    seq.height = 48;
    seq.intraVlcFormat = c.intraVlcFormat;
    seq.alternateScan = c.alternateScan;
    if (c.smallMatrix) {
        seq.loadIntraMatrix = true;
        // MPEG requires the first intra weight to be 8. With the others at 1 to 3 and quantisers
        // of 1 to 3, level 2047 is allowed wherever weight times quantiser is at most 8.
        for (int i = 0; i < 64; ++i)
            seq.intraMatrix[i] = static_cast<uint8_t>(i == 0 ? 8 : 1 + rng() % 3);
    }
    std::vector<TestPicture> pictures;
    for (int i = 0; i < 3; ++i)
        pictures.push_back(intraPicture(rng, seq, i, c.smallMatrix));
    const std::vector<uint8_t> stream = writeStream(seq, pictures);

    // The pictures must hold what the check is about: escapes, the longest run, the largest level.
    const int largest = c.mpegStandard == 2 ? 2047 : 255;
    int escapes = 0, longestRun = 0, largestSeen = 0;
    for (const TestPicture& p : pictures) {
        for (const TestMacroblock& mb : p.macroblocks) {
            QuantizedBlock blocks[6];
            unsigned pattern = 0;
            // The predictors are reset for each macroblock instead of being carried along the
            // slice, which is enough here because only the run and level pairs are looked at.
            int dc[3] = {128, 128, 128};
            toQuantizedBlocks(seq, mb, true, dc, blocks, &pattern);
            for (const QuantizedBlock& b : blocks)
                for (int i = 0; i < b.pairCount; ++i) {
                    const int level = std::abs(b.pairs[i].level);
                    // A code length of 0 means the table has no code for this run and level, so
                    // the pair has to be sent as an escape.
                    escapes += dctCoefficientCode(DCT_TABLE_ZERO, b.pairs[i].run, level).length == 0;
                    longestRun = std::max(longestRun, static_cast<int>(b.pairs[i].run));
                    largestSeen = std::max(largestSeen, level);
                }
        }
    }
    EXPECT_GT(escapes, 20);
    // With the DC coded apart, 63 positions remain, so a single level at the last one follows 62
    // zeros, the longest run possible.
    EXPECT_EQ(longestRun, 62);
    if (c.smallMatrix) {
        // Checked only with the small weights: at weight 16, even quantiser 1 limits intra levels
        // to 1023.
        EXPECT_EQ(largestSeen, largest);
    }

    // The structural check does not stop the test, so a failure here is reported along with what
    // the decoder makes of the stream.
    const StreamReport report = checkStream(stream);
    EXPECT_TRUE(report.ok()) << formatReport(report, false);

    const std::string path = dir.file(c.mpegStandard == 2 ? "intra.m2v" : "intra.m1v");
    ASSERT_TRUE(testsupport::writeFile(path, stream));
    const std::vector<Frame> frames = decode(path, static_cast<int>(seq.width), static_cast<int>(seq.height));
    // Has to stop the test, because the loop below indexes frames by picture number; a failed
    // decode ends here with zero frames.
    ASSERT_EQ(frames.size(), pictures.size());
    const int zero[3][256] = {};
    for (size_t n = 0; n < pictures.size(); ++n) {
        Frame expected = blankFrame(seq);
        for (size_t a = 0; a < pictures[n].macroblocks.size(); ++a)
            reconstruct(seq, pictures[n].macroblocks[a], static_cast<int>(a), zero, expected);
        std::string where;
        const int worst = maxDifference(frames[n], expected, &where);
        // One step is allowed because two accurate transforms can still round a value near a half
        // to different sides.
        EXPECT_LE(worst, 1) << c.name << " picture " << n << " at " << where;
        if (worst > 1 && std::getenv("TVS_DEBUG_BLOCKS")) {
            int plane = 0, x = 0, y = 0;
            std::sscanf(where.c_str(), "plane %d x %d y %d", &plane, &x, &y);
            const int scale = plane ? 8 : 16;
            const int address = (y / scale) * seq.mbWidth() + x / scale;
            const TestMacroblock& mb = pictures[n].macroblocks[static_cast<size_t>(address)];
            // Turns the sample position into a block number: luma x 25, y 9 lies in macroblock 1,
            // block 3, and plane 1 maps to block 4.
            const int b = plane ? 3 + plane : ((y % 16) / 8) * 2 + (x % 16) / 8;
            std::fprintf(stderr, "mb %d block %d q %d type %u levels:", address, b, mb.quantiserScaleCode,
                         mb.type);
            for (int i = 0; i < 64; ++i)
                std::fprintf(stderr, " %d", mb.levels[b][i]);
            std::fprintf(stderr, "\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Videostream, IntraDecode,
                         ::testing::Values(IntraCase{"mpeg2_default", 2, 0, 0, false},
                                           IntraCase{"mpeg2_tableone_alternate", 2, 1, 1, false},
                                           IntraCase{"mpeg2_largest_levels", 2, 0, 0, true},
                                           IntraCase{"mpeg1_default", 1, 0, 0, false},
                                           IntraCase{"mpeg1_largest_levels", 1, 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// I, P, B, B in coding order: forward, backward and bidirectional macroblocks with half-pel
// vectors, skipped macroblocks and long address increments, against predictions formed from
// ffmpeg's own decoded references.
class PredictedDecode : public ::testing::TestWithParam<int> {};

TEST_P(PredictedDecode, DecodesWithinOneOfThePredictionPlusInverseDct) {
    const int standard = GetParam();
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::mt19937 rng(4242 + standard);
    TestSequence seq;
    seq.mpegStandard = standard;
    seq.width = 720;
    seq.height = 48;
    const int count = seq.mbWidth() * seq.mbHeight();
    // 45 macroblocks for MPEG-2 and all 135 for MPEG-1, so the tests on a % sliceLength below give
    // one run per row or one per picture.
    const int sliceLength = standard == 2 ? seq.mbWidth() : count;

    std::vector<TestPicture> pictures;
    pictures.push_back(intraPicture(rng, seq, 0, false));
    for (int n = 1; n < 4; ++n) {
        TestPicture p;
        p.type = n == 1 ? 2 : 3;
        // The P picture is coded second but shown last, so it gets temporal reference 3, and the B
        // pictures that follow it get 1 and 2.
        p.temporalReference = n == 1 ? 3 : n - 1;
        // A run of identical zero-vector or repeated macroblocks longer than 33 gives escapes.
        const int runStart = 2 + static_cast<int>(rng() % 4);
        int q = 4;
        for (int a = 0; a < count; ++a) {
            TestMacroblock mb;
            const int mbx = a % seq.mbWidth(), mby = a / seq.mbWidth();
            // The run starts at 2 to 5 and ends by 40, inside a row of 45, so neither the first
            // nor the last macroblock of a slice, which MPEG forbids to skip, belongs to it.
            // Skipping all 36 makes the next address increment 37, beyond the 33 that one code can
            // express.
            const bool inRun = a % sliceLength >= runStart && a % sliceLength < runStart + 36;
            const bool sliceStart = a % sliceLength == 0;
            const uint32_t pick = rng() % 10;
            if (p.type == 2) {
                if (inRun || pick < 3) {
                    mb.type = MB_FORWARD;  // zero vector: skipped or coded without motion
                } else if (pick == 3) {
                    mb.type = MB_INTRA;
                } else {
                    mb.type = MB_FORWARD;
                    // Draws up to 32 samples sideways and 8 up or down, in half-sample units,
                    // until the block fits. The loop can end at any position because the zero
                    // vector always fits.
                    do {
                        mb.vector[0][0] = static_cast<int>(rng() % 129) - 64;
                        mb.vector[0][1] = static_cast<int>(rng() % 33) - 16;
                    } while (!vectorInside(seq, mbx, mby, mb.vector[0]));
                }
            } else if (inRun && !p.macroblocks.empty()) {
                // Repeat the previous macroblock's prediction without coefficients.
                const TestMacroblock& previous = p.macroblocks.back();
                mb.type = previous.type & (MB_FORWARD | MB_BACKWARD | MB_INTRA);
                // A B macroblock may not be skipped right after an intra one, as there is no
                // prediction to repeat. Turning it into a forward one gives the rest of the run
                // something to copy.
                if (mb.type & MB_INTRA) mb.type = MB_FORWARD;
                for (int d = 0; d < 2; ++d)
                    for (int t = 0; t < 2; ++t)
                        mb.vector[d][t] = previous.vector[d][t];
                if (!vectorInside(seq, mbx, mby, mb.vector[0]) ||
                    !vectorInside(seq, mbx, mby, mb.vector[1])) {
                    mb.vector[0][0] = mb.vector[0][1] = mb.vector[1][0] = mb.vector[1][1] = 0;
                }
            } else if (pick == 0) {
                mb.type = MB_INTRA;
            } else {
                mb.type = pick < 4 ? MB_FORWARD : (pick < 7 ? MB_BACKWARD : MB_FORWARD | MB_BACKWARD);
                for (int d = 0; d < 2; ++d) {
                    do {
                        mb.vector[d][0] = static_cast<int>(rng() % 129) - 64;
                        mb.vector[d][1] = static_cast<int>(rng() % 33) - 16;
                    } while (!vectorInside(seq, mbx, mby, mb.vector[d]));
                }
                // The f_code selection below reads the vectors of every macroblock, so a leftover
                // vector in an unused direction could widen the range for nothing.
                if (!(mb.type & MB_FORWARD)) mb.vector[0][0] = mb.vector[0][1] = 0;
                if (!(mb.type & MB_BACKWARD)) mb.vector[1][0] = mb.vector[1][1] = 0;
            }
            const bool intra = mb.type & MB_INTRA;
            const bool coded = intra || (!inRun && rng() % 3 != 0);
            if (sliceStart || (coded && rng() % 4 == 0)) {
                const int next = 1 + static_cast<int>(rng() % 31);
                if (!sliceStart && next != q) mb.type |= MB_QUANT;
                q = next;
            }
            mb.quantiserScaleCode = q;
            if (coded) randomLevels(rng, seq, mb, intra);
            if (!intra && !coded) mb.type &= ~static_cast<unsigned>(MB_QUANT);
            // The random draw can leave all six blocks empty. A macroblock without coefficients
            // cannot carry a quantiser, so the flag is dropped.
            if (!intra && coded) {
                bool any = false;
                for (int b = 0; b < 6; ++b)
                    for (int i = 0; i < 64; ++i)
                        any = any || mb.levels[b][i] != 0;
                if (!any) mb.type &= ~static_cast<unsigned>(MB_QUANT);
            }
            if (mb.type & MB_QUANT) {
                // keep q; otherwise the quantiser does not change
            } else if (!sliceStart) {
                // q was not sent: the macroblock uses the current quantiser
            }
            p.macroblocks.push_back(mb);
        }
        // Keep the current quantiser consistent: a quantiser change is only sent with coefficients.
        int current = p.macroblocks[0].quantiserScaleCode;
        // Replays the quantiser as a decoder would see it. If a change from 4 to 9 lost its flag
        // because the blocks came out empty, that macroblock and its followers go back to 4 until
        // the next flag or slice start.
        for (int a = 0; a < count; ++a) {
            TestMacroblock& mb = p.macroblocks[static_cast<size_t>(a)];
            if (a % sliceLength == 0 || (mb.type & MB_QUANT))
                current = mb.quantiserScaleCode;
            else
                mb.quantiserScaleCode = current;
        }
        // f_codes from the vectors, as the picture coder chooses them.
        for (int d = 0; d < 2; ++d) {
            std::vector<int32_t> records;
            for (const TestMacroblock& mb : p.macroblocks) {
                const int32_t r[6] = {0, mb.vector[d][0], mb.vector[d][1],
                                      0, mb.vector[d][0], mb.vector[d][1]};
                records.insert(records.end(), r, r + 6);
            }
            // A P picture has no backward vectors, so its second direction keeps the default
            // codes.
            const bool used = (d == 0) || p.type == 3;
            if (!used) continue;
            if (standard == 2) {
                p.fCode[d][0] = get_f_code_horizontal(records.data(), p.macroblocks.size());
                p.fCode[d][1] = get_f_code_vertical(records.data(), p.macroblocks.size());
            } else {
                // MPEG-1 has one code per direction for both components, plus a full-pel flag that
                // is set by the same call.
                p.fCode[d][0] = p.fCode[d][1] =
                    get_f_code_full_pel(records.data(), p.macroblocks.size(), &p.fullPel[d]);
            }
        }
        pictures.push_back(p);
    }
    // Quantisers were fixed up after the levels were drawn.
    for (size_t n = 1; n < pictures.size(); ++n)
        for (TestMacroblock& mb : pictures[n].macroblocks)
            tame(seq, mb);

    // Non-intra blocks reach run 63 (a single coefficient at the last scan position).
    int longestRun = 0;
    // Intra macroblocks are passed over because their runs end at 62; only a block without a
    // separate DC can reach 63.
    for (size_t n = 1; n < pictures.size(); ++n)
        for (const TestMacroblock& mb : pictures[n].macroblocks) {
            if (mb.type & MB_INTRA) continue;
            QuantizedBlock blocks[6];
            unsigned pattern = 0;
            int dc[3] = {128, 128, 128};
            toQuantizedBlocks(seq, mb, false, dc, blocks, &pattern);
            for (const QuantizedBlock& b : blocks)
                for (int i = 0; i < b.pairCount; ++i)
                    longestRun = std::max(longestRun, static_cast<int>(b.pairs[i].run));
        }
    EXPECT_EQ(longestRun, 63);

    int skipped = 0;
    const std::vector<uint8_t> stream = writeStream(seq, pictures, &skipped);
    // MPEG-1 has a single run per picture, so its three runs offer 3 * 36 = 108 candidates, and
    // the bound has to hold for both standards.
    EXPECT_GT(skipped, 60);
    const StreamReport report = checkStream(stream);
    EXPECT_TRUE(report.ok()) << formatReport(report, true);

    const std::string path = dir.file(standard == 2 ? "predicted.m2v" : "predicted.m1v");
    ASSERT_TRUE(testsupport::writeFile(path, stream));
    const std::vector<Frame> frames = decode(path, static_cast<int>(seq.width), static_cast<int>(seq.height));
    ASSERT_EQ(frames.size(), 4u);
    // Display order: I, B (tr 1), B (tr 2), P (tr 3).
    const Frame& iFrame = frames[0];
    // Using the decoder's own P picture as the reference keeps its rounding differences from
    // adding up in the B pictures, so one step of tolerance is enough for each.
    const Frame& pFrame = frames[3];
    // Maps coding index to output index: picture 2, the first B, is frames[1].
    const size_t displayOf[4] = {0, 3, 1, 2};
    for (size_t n = 1; n < 4; ++n) {
        Frame expected = blankFrame(seq);
        for (int a = 0; a < count; ++a) {
            const TestMacroblock& mb = pictures[n].macroblocks[static_cast<size_t>(a)];
            const int mbx = a % seq.mbWidth(), mby = a / seq.mbWidth();
            int pred[3][256] = {};
            if (!(mb.type & MB_INTRA)) {
                const bool forward = mb.type & MB_FORWARD, backward = mb.type & MB_BACKWARD;
                // Chroma fills only the first 64 entries of its arrays. The rest stay zero and are
                // not read by reconstruct.
                int fp[3][256] = {}, bp[3][256] = {};
                if (forward || pictures[n].type == 2) predict(iFrame, mbx, mby, mb.vector[0], fp);
                if (backward) predict(pFrame, mbx, mby, mb.vector[1], bp);
                for (int c = 0; c < 3; ++c)
                    for (int i = 0; i < 256; ++i) {
                        // The two-way average rounds up as well: 100 and 101 give 101.
                        if (forward && backward)
                            pred[c][i] = (fp[c][i] + bp[c][i] + 1) >> 1;
                        else
                            pred[c][i] = backward ? bp[c][i] : fp[c][i];
                    }
            }
            reconstruct(seq, mb, a, pred, expected);
        }
        std::string where;
        EXPECT_LE(maxDifference(frames[displayOf[n]], expected, &where), 1)
            << "MPEG-" << standard << " picture " << n << " at " << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Videostream, PredictedDecode, ::testing::Values(2, 1),
                         [](const auto& info) { return "mpeg" + std::to_string(info.param); });

}  // namespace
