/*
 * Sends raw frames through the input stage and compares the planar pictures that come out with
 * references computed pixel by pixel. InputRun joins a CInputVideo to a CollectorStage, starts the
 * collector first, and records messages; a test then pushes frames, calls end() and reads the
 * collected blocks. The blocks belong to the collector, so planesOf copies the planes out for use
 * beyond the run. Further tests cover refused lengths and configurations, and a stop while another
 * thread is pushing.
 */
#include "CInputVideo/CInputVideo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "CInputVideo/convertFrame.h"
#include "dataFormat/PictureFlags.h"
#include "encoder/CInputVideo/CollectorStage.h"
#include "messagebox/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "support/Waits.h"

using namespace quenmark;

namespace {

using Bytes = std::vector<uint8_t>;

struct Planes {
    Bytes y, u, v;
};

// Copies the planes, so the result stays valid after the collector has freed the block.
Planes planesOf(const YuvPicture* p) {
    return {Bytes(p->luma(), p->luma() + p->lumaSize), Bytes(p->u(), p->u() + p->chromaSize),
            Bytes(p->v(), p->v() + p->chromaSize)};
}

// Rounds halves up: 1 and 2 give 2. The sum is formed as int, so 255 + 255 + 1 does not overflow.
uint8_t avg(uint8_t a, uint8_t b) {
    return static_cast<uint8_t>((a + b + 1) / 2);
}

// The three packed forms, written out pixel by pixel as the conversion is defined.
Planes packedReference(const Bytes& src, uint32_t w, uint32_t h, uint32_t doubleLine, bool uyvy) {
    // YUY2 has luma on the even bytes and chroma on the odd ones; UYVY is the reverse. One offset
    // therefore fixes the other.
    const uint32_t yAt = uyvy ? 1 : 0, cAt = 1 - yAt;
    auto Y = [&](uint32_t line, uint32_t x) { return src[line * 2 * w + 2 * x + yAt]; };
    auto C = [&](uint32_t line, uint32_t x, uint32_t plane) {
        // Two pixels share four bytes, with U first and V two bytes later. For YUY2, x = 3 and
        // plane 1 give offset 12 + 2 + 1 = 15 within the line.
        return src[line * 2 * w + 4 * x + 2 * plane + cAt];
    };
    Planes out{Bytes(w * h), Bytes(w * h / 4), Bytes(w * h / 4)};
    const uint32_t cw = w / 2;
    for (uint32_t k = 0; k < h / 2; ++k) {
        // The last pair has no source line below it to average with, so each interpolating form
        // needs its own rule there.
        const bool last = k == h / 2 - 1;
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t even, odd;
            // The source holds only h / 2 lines. Each becomes an even output line, and the odd
            // line between is the average with the next one; the last source line is simply
            // repeated.
            if (doubleLine) {
                even = Y(k, x);
                odd = last ? Y(k, x) : avg(Y(k, x), Y(k + 1, x));
            } else if (h >= 480) {
                even = Y(2 * k, x);
                odd = last ? avg(Y(h - 2, x), Y(h - 1, x)) : avg(Y(2 * k, x), Y(2 * k + 2, x));
            } else {
                // Below 480 lines the luma is copied line by line, without interpolation.
                even = Y(2 * k, x);
                odd = Y(2 * k + 1, x);
            }
            out.y[2 * k * w + x] = even;
            out.y[(2 * k + 1) * w + x] = odd;
        }
        for (uint32_t x = 0; x < cw; ++x) {
            for (uint32_t plane = 0; plane < 2; ++plane) {
                uint8_t c;
                // Chroma is halved vertically, one line for each pair of luma lines. Its value is
                // the average that the odd luma line would get in the two interpolating forms;
                // below 480 lines it is the average of the pair's own two lines.
                if (doubleLine)
                    c = last ? C(k, x, plane) : avg(C(k, x, plane), C(k + 1, x, plane));
                else if (h >= 480)
                    c = last ? avg(C(h - 2, x, plane), C(h - 1, x, plane))
                             : avg(C(2 * k, x, plane), C(2 * k + 2, x, plane));
                else
                    c = avg(C(2 * k, x, plane), C(2 * k + 1, x, plane));
                (plane ? out.v : out.u)[k * cw + x] = c;
            }
        }
    }
    return out;
}

Planes rgbReference(const Bytes& src, uint32_t w, uint32_t h, uint32_t bpp) {
    // Derived from the length, so bytes that pad each row are stepped over without being passed in
    // separately.
    const uint32_t stride = static_cast<uint32_t>(src.size() / h);
    Planes out{Bytes(w * h), Bytes(w * h / 4), Bytes(w * h / 4)};
    for (uint32_t r = 0; r < h; ++r) {
        const uint8_t* row = src.data() + (h - 1 - r) * stride;  // bottom-up
        for (uint32_t x = 0; x < w; ++x) {
            const int B = row[bpp * x], G = row[bpp * x + 1], R = row[bpp * x + 2];
            // The products fit in an int: for white, 220 * 32769 * 255 is 1838340900, below 2^31.
            // Shifted right by 23 this gives 219, and adding 16 gives 235.
            out.y[r * w + x] = static_cast<uint8_t>(16 + ((220 * (9798 * R + 19235 * G + 3736 * B)) >> 23));
            // Chroma is sampled and not averaged: only the pixel at the odd row and odd column of
            // each 2x2 group counts.
            if ((r & 1) && (x & 1)) {
                // The weighted sum can be negative, and the shift then rounds down, not towards
                // zero. Kernels that round differently would be off by one here.
                out.u[(r / 2) * (w / 2) + x / 2] =
                    static_cast<uint8_t>(128 + ((225 * (-5505 * R - 10813 * G + 16318 * B)) >> 23));
                out.v[(r / 2) * (w / 2) + x / 2] =
                    static_cast<uint8_t>(128 + ((225 * (16285 * R - 13631 * G - 2645 * B)) >> 23));
            }
        }
    }
    return out;
}

// The same seed gives the same bytes on each run, so a failing comparison can be repeated.
Bytes randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

// The input stage feeding a collector, configured and started.
class InputRun {
  public:
    InputRun(uint32_t w, uint32_t h, uint32_t fourcc, uint32_t mb, uint32_t doubleLine = 0)
        : collector(true) {
        // The collector is linked and running before the input stage starts, so there is a
        // receiver for the first block.
        input.SetNextStage(&collector, 0);
        EXPECT_EQ(collector.StartLoop(), 1u);
        // Set ahead of SetConfiguration, so that the configuration and the whole run see the same
        // value.
        input.doubleLine = doubleLine;
        configured = input.SetConfiguration(w, h, fourcc, mb);
        // started stays 0 when the configuration fails, so a test that asserts started == 1 has
        // checked both steps.
        if (configured) started = input.StartLoop();
    }
    // Pushes a copy of the frame in a heap block of exactly its size, so that a read past it
    // shows under AddressSanitizer.
    uint32_t push(const Bytes& frame, uint32_t number) {
        // An empty frame still needs a non-null pointer, because a null one means the end of the
        // stream. The block is freed when push returns, so the stage must be done reading by then.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[frame.size() ? frame.size() : 1]);
        if (!frame.empty()) std::memcpy(exact.get(), frame.data(), frame.size());
        return input.PushInputData(exact.get(), static_cast<uint32_t>(frame.size()), number);
    }
    // The collector can see the end before the input stage has left its running state, so both are
    // awaited. Only then is State() of the input final.
    void end() {
        input.PushInputData(nullptr, 0, 0);
        EXPECT_TRUE(collector.waitEnded());
        testsupport::pollFor([&] { return !input.IsRunning(); });
    }

    // The order matters for destruction, which runs backwards: input goes first while the
    // collector it delivers to still exists, and boxes goes last so that it outlives both stages.
    platform::MessageRecorder boxes;
    CollectorStage collector;
    CInputVideo input;
    uint32_t configured = 0, started = 0;
};

struct PackedCase {
    uint32_t w, h, doubleLine, fourcc, mb;
};

// Every form, both byte orders, and widths that are multiples of 8 but not of 16.
TEST(CInputVideo, PackedFramesFollowTheThreeForms) {
    // Without doubleLine, the heights 480 and 496 take the form that uses even lines, and 240 and
    // 8 the direct one. The height 480 sits exactly on the switch.
    const PackedCase cases[] = {
        {720, 480, 0, FOURCC_YUY2, 16}, {720, 240, 0, FOURCC_YUY2, 16}, {720, 480, 1, FOURCC_YUY2, 16},
        {360, 240, 0, FOURCC_UYVY, 8},  {360, 480, 0, FOURCC_UYVY, 8},  {360, 480, 1, FOURCC_YUY2, 8},
        {24, 16, 1, FOURCC_UYVY, 8},    {40, 496, 0, FOURCC_YUY2, 8},   {8, 8, 0, FOURCC_UYVY, 8},
    };
    for (const PackedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " doubleLine " << c.doubleLine << " "
                                        << (c.fourcc == FOURCC_UYVY ? "UYVY" : "YUY2"));
        InputRun run(c.w, c.h, c.fourcc, c.mb, c.doubleLine);
        ASSERT_EQ(run.started, 1u);
        // With doubleLine the host sends half the lines: 360x480 needs 2 * 360 * 240 = 172800
        // bytes.
        const uint32_t lines = c.doubleLine ? c.h / 2 : c.h;
        const Bytes frame = randomBytes(2 * c.w * lines, c.w + c.h);
        EXPECT_EQ(run.push(frame, 7), 1u);
        run.end();
        ASSERT_EQ(run.collector.blocks().size(), 1u);
        const YuvPicture* p = run.collector.blocks()[0]->picture();
        const Planes got = planesOf(p),
                     want = packedReference(frame, c.w, c.h, c.doubleLine, c.fourcc == FOURCC_UYVY);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.u, want.u);
        EXPECT_EQ(got.v, want.v);
        if (c.doubleLine) {
            // Independent of the reference: the last two output lines must be equal, since the
            // final source line is repeated.
            EXPECT_TRUE(std::equal(got.y.end() - 2 * c.w, got.y.end() - c.w, got.y.end() - c.w));
        }
        EXPECT_TRUE(run.boxes.texts().empty());
    }
}

TEST(CInputVideo, RgbFramesBottomUpWithFixedPointWeights) {
    struct Case {
        uint32_t bpp, w, pad;  // pad: bytes after each row
    };
    for (const Case c : {Case{3, 352, 0}, Case{3, 360, 0}, Case{4, 352, 0}, Case{4, 360, 0}, Case{3, 360, 8},
                         Case{4, 352, 12}}) {
        {
            const uint32_t bpp = c.bpp, w = c.w;
            SCOPED_TRACE(testing::Message() << "bpp " << bpp << " width " << w << " pad " << c.pad);
            const uint32_t h = 240;
            // 360 is not a multiple of 16 (the remainder is 8) and needs macroblock size 8; 352 is
            // 22 * 16.
            InputRun run(w, h, FOURCC_RGB, w % 16 ? 8 : 16);
            ASSERT_EQ(run.started, 1u);
            // The padding is random too, so padding bytes taken for pixels would show in the
            // planes. For 3 bytes, width 360 and pad 8 the length is 1088 * 240 = 261120, from
            // which checkFrameLength must find the stride 1088.
            const Bytes frame = randomBytes((bpp * w + c.pad) * h, bpp + w);
            EXPECT_EQ(checkFrameLength(FOURCC_RGB, w, h, 0, static_cast<uint32_t>(frame.size())).stride,
                      bpp * w + c.pad);
            run.push(frame, 1);
            run.end();
            ASSERT_EQ(run.collector.blocks().size(), 1u);
            const Planes got = planesOf(run.collector.blocks()[0]->picture());
            const Planes want = rgbReference(frame, w, h, bpp);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.u, want.u);
            EXPECT_EQ(got.v, want.v);
        }
    }
}

TEST(CInputVideo, RgbWhiteIsStudioWhite) {
    InputRun run(352, 240, FOURCC_RGB, 16);
    ASSERT_EQ(run.started, 1u);
    EXPECT_EQ(checkFrameLength(FOURCC_RGB, 352, 240, 0, 352 * 240 * 3).stride, 1056u);
    run.push(Bytes(352 * 240 * 3, 255), 0);
    run.end();
    const Planes got = planesOf(run.collector.blocks()[0]->picture());
    EXPECT_EQ(got.y, Bytes(352 * 240, 235));
    // White has to stay neutral. The U weights sum to 0 and the V weights to 9, and 225 * 9 * 255
    // = 516375 is below 2^23, so the shift leaves nothing to add to 128.
    EXPECT_EQ(got.u, Bytes(176 * 120, 128));
    EXPECT_EQ(got.v, Bytes(176 * 120, 128));
}

TEST(CInputVideo, PlanarFormatsGiveTheSamePicture) {
    const uint32_t w = 360, h = 240;
    const Bytes i420 = randomBytes(w * h * 3 / 2, 9);
    Bytes yv12(i420.begin(), i420.begin() + w * h);  // Y, then V, then U
    // I420 keeps U before V. Here Y takes 86400 bytes, U starts at 86400 and V at 108000; swapping
    // the two quarter-size planes gives the YV12 frame.
    yv12.insert(yv12.end(), i420.begin() + w * h * 5 / 4, i420.end());
    yv12.insert(yv12.end(), i420.begin() + w * h, i420.begin() + w * h * 5 / 4);
    Planes pictures[3];
    const uint32_t fourccs[3] = {FOURCC_I420, FOURCC_IYUV, FOURCC_YV12};
    for (int i = 0; i < 3; ++i) {
        InputRun run(w, h, fourccs[i], 8);
        ASSERT_EQ(run.started, 1u);
        run.push(fourccs[i] == FOURCC_YV12 ? yv12 : i420, 3);
        run.end();
        const YuvPicture* p = run.collector.blocks()[0]->picture();
        EXPECT_LE(p->totalSize, yuvGetSize(w, h, w / 2, h / 2, 8));
        // A copy, because the run and its blocks are gone at the end of each pass.
        pictures[i] = planesOf(p);
    }
    EXPECT_EQ(pictures[0].y, Bytes(i420.begin(), i420.begin() + w * h));
    EXPECT_EQ(pictures[0].u, Bytes(i420.begin() + w * h, i420.begin() + w * h * 5 / 4));
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(pictures[i].y, pictures[0].y);
        EXPECT_EQ(pictures[i].u, pictures[0].u);
        EXPECT_EQ(pictures[i].v, pictures[0].v);
    }
}

TEST(CInputVideo, FirstFrameStartsTheRunAndEveryBlockIsLaidOut) {
    InputRun run(64, 32, FOURCC_I420, 16);
    ASSERT_EQ(run.started, 1u);
    // The numbers start at 10, so the test shows that the start of the run depends on arrival and
    // not on frame number 0. Each frame is filled with its own number.
    for (uint32_t n = 10; n < 13; ++n)
        run.push(Bytes(64 * 32 * 3 / 2, static_cast<uint8_t>(n)), n);
    run.end();
    const auto blocks = run.collector.blocks();
    ASSERT_EQ(blocks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const VideoFrameBuffer* b = blocks[i];
        EXPECT_EQ(b->totalSize, videoFrameGetSize(64, 32, 16));
        EXPECT_EQ(b->picture()->frameNumber, 10 + i);
        // Only the first block of a run carries these flags; later ones start with none.
        EXPECT_EQ(b->picture()->flags, i == 0 ? 0x900u : 0u);
        // 64x32 with macroblocks of 16 is 4 * 2 = 8.
        EXPECT_EQ(b->vectors(VECTORS_FORWARD)->macroblocks, 8u);
        EXPECT_EQ(b->info()->lumaWidth, 8u);
    }
    EXPECT_EQ(run.input.State(), STATE_FINISHED);
}

// A frame whose length does not fit is refused before anything is read or written; the run
// goes on, and the first frame that fits still starts it.
TEST(CInputVideo, FramesOfWrongLengthAreRefused) {
    struct Case {
        uint32_t fourcc, w, h, doubleLine, badLength, goodLength;
        const char* text;
    };
    // A null text means that only the common start of the message is checked. The lengths are too
    // long, too short, empty, or not divisible by the lines: 64 * 32 * 3 + 1 = 6145 leaves 1 over
    // 32 rows. Five bytes per pixel is refused although it divides evenly, so a row may not be
    // padded without limit. The doubled UYVY case expects 16 lines, 2 * 64 * 16 = 2048 bytes.
    const Case cases[] = {
        {FOURCC_I420, 64, 32, 0, 64 * 32 * 3 / 2 + 4096, 64 * 32 * 3 / 2,
         "Frame 5 is dropped: it has 7168 bytes, but a 64x32 I420 frame has 3072."},
        {FOURCC_YV12, 64, 32, 0, 64 * 32, 64 * 32 * 3 / 2, nullptr},
        {FOURCC_YUY2, 64, 32, 0, 64 * 32, 64 * 32 * 2, nullptr},
        {FOURCC_UYVY, 64, 32, 1, 64 * 32 * 2, 64 * 32,
         "Frame 5 is dropped: it has 4096 bytes, but a 64x16 UYVY frame has 2048."},
        {FOURCC_RGB, 64, 32, 0, 64 * 32 * 2, 64 * 32 * 3,
         "Frame 5 is dropped: its 4096 bytes are not 32 lines of 3 or 4 bytes per pixel for a width of 64."},
        {FOURCC_RGB, 64, 32, 0, 64 * 32 * 5, 64 * 32 * 4, nullptr},
        {FOURCC_RGB, 64, 32, 0, 64 * 32 * 3 + 1, 64 * 32 * 3, nullptr},
        {FOURCC_RGB, 64, 32, 0, 0, 64 * 32 * 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fourcc " << c.fourcc << " bad length " << c.badLength);
        InputRun run(c.w, c.h, c.fourcc, 16, c.doubleLine);
        ASSERT_EQ(run.started, 1u);
        // The result 1 says that the stage is still taking input, not that the frame was used. A
        // host that stops on 0 therefore carries on after a refused frame.
        EXPECT_EQ(run.push(Bytes(c.badLength, 1), 5), 1u);
        EXPECT_EQ(run.push(Bytes(c.badLength, 1), 6), 1u);
        EXPECT_EQ(run.push(Bytes(c.goodLength, 2), 7), 1u);
        run.end();
        const auto records = run.collector.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].frameNumber, 7u);
        EXPECT_EQ(records[0].flags, 0x900u);
        // Both bad frames are counted, though only the first one causes a message.
        EXPECT_EQ(run.input.RefusedFrames(), 2u);
        const auto texts = run.boxes.texts();
        ASSERT_EQ(texts.size(), 1u);  // once per run
        EXPECT_NE(texts[0].find("Frame 5 is dropped"), std::string::npos) << texts[0];
        if (c.text) {
            EXPECT_EQ(texts[0], c.text);
        }
        EXPECT_EQ(run.input.State(), STATE_FINISHED);
    }
}

TEST(CInputVideo, UnsupportedFourccEndsTheRunWithError) {
    InputRun run(64, 32, makeFourcc('N', 'V', '1', '2'), 16);
    // The configuration and the start accept an unknown code; the error comes with the first
    // frame.
    ASSERT_EQ(run.started, 1u);
    run.push(Bytes(64 * 32 * 3 / 2), 0);
    // The stage ends by itself here, so the test waits for it directly and sends no end of stream.
    testsupport::pollFor([&] { return !run.input.IsRunning(); });
    EXPECT_EQ(run.input.State(), STATE_ERROR);
    EXPECT_EQ(run.input.Error(), ERROR_PROCESSING);
    EXPECT_TRUE(run.boxes.contains("Unsupported four character code \"NV12\"."));
    EXPECT_EQ(run.push(Bytes(64 * 32 * 3 / 2), 1), 0u);  // the stage has ended
}

TEST(CInputVideo, ConfigurationChecks) {
    platform::MessageRecorder boxes;
    CInputVideo input;
    struct Case {
        uint32_t w, h, mb;
        const char* text;
    };
    // Each case isolates one rule. 12 divides both 720 and 480, so it is refused as a block size;
    // 360 is not a multiple of 16; zero is refused although it divides evenly; 4096x4096 fits
    // blocks of 8 and is refused for its size.
    const Case cases[] = {
        {720, 480, 12, "Invalid macroblock dimension 12."},
        {720, 480, 0, "Invalid macroblock dimension 0."},
        {360, 240, 16, "Invalid picture dimension 360x240."},
        {0, 240, 16, "Invalid picture dimension 0x240."},
        {720, 0, 8, "Invalid picture dimension 720x0."},
        {4096, 4096, 8, "Invalid picture dimension 4096x4096."},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison proves exactly one message per refusal.
        boxes.clear();
        EXPECT_EQ(input.SetConfiguration(c.w, c.h, FOURCC_YUY2, c.mb), 0u);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.text});
    }
    // Earlier refusals leave the stage usable, and a configuration can be replaced as long as the
    // stage is not running.
    EXPECT_EQ(input.SetConfiguration(360, 240, FOURCC_YUY2, 8), 1u);
    EXPECT_EQ(input.SetConfiguration(720, 576, FOURCC_YUY2, 16), 1u);

    CollectorStage collector(false);
    input.SetNextStage(&collector, 0);
    ASSERT_EQ(collector.StartLoop(), 1u);
    ASSERT_EQ(input.StartLoop(), 1u);
    boxes.clear();
    EXPECT_EQ(input.SetConfiguration(720, 480, FOURCC_YUY2, 16), 0u);
    EXPECT_TRUE(boxes.contains("The configuration can not be changed while the module is running."));
    // No frame was pushed in this run, yet the end of the stream must still reach the next stage.
    input.PushInputData(nullptr, 0, 0);
    EXPECT_TRUE(collector.waitEnded());
}

TEST(CInputVideo, PushOutsideARunIsIgnored) {
    CInputVideo input;
    uint8_t frame[96] = {};
    // 0 is returned for a frame and for an end of stream alike when the stage was never started.
    EXPECT_EQ(input.PushInputData(frame, sizeof frame, 0), 0u);
    EXPECT_EQ(input.PushInputData(nullptr, 0, 0), 0u);
}

// A stop that wakes a host in its push never lets it return while the stage still reads its
// frame, and never leaves it waiting.
TEST(CInputVideo, StopReleasesAWaitingHost) {
    platform::MessageRecorder boxes;
    // The delay runs from 0 to 4 ms over the rounds, so the stop meets the host at different
    // points of its work.
    for (int round = 0; round < 20; ++round) {
        CollectorStage collector(false);
        CInputVideo input;
        input.SetNextStage(&collector, 0);
        ASSERT_EQ(collector.StartLoop(), 1u);
        ASSERT_EQ(input.SetConfiguration(720, 480, FOURCC_YUY2, 16), 1u);
        ASSERT_EQ(input.StartLoop(), 1u);
        std::thread host([&] {
            for (uint32_t n = 0; n < 1000; ++n) {
                // A new block for each push, freed as soon as the push returns. If the stage were
                // still reading it, AddressSanitizer would report the access.
                auto frame = std::make_unique<uint8_t[]>(720 * 480 * 2);
                std::memset(frame.get(), static_cast<int>(n), 720 * 480 * 2);
                if (!input.PushInputData(frame.get(), 720 * 480 * 2, n)) break;
            }
        });
        platform::sleepMs(round % 5);
        input.Stop();
        collector.Stop();
        // Joined before StopAndWait, so the plain Stop has to be enough to release the host; a
        // push left waiting would hang the test here.
        host.join();
        input.StopAndWait();
        EXPECT_NE(input.State(), STATE_RUNNING);
    }
}

}  // namespace
