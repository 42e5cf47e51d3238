#pragma once
// Runs pictures through a motion stage into a collecting stage, for the stage's tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "CMotionRealtime/CMotionRealtime.h"
#include "dataFormat/DummyPicture.h"
#include "dataFormat/PictureFlags.h"
#include "dataFormat/VideoFrameBuffer.h"
#include "support/SinkModule.h"
#include "support/Waits.h"

using namespace quenmark;

namespace motiontest {

// Keeps every block it receives, in order.
class Collector : public SinkModule {
  public:
    Collector() : SinkModule("Collector", 2) {}
    ~Collector() override {
        StopAndWait();
        for (void* b : blocks)
            std::free(b);
    }
    std::vector<void*> blocks;
    std::vector<uint32_t> lengths;

    // Bounded wait for the end of the stream.
    bool waitEnded(std::chrono::milliseconds bound) {
        return end_.waitFor([&] { return ended_; }, bound);
    }

  protected:
    bool Take(void* data, uint32_t length) override {
        blocks.push_back(data);
        lengths.push_back(length);
        return true;
    }
    void End() override {
        end_.change([&] { ended_ = true; });
    }

  private:
    testsupport::Waitable end_;
    bool ended_ = false;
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
        // The collector ends at the end of the stream; joining it makes its blocks ours to read.
        EXPECT_TRUE(collector.waitEnded(std::chrono::minutes(2)));
        EXPECT_EQ(uint32_t(STATE_FINISHED), collector.State());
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

}  // namespace motiontest
