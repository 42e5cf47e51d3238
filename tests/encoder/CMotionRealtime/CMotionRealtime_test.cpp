// The motion estimation stage on synthetic sequences with known motion, run as a stage between
// the test and a collecting stage.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "block/blockKernels.h"
#include "dfd/dfd.h"
#include "messagebox/MessageBox.h"
#include "motion/activity4x4.h"
#include "quantize/activity.h"
#include "stageFixture.h"
#include "platform/MessageRecorder.h"

using namespace quenmark;

namespace {

using namespace motiontest;

TEST(CMotionRealtime, FullSearchFindsTheMotionOfEachPictureOfAGop) {
    const Texture t(96, 64, 11, 0);
    Config c;
    c.method = CMotionRealtime::SEARCH_FULL;
    c.parameter = 8;
    // Coding order: I0, P3 (moved by (3, -2) from I0), B1 and B2 in between.
    StageRun run(c, t, {I(0), P(3, 3, -2, 3), B(1, 1, -1, 1, 2), B(2, 2, 0, 2, 1)});
    ASSERT_EQ(4u, run.collector.blocks.size());
    // Expected shift in whole pixels: the picture's own offset minus that of its reference. B1 at
    // (1, -1) against P3 at (3, -2) gives (-2, 1) backward, and B2 at (2, 0) against P3 gives (-1,
    // 2). The block index follows coding order, so P3 is block 1 and B1 is block 2.
    struct Expect {
        size_t block;
        VectorFieldIndex field;
        int dx, dy;
    };
    // A P picture against I0; a B picture forward against I0 and backward against P3.
    for (const Expect& e : {Expect{1, VECTORS_FORWARD, 3, -2}, Expect{2, VECTORS_FORWARD, 1, -1},
                            Expect{2, VECTORS_BACKWARD, -2, 1}, Expect{3, VECTORS_FORWARD, 2, 0},
                            Expect{3, VECTORS_BACKWARD, -1, 2}}) {
        const MotionVectorField* f = run.field(e.block, e.field);
        // Interior macroblocks: the match lies inside the picture.
        for (int row = 1; row + 1 < f->height; ++row)
            for (int column = 1; column + 1 < f->width; ++column) {
                // A 96 x 64 picture has 6 x 4 macroblocks, which leaves 4 x 2 = 8 interior ones to
                // check in each field.
                const MotionVector& v = f->at(column, row);
                // Vectors are stored in half pixels: a shift of (3, -2) pixels must read (6, -4).
                EXPECT_EQ(2 * e.dx, v.x) << "block " << e.block << " field " << e.field;
                EXPECT_EQ(2 * e.dy, v.y) << "block " << e.block << " field " << e.field;
                EXPECT_EQ(0, v.error);
            }
    }
    // The P picture's vectors become the P predictor field.
    EXPECT_EQ(0,
              std::memcmp(run.stage->PPredictorField()->entries(), run.field(1, VECTORS_FORWARD)->entries(),
                          run.stage->PPredictorField()->macroblocks * sizeof(MotionVector)));
}

// The star search with star size 4, as the stream encoder filter runs it: steady motion of
// (3, -2) pixels per frame. Each P picture ends on the exact shift (6, -4 half pixels) on nearly
// every interior macroblock: the first from its neighbours' vectors, the second at once from
// the first one's vectors (its P predictors).
TEST(CMotionRealtime, StarSearchFollowsSteadyMotionThroughItsPredictors) {
    const Texture t(176, 144, 21, 3);
    Config c;
    c.width = 176;
    c.height = 144;
    c.method = CMotionRealtime::SEARCH_STAR;
    c.parameter = 4;
    StageRun run(c, t, {I(0), P(3, 3, -2, 3), P(6, 6, -4, 3)});
    ASSERT_EQ(3u, run.collector.blocks.size());
    for (size_t block : {1u, 2u}) {
        const MotionVectorField* f = run.field(block, VECTORS_FORWARD);
        int exact = 0, interior = 0;
        for (int row = 1; row + 1 < f->height; ++row)
            for (int column = 1; column + 1 < f->width; ++column) {
                const MotionVector& v = f->at(column, row);
                // The comparison yields 0 or 1, so the sum counts vectors that have both the right
                // shift and a perfect match.
                exact += v.x == 6 && v.y == -4 && v.error == 0;
                ++interior;
            }
        // The share is compared in whole numbers: at least 14/20 (70 %) for the first P picture
        // and 19/20 (95 %) for the second. 176 x 144 gives 11 x 9 macroblocks, 63 of them
        // interior, so 45 and 60 exact vectors are needed.
        EXPECT_GE(exact * 20, interior * (block == 1 ? 14 : 19))
            << exact << " of " << interior << " in block " << block;
    }
}

TEST(CMotionRealtime, InformationPictureCarriesTheHeaderAndTheActivityClasses) {
    const Texture t(96, 64, 12, 1);
    Config c;
    c.method = CMotionRealtime::SEARCH_STEP;
    StageRun run(c, t, {I(0), P(3, 2, 1, 3), B(1, 1, 0, 1, 2)});
    ASSERT_EQ(3u, run.collector.blocks.size());
    for (size_t i = 0; i < 3; ++i) {
        VideoFrameBuffer* b = run.block(i);
        const YuvPicture* p = b->picture();
        const YuvPicture* info = b->info();
        // The information picture has to repeat the header values of the picture it travels with,
        // for I, P and B pictures alike.
        EXPECT_EQ(p->frameNumber, info->frameNumber);
        EXPECT_EQ(p->flags, info->flags);
        EXPECT_EQ(p->forwardDistance, info->forwardDistance);
        EXPECT_EQ(p->backwardDistance, info->backwardDistance);
        const int mbx = 96 / 16, mby = 64 / 16;
        for (int m = 0; m < mbx * mby; ++m) {
            // Turns the macroblock number into a luma address. With 6 macroblocks per row, m = 7
            // is row 1, column 1, which starts 16 lines down and 16 pixels in.
            const uint8_t* luma = p->luma() + (m / mbx) * 16 * p->lumaStride() + (m % mbx) * 16;
            // The intra class is worked out again from the pixels and checked for every picture
            // type, since it needs no reference picture.
            EXPECT_EQ(quantizeIntraActivity(varFrame16x16(luma, p->lumaStride())),
                      b->infoRow(INFO_INTRA_ACTIVITY)[m]);
            const int rows = i == 0 ? 0 : i == 1 ? 1 : 3;  // forward; forward, backward, bidirectional
            for (int r = 0; r < rows; ++r) {
                // The cast relies on the field enumerators and the inter rows of the information
                // picture running in the same order: field r belongs to row 1 + r, because row 0
                // holds the intra classes. For the B picture, r = 2 reads the first bidirectional
                // field.
                const MotionVectorField* f = b->vectors(static_cast<VectorFieldIndex>(r));
                EXPECT_EQ(quantizeInterActivity(uint32_t(f->entries()[m].error)), b->infoRow(1 + r)[m]);
            }
        }
    }
}

TEST(CMotionRealtime, EveryMethodGivesZeroVectorsOnAStaticScene) {
    const Texture t(96, 64, 13, 1);
    // 0 to 3 is the whole range of methods that SetConfiguration accepts.
    for (uint32_t method = 0; method <= 3; ++method) {
        Config c;
        c.method = method;
        // For method 2, the star search, the parameter is the star size, so it gets a value of its
        // own.
        c.parameter = method == 2 ? 4 : 6;
        StageRun run(c, t, {I(0), P(3, 0, 0, 3), B(1, 0, 0, 1, 2)});
        ASSERT_EQ(3u, run.collector.blocks.size());
        // Block 1 is the P picture with its forward field only; block 2 is the B picture with four
        // fields: forward, backward and the bidirectional pair. As nothing moves, (0, 0) already
        // matches with error 0, and no search may trade it for another vector that matches equally
        // well.
        for (size_t i : {1u, 2u})
            for (int f = 0; f < (i == 1 ? 1 : 4); ++f) {
                const MotionVectorField* field = run.field(i, static_cast<VectorFieldIndex>(f));
                for (uint32_t m = 0; m < field->macroblocks; ++m) {
                    EXPECT_EQ(0, field->entries()[m].x) << "method " << method;
                    EXPECT_EQ(0, field->entries()[m].y) << "method " << method;
                    EXPECT_EQ(0, field->entries()[m].error) << "method " << method;
                }
            }
    }
}

// The bidirectional candidate: (0, 0) in fields C and D with the error of the current block
// against the rounded average of the co-located forward and backward blocks.
TEST(CMotionRealtime, JointSearchMeasuresTheAverageOfBothReferences) {
    const Texture t(96, 64, 14, 0);
    Config c;
    c.method = CMotionRealtime::SEARCH_ZERO;
    // The pictures are shifted by 2 and 4 pixels while the method stays at (0, 0), so the errors
    // come from blocks that do not line up and a result of plain zeros would not pass.
    StageRun run(c, t, {I(0), P(3, 4, 0, 3), B(1, 2, 0, 1, 2)});
    ASSERT_EQ(3u, run.collector.blocks.size());
    const YuvPicture* cur = run.block(2)->picture();
    const YuvPicture* fwd = run.block(0)->picture();
    const YuvPicture* bwd = run.block(1)->picture();
    const MotionVectorField* fc = run.field(2, VECTORS_BIDIRECTIONAL_FORWARD);
    const MotionVectorField* fd = run.field(2, VECTORS_BIDIRECTIONAL_BACKWARD);
    const int stride = cur->lumaStride();
    for (int row = 0; row < fc->height; ++row)
        for (int column = 0; column < fc->width; ++column) {
            // Independently: the 64 sub-sampled pixels against the rounded average, times 4.
            int sum = 0;
            // Every row contributes each fourth pixel, starting at column 1, 2, 0 or 3 according
            // to the row modulo 4. Row 5, for example, takes columns 2, 6, 10 and 14. 16 rows of 4
            // pixels make the 64 samples.
            for (int r = 0; r < 16; ++r)
                for (int col = (int[]){1, 2, 0, 3}[r % 4]; col < 16; col += 4) {
                    const int o = (16 * row + r) * stride + 16 * column + col;
                    // Adding 1 before halving rounds a half upwards: 10 and 13 average to (10 + 13
                    // + 1) / 2 = 12.
                    sum += std::abs(cur->luma()[o] - (fwd->luma()[o] + bwd->luma()[o] + 1) / 2);
                }
            for (const MotionVectorField* f : {fc, fd}) {
                EXPECT_EQ(0, f->at(column, row).x);
                EXPECT_EQ(0, f->at(column, row).y);
                // The factor 4 scales the 64 samples up to the 256 pixels of a macroblock. Both
                // fields must hold this same joint error, not one error for each reference.
                EXPECT_EQ(4 * sum, f->at(column, row).error);
            }
        }
}

TEST(CMotionRealtime, OneMacroblockPictureWorksWithEveryMethod) {
    const Texture t(16, 16, 15, 0);
    for (uint32_t method = 0; method <= 3; ++method) {
        Config c;
        c.width = c.height = 16;
        c.method = method;
        c.parameter = 4;
        StageRun run(c, t, {I(0), P(3, 2, 1, 3), B(1, 1, 0, 1, 2)});
        ASSERT_EQ(3u, run.collector.blocks.size());
        const YuvPicture* cur = run.block(1)->picture();
        const YuvPicture* ref = run.block(0)->picture();
        const MotionVector& v = run.field(1, VECTORS_FORWARD)->at(0, 0);
        // The P picture is shifted by (2, 1), yet the only reference block that lies inside a 16 x
        // 16 picture is the one at (0, 0), so the vector has to stay zero with every method.
        EXPECT_EQ(0, v.x);
        EXPECT_EQ(0, v.y);
        const dfd::DfdKernels& k = dfd::dfdKernels();
        // The star search compares the whole block; the others the sub32 or sub64 samples.
        if (method == 2) {
            // The stride passed is 16 because the picture is exactly one macroblock wide.
            EXPECT_EQ(int32_t(k.dfd16x16(cur->luma(), ref->luma(), 16)), v.error);
        } else if (method < 2) {
            EXPECT_EQ(int32_t(k.dfd16x16_sub32(cur->luma(), ref->luma(), 16)), v.error);
        }
    }
}

TEST(CMotionRealtime, DummyPicturesPassUntouchedAndLeaveTheReferences) {
    const Texture t(96, 64, 16, 1);
    Config c;
    c.method = CMotionRealtime::SEARCH_STAR;
    c.parameter = 4;
    const std::vector<Frame> plain = {I(0), P(3, 3, 1, 3), B(1, 1, 0, 1, 2), P(6, 5, 2, 3)};
    std::vector<Frame> withDummies = plain;
    Frame dummyPrev{0, 0, PICTURE_DUMMY_PREV, 2, 2, 1, true};
    Frame dummyNext{0, 0, PICTURE_DUMMY_NEXT, 4, 1, 2, true};
    // The later position is filled first, so the earlier insertion does not have to allow for it.
    // The order becomes I, P, next dummy, B, previous dummy, P, which puts the dummies at 2 and 4.
    withDummies.insert(withDummies.begin() + 3, dummyPrev);
    withDummies.insert(withDummies.begin() + 2, dummyNext);
    // The same texture and configuration run twice; the dummies are the only difference, so any
    // change in the real pictures' results comes from them.
    StageRun a(c, t, plain), b(c, t, withDummies);
    ASSERT_EQ(4u, a.collector.blocks.size());
    ASSERT_EQ(6u, b.collector.blocks.size());
    // The dummies come out as they went in.
    for (size_t i : {2u, 4u}) {
        // The length is asserted first because the comparison after it reads that many bytes from
        // the output block.
        ASSERT_EQ(DUMMY_PICTURE_SIZE, b.collector.lengths[i]);
        EXPECT_EQ(0, std::memcmp(b.inputs[i].data(), b.block(i), DUMMY_PICTURE_SIZE));
    }
    // The real pictures get the same vectors and classes as without the dummies.
    const size_t same[][2] = {{1, 1}, {2, 3}, {3, 5}};
    for (const auto& s : same) {
        // The & binds tighter than the ?:, so this tests the B flag and picks four fields for a B
        // picture and one for a P picture.
        const int fields = a.block(s[0])->picture()->flags & PICTURE_B ? 4 : 1;
        for (int f = 0; f < fields; ++f) {
            const MotionVectorField* fa = a.field(s[0], static_cast<VectorFieldIndex>(f));
            const MotionVectorField* fb = b.field(s[1], static_cast<VectorFieldIndex>(f));
            EXPECT_EQ(0, std::memcmp(fa->entries(), fb->entries(), fa->macroblocks * sizeof(MotionVector)))
                << s[1];
        }
        // Compares the whole luma plane of the information pictures, and with it all the class
        // rows at once.
        EXPECT_EQ(0, std::memcmp(a.block(s[0])->info()->luma(), b.block(s[1])->info()->luma(),
                                 a.block(s[0])->info()->lumaSize));
    }
}

TEST(CMotionRealtime, ReducedVariantGivesZeroVectorsWithTheAreaError) {
    // 40 x 24: a width that is a multiple of 8 only; the last area of each row ends the row.
    const Texture t(40, 24, 17, 0);
    Config c;
    c.width = 40;
    c.height = 24;
    c.reduced = true;
    // Method 2 is a real search in the 8x8 variant; here the vectors must be zero in spite of it
    // and of the moving texture.
    c.method = 2;
    StageRun run(c, t, {I(0), P(3, 2, 1, 3), B(1, 1, 0, 1, 2)});
    ASSERT_EQ(3u, run.collector.blocks.size());
    const dfd::DfdKernels& k = dfd::dfdKernels();
    const YuvPicture* pics[3] = {run.block(0)->picture(), run.block(1)->picture(), run.block(2)->picture()};
    struct Expect {
        size_t block;
        VectorFieldIndex field;
        size_t reference;
    };
    for (const Expect& e :
         {Expect{1, VECTORS_FORWARD, 0}, Expect{2, VECTORS_FORWARD, 0}, Expect{2, VECTORS_BACKWARD, 1}}) {
        const MotionVectorField* f = run.field(e.block, e.field);
        // This variant works on 8 x 8 areas: 40 / 8 = 5 across and 24 / 8 = 3 down.
        ASSERT_EQ(5, f->width);
        ASSERT_EQ(3, f->height);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 5; ++column) {
                // Offset of the area's first pixel at a stride of 40. The last area, row 2 and
                // column 4, starts at 8 * 2 * 40 + 8 * 4 = 672.
                const int o = 8 * row * 40 + 8 * column;
                EXPECT_EQ(0, f->at(column, row).x);
                EXPECT_EQ(0, f->at(column, row).y);
                EXPECT_EQ(
                    int32_t(k.dfd8x8_sub32(pics[e.block]->luma() + o, pics[e.reference]->luma() + o, 40)),
                    f->at(column, row).error);
            }
    }
    // Activity of 8x8 areas; a B picture's fourth row repeats the backward classes.
    VideoFrameBuffer* b = run.block(2);
    // 15 is the 5 x 3 areas. Area m = 7 lies in row 1, column 2, so its luma starts at 320 + 16 =
    // 336.
    for (int m = 0; m < 15; ++m) {
        const uint8_t* luma = pics[2]->luma() + (m / 5) * 8 * 40 + (m % 5) * 8;
        EXPECT_EQ(quantizeIntraActivity4x4(varFrame8x8(luma, 40)), b->infoRow(INFO_INTRA_ACTIVITY)[m]);
        EXPECT_EQ(quantizeInterActivity4x4(uint32_t(b->vectors(VECTORS_FORWARD)->entries()[m].error)),
                  b->infoRow(INFO_FORWARD_ACTIVITY)[m]);
        EXPECT_EQ(quantizeInterActivity4x4(uint32_t(b->vectors(VECTORS_BACKWARD)->entries()[m].error)),
                  b->infoRow(INFO_BACKWARD_ACTIVITY)[m]);
        EXPECT_EQ(b->infoRow(INFO_BACKWARD_ACTIVITY)[m], b->infoRow(INFO_BIDIRECTIONAL_ACTIVITY)[m]);
    }
}

TEST(CMotionRealtime, ConfigurationRefusesWhatItCannotSearch) {
    platform::MessageRecorder recorder;
    // Each case has one wrong value, so the expected text can be tied to it. Method 4 is the first
    // value past the range, and 0xFFFFFFFF shows that the number is treated and printed as
    // unsigned rather than as -1.
    struct Case {
        uint32_t width, height, method;
        const char* text;
    };
    const Case cases[] = {
        {0, 64, 0, "Picture width is zero"},
        {96, 0, 0, "Picture height is zero"},
        {96, 64, 4, "Invalid motion search method 4 (allowed range is 0 ... 3)."},
        {96, 64, 0xFFFFFFFFu, "Invalid motion search method 4294967295 (allowed range is 0 ... 3)."},
    };
    for (const Case& k : cases) {
        // Both variants have to refuse with the same text and caption.
        for (bool reduced : {false, true}) {
            // The cast gives the two branches a common type; pointers to two different derived
            // classes would not convert to each other.
            std::unique_ptr<CMotionRealtime> stage(
                reduced ? static_cast<CMotionRealtime*>(new CMotionRealtime4x4) : new CMotionRealtime8x8);
            // Cleared for each case, so the single box expected below belongs to this one call.
            recorder.clear();
            EXPECT_EQ(0u, stage->SetConfiguration(k.width, k.height, 2, k.method, 4));
            ASSERT_EQ(1u, recorder.boxes().size());
            EXPECT_EQ(k.text, recorder.boxes()[0].text);
            EXPECT_EQ("Real-time Motion Estimation Module", recorder.boxes()[0].caption);
        }
    }
    CMotionRealtime8x8 stage;
    EXPECT_EQ(1u, stage.SetConfiguration(96, 64, 2, 3, 0));
    ASSERT_EQ(1u, stage.StartLoop());
    // Drops earlier messages so that the check below can only be met by the refusal during the
    // run.
    recorder.clear();
    EXPECT_EQ(0u, stage.SetConfiguration(96, 64, 2, 1, 4));
    EXPECT_TRUE(recorder.contains("The configuration can not be changed while the module is running."));
    stage.PushInputData(nullptr, 0, 0);  // no next stage: the end of the stream fails the transmit
    stage.StopAndWait();
}

TEST(CMotionRealtime, PictureOfAnotherSizeStopsTheStage) {
    platform::MessageRecorder recorder;
    const Texture t(96, 64, 19, 0);
    CMotionRealtime8x8 stage;
    Collector collector;
    stage.SetNextStage(&collector, 0);
    ASSERT_EQ(1u, stage.SetConfiguration(96, 64, 2, 1, 4));
    ASSERT_EQ(1u, collector.StartLoop());
    ASSERT_EQ(1u, stage.StartLoop());
    // The block is 64 x 64 while the stage is configured for 96 x 64, so only the width differs.
    VideoFrameBuffer* b = makeBlock(t, 64, 64, 16, I(0));
    stage.PushInputData(b, b->totalSize, 0);
    // Waits up to 1000 * 5 ms = 5 s for the stage to fail by itself. Calling StopAndWait straight
    // away could end the loop before it has looked at the block and so miss the error.
    for (int i = 0; i < 1000 && stage.State() == STATE_RUNNING; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(uint32_t(STATE_ERROR), stage.State());
    EXPECT_EQ(ERROR_PROCESSING, stage.Error());
    EXPECT_TRUE(
        recorder.contains("The picture block of frame 0 does not match the configured picture size 96x64."));
    stage.StopAndWait();
    // The failed stage is not expected to pass anything on, not even an end marker, so the
    // collector has to be stopped explicitly.
    collector.Stop();
    collector.StopAndWait();
    // Read after the collector has ended, so a block still on its way cannot slip past the check.
    EXPECT_TRUE(collector.blocks.empty());
}

}  // namespace
