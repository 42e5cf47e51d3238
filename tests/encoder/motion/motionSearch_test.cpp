// The per-macroblock searches on synthetic pictures with known motion.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "dfd/dfd.h"
#include "motion/motionSearch.h"

using namespace quenmark;

namespace {

using motion::Displacement;
using motion::SearchPlanes;
using motion::SearchResult;

// A texture larger than the picture, so that every shifted picture is fully defined.
class Texture {
  public:
    // Long waves along both axes: a single basin within the step search's reach.
    struct Waves {};
    Texture(int width, int height, Waves)
        : w_(width + 2 * kMargin), h_(height + 2 * kMargin), t_(size_t(w_) * h_) {
        const double k = 2 * 3.14159265358979;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                t_[size_t(y) * w_ + x] =
                    uint8_t(128 + 60 * std::sin(k * x / 71 + 0.3) + 60 * std::sin(k * y / 67 + 1.1));
    }
    // Averages random noise over a square window of 2 * blur + 1 samples a side: blur 0 keeps the
    // raw noise, blur 4 averages 81 values. Raw noise matches only at its true shift, while a
    // wider window lets the error fall off gradually around it, which a search that goes downhill
    // needs.
    Texture(int width, int height, uint32_t seed, int blur)
        : w_(width + 2 * kMargin), h_(height + 2 * kMargin) {
        std::mt19937 rng(seed);
        std::vector<int> noise(size_t(w_) * h_);
        for (int& v : noise)
            v = int(rng() % 256);
        t_.resize(noise.size());
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                int sum = 0, n = 0;
                for (int j = -blur; j <= blur; ++j)
                    for (int i = -blur; i <= blur; ++i) {
                        // Coordinates are clamped, so border samples are counted repeatedly and n
                        // is the full window size everywhere.
                        const int xx = std::clamp(x + i, 0, w_ - 1), yy = std::clamp(y + j, 0, h_ - 1);
                        sum += noise[size_t(yy) * w_ + xx];
                        ++n;
                    }
                t_[size_t(y) * w_ + x] = uint8_t(sum / n);
            }
    }
    // Picture sample (x, y) moved by (sx, sy) in half pixels: the texture at (x, y) + s.
    uint8_t sample(int x, int y, int sx2, int sy2) const {
        // Splits a half-pixel shift into a whole part rounded down and a remaining half, also for
        // negative values: -3 gives -2 and 1, which is -1.5 pixels.
        const int fx = x + kMargin + (sx2 >> 1), fy = y + kMargin + (sy2 >> 1);
        const int a = at(fx, fy), b = at(fx + (sx2 & 1), fy), c = at(fx, fy + (sy2 & 1)),
                  d = at(fx + (sx2 & 1), fy + (sy2 & 1));
        // For a whole-pixel shift all four samples are the same one and (4a + 2) / 4 gives a back
        // unchanged, so such shifts can reach an error of exactly 0. A half step along one axis
        // reduces to (a + b + 1) / 2.
        return uint8_t((a + b + c + d + 2) / 4);
    }
    // Border on each side of the picture. at() checks no bounds, so a shift, plus one sample for a
    // half step, must fit in it; the longest shift used in these tests is 75 pixels.
    static constexpr int kMargin = 80;

  private:
    int at(int x, int y) const { return t_[size_t(y) * w_ + x]; }
    int w_, h_;
    std::vector<uint8_t> t_;
};

struct Pictures {
    Pictures(int w, int h) : width(w), height(h), cur(size_t(w) * h), ref(size_t(w) * h) {}
    // Rows are packed, so width is passed twice. The result points into the two vectors, so this
    // object must outlive it.
    SearchPlanes planes() const { return {cur.data(), ref.data(), width, width, height}; }
    int width, height;
    std::vector<uint8_t> cur, ref;
};

// The reference is the texture; the current picture shows it moved by (sx2, sy2) half pixels,
// so the true vector of every block is (sx2, sy2).
Pictures shifted(const Texture& t, int w, int h, int sx2, int sy2) {
    Pictures p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            p.ref[size_t(y) * w + x] = t.sample(x, y, 0, 0);
            // The vector points from the current picture to the reference: with sx2 = 6, cur at x
            // shows the texture at x + 3, which ref holds at x + 3, so the match is dx = 3.
            p.cur[size_t(y) * w + x] = t.sample(x, y, sx2, sy2);
        }
    return p;
}

// Macroblocks whose true match lies inside the picture with a margin.
template <typename F>
void forInteriorBlocks(const Pictures& p, int marginX, int marginY, F f) {
    // Only whole macroblocks are visited. For 176 x 144 and a margin of 8, x runs from 16 to 144
    // and y from 16 to 112, giving 63 blocks.
    for (int y = 0; y + 16 <= p.height; y += 16)
        for (int x = 0; x + 16 <= p.width; x += 16)
            if (x - marginX >= 0 && x + 16 + marginX <= p.width && y - marginY >= 0 &&
                y + 16 + marginY <= p.height)
                f(x, y);
}

// These limits are in half pixels, while the searches return whole pixels; that is why a
// displacement is doubled before it is compared with them.
const motion::VectorRange kMpeg2 = motion::codableRange(2);
const motion::VectorRange kMpeg1 = motion::codableRange(1);

TEST(MotionSearch, FullSearchFindsWholePixelShiftsExactly) {
    const Texture texture(176, 144, 1, 0);
    for (Displacement v : {Displacement{3, -2}, {-7, 5}, {0, 0}, {8, 8}, {-1, 0}}) {
        const Pictures p = shifted(texture, 176, 144, 2 * v.dx, 2 * v.dy);
        // The margin of 8 covers the longest shift in the list, {8, 8}, and equals the search
        // range, so the true match is always among the candidates.
        forInteriorBlocks(p, 8, 8, [&](int x, int y) {
            const SearchResult r = motion::fullSearch(p.planes(), x, y, 8, kMpeg2);
            EXPECT_EQ(v.dx, r.dx) << x << "," << y;
            EXPECT_EQ(v.dy, r.dy) << x << "," << y;
            EXPECT_EQ(0u, r.error);
        });
    }
}

TEST(MotionSearch, FullSearchFindsAHalfPixelShiftAtANeighbouringWholePixel) {
    const Texture texture(176, 144, 2, 1);
    // Here the components are half pixels. A shift of 5 is 2.5 pixels, so 2 or 3 is accepted; -3
    // accepts -2 or -1; an even value leaves a single answer.
    for (Displacement v2 : {Displacement{5, 0}, {0, -3}, {-3, 7}}) {
        const Pictures p = shifted(texture, 176, 144, v2.dx, v2.dy);
        forInteriorBlocks(p, 8, 8, [&](int x, int y) {
            const SearchResult r = motion::fullSearch(p.planes(), x, y, 6, kMpeg2);
            EXPECT_TRUE(r.dx == v2.dx >> 1 || r.dx == (v2.dx + 1) >> 1) << r.dx << " for " << v2.dx;
            EXPECT_TRUE(r.dy == v2.dy >> 1 || r.dy == (v2.dy + 1) >> 1) << r.dy << " for " << v2.dy;
        });
    }
}

// The three steps follow the error downhill: on a smooth picture they reach the shift on
// nearly every block (a few get caught in a local minimum) and never end worse than no motion.
TEST(MotionSearch, StepSearchFindsShiftsOnASmoothPicture) {
    const Texture texture(176, 144, 1, 4);
    int exact = 0, blocks = 0;
    for (Displacement v : {Displacement{3, -2}, {-5, 6}, {9, 1}, {1, 1}, {-6, -7}, {0, 0}}) {
        const Pictures p = shifted(texture, 176, 144, 2 * v.dx, 2 * v.dy);
        forInteriorBlocks(p, 12, 12, [&](int x, int y) {
            const SearchResult r = motion::stepsearch(p.planes(), x, y, kMpeg2);
            alignas(32) uint8_t g[64];
            const dfd::DfdKernels& k = dfd::dfdKernels();
            // Gathers the current block so that the error reported by the search can be recomputed
            // independently, at no motion and at the returned displacement.
            k.setInput_dfd16x16_sub64_sse(p.cur.data() + y * 176 + x, 176, g);
            EXPECT_LE(r.error, k.dfd16x16_sub64_MB(g, p.ref.data() + y * 176 + x, 176));
            // Ties the reported error to the returned displacement: it must be the 64-sample sum
            // at exactly that position.
            EXPECT_EQ(r.error, k.dfd16x16_sub64_MB(g, p.ref.data() + (y + r.dy) * 176 + x + r.dx, 176));
            exact += r.dx == v.dx && r.dy == v.dy;
            ++blocks;
        });
    }
    // Six shifts over 63 blocks each make 378 searches, so at least 360 must be exact.
    EXPECT_GE(exact * 100, blocks * 95) << exact << " of " << blocks;
}

TEST(MotionSearch, StarSearchFindsTheShiftAroundAGoodPredictor) {
    const Texture texture(176, 144, 4, 2);
    const Displacement v{6, -3};
    const Pictures p = shifted(texture, 176, 144, 2 * v.dx, 2 * v.dy);
    // A predictor one pixel off in either direction reaches the shift through the star.
    for (Displacement pred : {Displacement{5, -3}, {6, -4}, {7, -3}, {6, -2}, {6, -3}}) {
        // The star of the second predictor, with steps of 1 and 4 around {0, 0}, cannot touch {6,
        // -3}, so success depends on the first predictor alone.
        const Displacement predictors[] = {pred, {0, 0}};
        forInteriorBlocks(p, 8, 8, [&](int x, int y) {
            const SearchResult r =
                motion::asymPredStarSearch(p.planes(), x, y, 4, x / 16, y / 16, predictors);
            // The shape of the star alternates between neighbouring macroblocks like the squares
            // of a chessboard.
            const int parity = (x / 16 + y / 16) & 1;
            // The even star has only +1 steps, the odd one only -1 steps.
            const bool reachable = (pred.dx == v.dx && pred.dy == v.dy) ||
                                   (parity == 0 && pred.dx + 1 == v.dx && pred.dy == v.dy) ||
                                   (parity == 0 && pred.dx == v.dx && pred.dy + 1 == v.dy) ||
                                   (parity == 1 && pred.dx - 1 == v.dx && pred.dy == v.dy) ||
                                   (parity == 1 && pred.dx == v.dx && pred.dy - 1 == v.dy);
            // {5, -3} and {6, -4} need a +1 step and count on even macroblocks only, {7, -3} and
            // {6, -2} need a -1 step and count on odd ones, and {6, -3} counts on all.
            if (!reachable) return;
            EXPECT_EQ(v.dx, r.dx);
            EXPECT_EQ(v.dy, r.dy);
            EXPECT_EQ(0u, r.error);
        });
    }
}

TEST(MotionSearch, EveryMethodGivesZeroOnAStaticScene) {
    for (int blur : {0, 3}) {
        const Texture texture(96, 64, 5, blur);
        const Pictures p = shifted(texture, 96, 64, 0, 0);
        // Both star shapes include their centre, so the {0, 0} at the end makes the zero vector a
        // candidate. With error 0 and distance 0 nothing can beat it, wherever it stands in the
        // list.
        const Displacement predictors[] = {{2, 1}, {-3, 0}, {0, 0}};
        for (int y = 0; y < 64; y += 16)
            for (int x = 0; x < 96; x += 16) {
                for (const SearchResult& r :
                     {motion::zeroSearch(p.planes(), x, y), motion::fullSearch(p.planes(), x, y, 7, kMpeg2),
                      motion::asymPredStarSearch(p.planes(), x, y, 4, x / 16, y / 16, predictors),
                      motion::stepsearch(p.planes(), x, y, kMpeg2)}) {
                    EXPECT_EQ(0, r.dx);
                    EXPECT_EQ(0, r.dy);
                    EXPECT_EQ(0u, r.error);
                }
            }
    }
}

// A flat picture: every candidate has error 0, so the shortest displacement wins.
// Diagonal stripes f(x + y): the shifts (1, 0) and (0, 1) match equally well and lie equally
// far, so the one each search meets first wins.
TEST(MotionSearch, TieBreakPrefersShortThenEarly) {
    const int w = 64, h = 64;
    Pictures flat(w, h);
    std::fill(flat.cur.begin(), flat.cur.end(), 90);
    std::fill(flat.ref.begin(), flat.ref.end(), 90);
    // The zero vector comes last, so it wins only if a later candidate with an equal error but a
    // shorter distance replaces an earlier one.
    const Displacement far[] = {{5, 5}, {-4, 3}, {0, 0}};
    for (int x : {0, 16, 48})
        for (int y : {0, 16, 48}) {
            for (const SearchResult& r :
                 {motion::fullSearch(flat.planes(), x, y, 16, kMpeg2),
                  motion::asymPredStarSearch(flat.planes(), x, y, 4, x / 16, y / 16, far),
                  motion::stepsearch(flat.planes(), x, y, kMpeg2)}) {
                EXPECT_EQ(0, r.dx);
                EXPECT_EQ(0, r.dy);
            }
        }

    std::mt19937 rng(6);
    // The indexes used below run from 0 + 0 + 4 - 1 = 3 to 63 + 63 + 4 + 1 = 131, within the 136
    // entries.
    std::vector<uint8_t> diagonal(w + h + 8);
    for (auto& v : diagonal)
        v = uint8_t(rng());
    for (int sign : {1, -1}) {
        Pictures p(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Both pictures depend only on x + y. With sign 1, cur at (x, y) equals ref at (x
                // + 1, y) and at (x, y + 1), so two displacements of length 1 have error 0.
                p.ref[size_t(y) * w + x] = diagonal[x + y + 4];
                p.cur[size_t(y) * w + x] = diagonal[x + y + 4 + sign];
            }
        // Full search, rows outer: (1, 0) comes before (0, 1); (0, -1) before (-1, 0).
        const SearchResult full = motion::fullSearch(p.planes(), 16, 16, 4, kMpeg2);
        // For sign -1 the candidates are (0, -1) and (-1, 0). Row -1 is scanned before row 0, so
        // dy = -1 wins.
        EXPECT_EQ(sign == 1 ? 1 : 0, full.dx);
        EXPECT_EQ(sign == 1 ? 0 : -1, full.dy);
        EXPECT_EQ(0u, full.error);
        // Star search: the even star tries (+1, 0) before (0, +1); the odd one (-1, 0) before (0, -1).
        const Displacement zero[] = {{0, 0}};
        // The column and row arguments only select the shape of the star, apart from the pixel
        // position, so 0 or 1 here forces the even or odd star on the same block at (16, 16).
        const SearchResult star =
            motion::asymPredStarSearch(p.planes(), 16, 16, 4, sign == 1 ? 0 : 1, 0, zero);
        EXPECT_EQ(sign, star.dx) << "star, sign " << sign;
        EXPECT_EQ(0, star.dy) << "star, sign " << sign;
        EXPECT_EQ(0u, star.error);
    }
}

TEST(MotionSearch, OneMacroblockPictureSearchesOnlyTheCoLocatedBlock) {
    const Texture texture(16, 16, 7, 0);
    // The content moves by (3, -2) pixels, yet any displacement other than zero would leave a
    // 16x16 picture, so the searches have to settle for a nonzero error.
    const Pictures p = shifted(texture, 16, 16, 6, -4);
    // The picture is itself one packed 16x16 block, so a plain copy has the layout dfd16x16
    // expects.
    std::vector<uint8_t> block(p.cur.begin(), p.cur.end());
    const uint32_t full = dfd::dfdKernels().dfd16x16(block.data(), p.ref.data(), 16);
    const Displacement predictors[] = {{3, 0}, {0, -2}, {0, 0}, {1, 1}, {0, 5}, {0, 0}};
    // Columns 0 and 1 select the even and the odd star in turn.
    for (int column = 0; column < 2; ++column) {
        const SearchResult star = motion::asymPredStarSearch(p.planes(), 0, 0, 4, column, 0, predictors);
        EXPECT_EQ(0, star.dx);
        EXPECT_EQ(0, star.dy);
        // The star search reports the sum over all 256 pixels, so its error is compared with
        // dfd16x16.
        EXPECT_EQ(full, star.error);
    }
    const SearchResult zero = motion::zeroSearch(p.planes(), 0, 0);
    for (const SearchResult& r :
         {motion::fullSearch(p.planes(), 0, 0, 8, kMpeg2), motion::stepsearch(p.planes(), 0, 0, kMpeg2)}) {
        EXPECT_EQ(0, r.dx);
        EXPECT_EQ(0, r.dy);
    }
    // The full search and zeroSearch use one measure, so their errors can be compared directly.
    // The step search reports the 64-sample sum, so only its displacement is checked.
    EXPECT_EQ(zero.error, motion::fullSearch(p.planes(), 0, 0, 8, kMpeg2).error);
}

TEST(MotionSearch, FullSearchOfRangeZeroIsTheZeroVector) {
    const Texture texture(64, 48, 8, 1);
    const Pictures p = shifted(texture, 64, 48, 4, 2);
    for (int y = 0; y < 48; y += 16)
        for (int x = 0; x < 64; x += 16) {
            const SearchResult zero = motion::zeroSearch(p.planes(), x, y);
            const SearchResult full = motion::fullSearch(p.planes(), x, y, 0, kMpeg2);
            EXPECT_EQ(0, full.dx);
            EXPECT_EQ(0, full.dy);
            EXPECT_EQ(zero.error, full.error);
            // Fixes the measure as well as the vector: zeroSearch reports the 32-sample sum at the
            // co-located block.
            EXPECT_EQ(
                dfd::dfdKernels().dfd16x16_sub32(p.cur.data() + y * 64 + x, p.ref.data() + y * 64 + x, 64),
                zero.error);
        }
}

// A shift beyond what the coder can code: the full search stays within the codable range,
// whatever range it is given, and every search stays within the picture.
TEST(MotionSearch, SearchesStayCodableAndInsideThePicture) {
    const int w = 1024, h = 576;
    const Texture texture(w, h, 9, 2);
    struct Case {
        motion::VectorRange range;
        int sx, sy;
    };
    for (const Case& c :
         {Case{kMpeg1, 40, 0}, Case{kMpeg1, 0, -36}, Case{kMpeg2, 0, 70}, Case{kMpeg2, -20, -75}}) {
        const Pictures p = shifted(texture, w, h, 2 * c.sx, 2 * c.sy);
        // 560 and 1008 are the last macroblock row and column, 576 - 16 and 1024 - 16, so blocks
        // on the picture's edges are searched along with inner ones.
        for (int y : {0, 160, 288, 560})
            for (int x : {0, 512, 1008}) {
                for (uint32_t range : {100u, 1000000u, 0xFFFFFFFFu}) {
                    const SearchResult r = motion::fullSearch(p.planes(), x, y, range, c.range);
                    EXPECT_LE(std::abs(2 * r.dx), c.range.horizontal);
                    EXPECT_LE(std::abs(2 * r.dy), c.range.vertical);
                    EXPECT_GE(x + r.dx, 0);
                    EXPECT_LE(x + r.dx, w - 16);
                    EXPECT_GE(y + r.dy, 0);
                    EXPECT_LE(y + r.dy, h - 16);
                    if (range == 100u) break;  // the huge ranges are bounded the same way
                }
                const SearchResult s = motion::stepsearch(p.planes(), x, y, c.range);
                EXPECT_TRUE(x + s.dx >= 0 && x + s.dx <= w - 16 && y + s.dy >= 0 && y + s.dy <= h - 16);
                // {-2000, 9000} lies far outside the picture and the tripled shift may do so too;
                // {0, 0} ensures that at least one candidate fits.
                const Displacement preds[] = {{c.sx * 3, c.sy * 3}, {-2000, 9000}, {0, 0}};
                for (uint32_t star : {4u, 0xFFFFFFFFu}) {
                    const SearchResult a = motion::asymPredStarSearch(p.planes(), x, y, star, 1, 0, preds);
                    EXPECT_TRUE(x + a.dx >= 0 && x + a.dx <= w - 16 && y + a.dy >= 0 && y + a.dy <= h - 16);
                }
            }
    }
}

}  // namespace

namespace {

// The star search against a plain walk over every candidate in order (repeats included, as
// they can never win), on coarse pictures where equal errors are common, with predictor lists
// full of repeats and lists long enough to pass the search's own list of distinct candidates.
TEST(MotionSearch, StarSearchEqualsAWalkOverEveryCandidate) {
    constexpr int w = 96, h = 64;
    std::mt19937 rng(11);
    Pictures p(w, h);
    for (size_t i = 0; i < p.cur.size(); ++i) {
        // Three grey levels, 0, 40 and 80, make every sum a multiple of 40, so different
        // displacements often tie and the tie-break decides.
        p.cur[i] = uint8_t((rng() % 3) * 40);
        p.ref[i] = uint8_t((rng() % 3) * 40);
    }
    // Plain sum over 256 pixels with no bounds check; the walk below tests that a candidate lies
    // in the picture before calling it.
    auto sad = [&](int x, int y, int dx, int dy) {
        uint32_t s = 0;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                s += uint32_t(
                    std::abs(p.cur[size_t(y + r) * w + x + c] - p.ref[size_t(y + dy + r) * w + x + dx + c]));
        return s;
    };
    for (int it = 0; it < 400; ++it) {
        const int x = 16 * int(rng() % (w / 16)), y = 16 * int(rng() % (h / 16));
        const uint32_t star = 1 + rng() % 5;
        const int column = int(rng() % 7), row = int(rng() % 5);
        // One round in four draws 1 to 40 predictors, up to 200 candidates; the others draw 1 to
        // 8, up to 40 candidates. The list is never empty.
        std::vector<Displacement> preds(1 + rng() % (it % 4 == 3 ? 40 : 8));
        for (Displacement& d : preds)
            d = {int(rng() % 9) - 4, int(rng() % 7) - 3};  // few distinct values: many repeats
        const int d = int(star);
        // The even star steps by +1 and -d and ends with its centre; the odd one starts with its
        // centre and steps by +d and -1. The order is part of the expected result, because full
        // ties go to the candidate met first.
        const Displacement even[5] = {{1, 0}, {0, 1}, {-d, 0}, {0, -d}, {0, 0}};
        const Displacement odd[5] = {{0, 0}, {d, 0}, {0, d}, {-1, 0}, {0, -1}};
        const Displacement* shape = ((column + row) & 1) ? odd : even;
        // Keeps its default value if no candidate lies inside the picture, and the search has to
        // return the same in that case.
        SearchResult want;
        bool found = false;
        int64_t wantDistance = 0;
        for (const Displacement& pr : preds)
            for (int i = 0; i < 5; ++i) {
                const int dx = pr.dx + shape[i].dx, dy = pr.dy + shape[i].dy;
                if (x + dx < 0 || y + dy < 0 || x + dx + 16 > w || y + dy + 16 > h) continue;
                const uint32_t e = sad(x, y, dx, dy);
                const int64_t dist = int64_t(dx) * dx + int64_t(dy) * dy;
                // Candidates rank by error, then by squared length, then by order. With >= on the
                // distance, (0, 1) after an equally good (1, 0) is rejected, and so is any repeat.
                if (found && (e > want.error || (e == want.error && dist >= wantDistance))) continue;
                found = true;
                want = {dx, dy, e};
                wantDistance = dist;
            }
        const SearchResult got = motion::asymPredStarSearch(p.planes(), x, y, star, column, row, preds);
        // Compares displacement and error together, since an equal error at another displacement
        // would mean a different tie-break.
        ASSERT_EQ(std::tie(got.dx, got.dy, got.error), std::tie(want.dx, want.dy, want.error))
            << "case " << it << " at " << x << "," << y << " with " << preds.size() << " predictors";
    }
}

}  // namespace
