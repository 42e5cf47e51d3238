// The motion estimation stage on synthetic sequences with known motion, run as a stage between
// the test and a collecting stage.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "CMotionRealtime/CMotionRealtime.h"
#include "block/blockKernels.h"
#include "dataFormat/DummyPicture.h"
#include "dataFormat/PictureFlags.h"
#include "dataFormat/VideoFrameBuffer.h"
#include "dfd/dfd.h"
#include "messagebox/MessageBox.h"
#include "motion/activity4x4.h"
#include "quantize/activity.h"

namespace {

// Keeps every block it receives, in order.
class Collector : public CModule {
  public:
    Collector() : CModule("Collector") {}
    ~Collector() override {
        StopAndWait();
        for (void* b : blocks)
            std::free(b);
    }
    std::vector<void*> blocks;
    std::vector<uint32_t> lengths;

  protected:
    void MainLoop() override {
        if (!inputFifo[0].Create(2, 0)) {
            Fail(ERROR_SEMAPHORE);
            return;
        }
        UpdateStatus(STATE_RUNNING);
        SignalStarted();
        while (State() == STATE_RUNNING) {
            void* data;
            uint32_t length;
            if (!FetchInputData(&data, &length, 0)) break;
            if (!data) {
                UpdateStatus(STATE_FINISHED);
                break;
            }
            blocks.push_back(data);
            lengths.push_back(length);
        }
        inputFifo[0].Close();
    }
};

// A texture larger than the pictures, so that every moved picture is fully defined.
class Texture {
  public:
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
                        sum +=
                            noise[size_t(std::clamp(y + j, 0, h_ - 1)) * w_ + std::clamp(x + i, 0, w_ - 1)];
                        ++n;
                    }
                t_[size_t(y) * w_ + x] = uint8_t(sum / n);
            }
    }
    // A horizontal ramp: the error falls steadily toward the true shift.
    struct Ramp {};
    Texture(int width, int height, Ramp)
        : w_(width + 2 * kMargin), h_(height + 2 * kMargin), t_(size_t(w_) * h_) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                t_[size_t(y) * w_ + x] = uint8_t(x * 255 / w_);
    }
    // Beyond the margin the edge samples repeat.
    uint8_t at(int x, int y) const {
        return t_[size_t(std::clamp(y + kMargin, 0, h_ - 1)) * w_ + std::clamp(x + kMargin, 0, w_ - 1)];
    }
    static constexpr int kMargin = 100;

  private:
    int w_, h_;
    std::vector<uint8_t> t_;
};

struct Frame {
    int sx = 0, sy = 0;  // the picture shows the texture moved by this many pixels
    uint32_t flags = PICTURE_I;
    uint32_t number = 0;
    uint16_t forward = 0, backward = 0;
    bool dummy = false;
};

VideoFrameBuffer* makeBlock(const Texture& t, int w, int h, int mb, const Frame& f) {
    if (f.dummy)
        return reinterpret_cast<VideoFrameBuffer*>(dummyCreate(f.flags, f.number, 0, f.forward, f.backward));
    VideoFrameBuffer* b = videoFrameCreate(w, h, mb);
    YuvPicture* p = b->picture();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p->luma()[y * p->lumaStride() + x] = t.at(x + f.sx, y + f.sy);
    std::memset(p->u(), 128, p->chromaSize);
    std::memset(p->v(), 128, p->chromaSize);
    p->flags = f.flags;
    p->frameNumber = f.number;
    p->forwardDistance = f.forward;
    p->backwardDistance = f.backward;
    // Vector entries and the information plane start as junk: the stage must write them.
    for (int i = 0; i < 4; ++i) {
        MotionVectorField* field = b->vectors(static_cast<VectorFieldIndex>(i));
        std::memset(field->entries(), 0x5A, field->macroblocks * sizeof(MotionVector));
    }
    std::memset(b->info()->luma(), 0xEE, b->info()->lumaSize);
    return b;
}

struct Config {
    int width = 96, height = 64;
    uint32_t standard = 2, method = 1, parameter = 8;
    bool reduced = false;  // the 4x4 variant
};

// Runs one sequence through a fresh stage; the blocks come back in order.
class StageRun {
  public:
    StageRun(const Config& c, const Texture& t, const std::vector<Frame>& frames) {
        if (c.reduced)
            stage.reset(new CMotionRealtime4x4);
        else
            stage.reset(new CMotionRealtime8x8);
        stage->SetNextStage(&collector, 0);
        EXPECT_EQ(1u, stage->SetConfiguration(c.width, c.height, c.standard, c.method, c.parameter));
        EXPECT_EQ(1u, collector.StartLoop());
        EXPECT_EQ(1u, stage->StartLoop());
        const int mb = c.reduced ? 8 : 16;
        for (const Frame& f : frames) {
            VideoFrameBuffer* b = makeBlock(t, c.width, c.height, mb, f);
            inputs.emplace_back(reinterpret_cast<uint8_t*>(b), reinterpret_cast<uint8_t*>(b) + b->totalSize);
            if (!stage->PushInputData(b, b->totalSize, 0)) break;
        }
        stage->PushInputData(nullptr, 0, 0);
        // Sanitizer builds search slowly: allow a minute, then join both threads before reading.
        for (int i = 0; i < 12000 && collector.State() == STATE_RUNNING; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stage->StopAndWait();
        collector.StopAndWait();
    }
    VideoFrameBuffer* block(size_t i) { return static_cast<VideoFrameBuffer*>(collector.blocks.at(i)); }
    MotionVectorField* field(size_t i, VectorFieldIndex f) { return block(i)->vectors(f); }

    std::unique_ptr<CMotionRealtime> stage;
    Collector collector;
    std::vector<std::vector<uint8_t>> inputs;
};

Frame I(uint32_t n) {
    return Frame{0, 0, PICTURE_I | PICTURE_GOP_HEADER, n, 0, 0, false};
}
Frame P(uint32_t n, int sx, int sy, uint16_t fwd) {
    return Frame{sx, sy, PICTURE_P, n, fwd, 0, false};
}
Frame B(uint32_t n, int sx, int sy, uint16_t fwd, uint16_t bwd) {
    return Frame{sx, sy, PICTURE_B, n, fwd, bwd, false};
}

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

TEST(CMotionRealtime, FullSearchFindsTheMotionOfEachPictureOfAGop) {
    const Texture t(96, 64, 11, 0);
    Config c;
    c.method = CMotionRealtime::SEARCH_FULL;
    c.parameter = 8;
    // Coding order: I0, P3 (moved by (3, -2) from I0), B1 and B2 in between.
    StageRun run(c, t, {I(0), P(3, 3, -2, 3), B(1, 1, -1, 1, 2), B(2, 2, 0, 2, 1)});
    ASSERT_EQ(4u, run.collector.blocks.size());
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
                const MotionVector& v = f->at(column, row);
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
        EXPECT_EQ(p->frameNumber, info->frameNumber);
        EXPECT_EQ(p->flags, info->flags);
        EXPECT_EQ(p->forwardDistance, info->forwardDistance);
        EXPECT_EQ(p->backwardDistance, info->backwardDistance);
        const int mbx = 96 / 16, mby = 64 / 16;
        for (int m = 0; m < mbx * mby; ++m) {
            const uint8_t* luma = p->luma() + (m / mbx) * 16 * p->lumaStride() + (m % mbx) * 16;
            EXPECT_EQ(quantizeIntraActivity(varFrame16x16(luma, p->lumaStride())),
                      b->infoRow(INFO_INTRA_ACTIVITY)[m]);
            const int rows = i == 0 ? 0 : i == 1 ? 1 : 3;  // forward; forward, backward, bidirectional
            for (int r = 0; r < rows; ++r) {
                const MotionVectorField* f = b->vectors(static_cast<VectorFieldIndex>(r));
                EXPECT_EQ(quantizeInterActivity(uint32_t(f->entries()[m].error)), b->infoRow(1 + r)[m]);
            }
        }
    }
}

TEST(CMotionRealtime, EveryMethodGivesZeroVectorsOnAStaticScene) {
    const Texture t(96, 64, 13, 1);
    for (uint32_t method = 0; method <= 3; ++method) {
        Config c;
        c.method = method;
        c.parameter = method == 2 ? 4 : 6;
        StageRun run(c, t, {I(0), P(3, 0, 0, 3), B(1, 0, 0, 1, 2)});
        ASSERT_EQ(3u, run.collector.blocks.size());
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
            for (int r = 0; r < 16; ++r)
                for (int col = (int[]){1, 2, 0, 3}[r % 4]; col < 16; col += 4) {
                    const int o = (16 * row + r) * stride + 16 * column + col;
                    sum += std::abs(cur->luma()[o] - (fwd->luma()[o] + bwd->luma()[o] + 1) / 2);
                }
            for (const MotionVectorField* f : {fc, fd}) {
                EXPECT_EQ(0, f->at(column, row).x);
                EXPECT_EQ(0, f->at(column, row).y);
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
        EXPECT_EQ(0, v.x);
        EXPECT_EQ(0, v.y);
        const dfd::DfdKernels& k = dfd::dfdKernels();
        // The star search compares the whole block; the others the sub32 or sub64 samples.
        if (method == 2) {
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
    withDummies.insert(withDummies.begin() + 3, dummyPrev);
    withDummies.insert(withDummies.begin() + 2, dummyNext);
    StageRun a(c, t, plain), b(c, t, withDummies);
    ASSERT_EQ(4u, a.collector.blocks.size());
    ASSERT_EQ(6u, b.collector.blocks.size());
    // The dummies come out as they went in.
    for (size_t i : {2u, 4u}) {
        ASSERT_EQ(DUMMY_PICTURE_SIZE, b.collector.lengths[i]);
        EXPECT_EQ(0, std::memcmp(b.inputs[i].data(), b.block(i), DUMMY_PICTURE_SIZE));
    }
    // The real pictures get the same vectors and classes as without the dummies.
    const size_t same[][2] = {{1, 1}, {2, 3}, {3, 5}};
    for (const auto& s : same) {
        const int fields = a.block(s[0])->picture()->flags & PICTURE_B ? 4 : 1;
        for (int f = 0; f < fields; ++f) {
            const MotionVectorField* fa = a.field(s[0], static_cast<VectorFieldIndex>(f));
            const MotionVectorField* fb = b.field(s[1], static_cast<VectorFieldIndex>(f));
            EXPECT_EQ(0, std::memcmp(fa->entries(), fb->entries(), fa->macroblocks * sizeof(MotionVector)))
                << s[1];
        }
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
        ASSERT_EQ(5, f->width);
        ASSERT_EQ(3, f->height);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 5; ++column) {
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

TEST(CMotionRealtime, ConfigurationRefusesWhatItCannotSearch) {
    platform::MessageRecorder recorder;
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
        for (bool reduced : {false, true}) {
            std::unique_ptr<CMotionRealtime> stage(
                reduced ? static_cast<CMotionRealtime*>(new CMotionRealtime4x4) : new CMotionRealtime8x8);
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
    VideoFrameBuffer* b = makeBlock(t, 64, 64, 16, I(0));
    stage.PushInputData(b, b->totalSize, 0);
    for (int i = 0; i < 1000 && stage.State() == STATE_RUNNING; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(uint32_t(STATE_ERROR), stage.State());
    EXPECT_EQ(ERROR_PROCESSING, stage.Error());
    EXPECT_TRUE(
        recorder.contains("The picture block of frame 0 does not match the configured picture size 96x64."));
    stage.StopAndWait();
    collector.Stop();
    collector.StopAndWait();
    EXPECT_TRUE(collector.blocks.empty());
}

}  // namespace
