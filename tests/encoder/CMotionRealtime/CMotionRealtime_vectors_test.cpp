// Every vector the motion stage returns can be coded by the picture coder.

#include <gtest/gtest.h>

#include <cstdlib>

#include "stageFixture.h"

namespace {

using namespace motiontest;

// The Main Level and constrained-parameter f_code of a field's vectors: a negative component v
// counts as -v - 1; MPEG-2 per component, MPEG-1 one code (full_pel halves all-even vectors).
struct FCodes {
    int horizontal, vertical;
};
FCodes fCodesOf(const MotionVectorField* f, uint32_t standard) {
    int mh = 0, mv = 0, all = 0;
    bool even = true;
    for (uint32_t i = 0; i < f->macroblocks; ++i) {
        const MotionVector& v = f->entries()[i];
        const int h = v.x < 0 ? -v.x - 1 : v.x, w = v.y < 0 ? -v.y - 1 : v.y;
        mh = std::max(mh, h);
        mv = std::max(mv, w);
        even = even && v.x % 2 == 0 && v.y % 2 == 0;
    }
    if (standard == 2) {
        auto code = [](int m) {
            int fc = 1;
            while (m >= 16 << (fc - 1))
                ++fc;
            return fc;
        };
        return {code(mh), code(mv)};
    }
    all = std::max(mh, mv);
    if (even) all >>= 1;
    int bits = 0;
    for (int v = all >> 4; v; v >>= 1)
        ++bits;
    return {1 + bits, 1 + bits};
}

// Every vector the stage returns can be coded: within Main Level's f_codes for MPEG-2 and the
// constrained parameters for MPEG-1, whatever the motion and the search parameter.
TEST(CMotionRealtime, EveryVectorIsCodableForItsFCode) {
    struct Case {
        uint32_t standard, method, parameter;
        int sx, sy;
        int width, height;  // tall pictures for vertical motion, wide ones for horizontal
    };
    const Case cases[] = {
        {2, 1, 200, 0, 140, 64, 416},
        {2, 1, 0xFFFFFFFFu, 10, -150, 64, 416},
        {2, 2, 4, 0, 140, 64, 416},
        {2, 2, 300, 0, -160, 64, 416},
        {2, 3, 0, 11, 11, 96, 96},
        {1, 1, 100, 40, 0, 320, 48},
        {1, 1, 0xFFFFFFFFu, 0, -36, 48, 160},
        {1, 2, 40, 40, 0, 320, 48},
        {1, 2, 4, 40, 0, 320, 48},
        {1, 3, 9, -11, 11, 96, 96},
    };
    for (const Case& k : cases) {
        const Texture ramp(k.width, k.height, Texture::Ramp{});
        const Texture noise(k.width, k.height, 18, 2);
        for (const Texture* t : {&ramp, &noise}) {
            Config c;
            c.width = k.width;
            c.height = k.height;
            c.standard = k.standard;
            c.method = k.method;
            c.parameter = k.parameter;
            // Two P pictures so that the star search also gets the P predictors.
            StageRun run(
                c, *t,
                {I(0), P(3, k.sx, k.sy, 3), P(6, 2 * k.sx, 2 * k.sy, 3), B(1, k.sx / 2, k.sy / 2, 1, 2)});
            ASSERT_EQ(4u, run.collector.blocks.size());
            for (size_t i = 1; i < 4; ++i)
                for (VectorFieldIndex f : {VECTORS_FORWARD, VECTORS_BACKWARD}) {
                    if (i < 3 && f == VECTORS_BACKWARD) continue;
                    const FCodes codes = fCodesOf(run.field(i, f), k.standard);
                    SCOPED_TRACE(testing::Message() << "standard " << k.standard << " method " << k.method
                                                    << " parameter " << k.parameter << " block " << i);
                    if (k.standard == 2) {
                        EXPECT_LE(codes.horizontal, 8);
                        EXPECT_LE(codes.vertical, 5);
                    } else {
                        EXPECT_LE(codes.horizontal, 4);
                    }
                }
        }
    }
}

// A 40-pixel MPEG-1 motion followed by the star search is stored clipped to 63 half pixels.
TEST(CMotionRealtime, StarSearchVectorsAreClippedToTheCodableRange) {
    const Texture ramp(1024, 64, Texture::Ramp{});
    Config c;
    c.width = 1024;
    c.height = 64;
    c.standard = 1;
    c.method = CMotionRealtime::SEARCH_STAR;
    c.parameter = 4;
    StageRun run(c, ramp, {I(0), P(3, 40, 0, 3)});
    ASSERT_EQ(2u, run.collector.blocks.size());
    const MotionVectorField* f = run.field(1, VECTORS_FORWARD);
    int clipped = 0;
    for (uint32_t m = 0; m < f->macroblocks; ++m) {
        EXPECT_LE(std::abs(f->entries()[m].x), 63);
        EXPECT_LE(std::abs(f->entries()[m].y), 63);
        clipped += f->entries()[m].x == 63;
    }
    EXPECT_GT(clipped, 0);
}

}  // namespace
