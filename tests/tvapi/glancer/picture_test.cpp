// The picture callback on samples made by hand: the three forms, the caller's size, the request
// answered once, and samples that cannot answer it (no request, a short sample).

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "CPictureGrabberCB.h"
#include "waits/Event.h"
#include "waits/Wait.h"

namespace {

using namespace glancer;

// Samples made by hand go straight into CPictureGrabberCB, with no card or graph behind it. The
// callback and the test share a PictureRequest: the test fills in buffer, size, form, lock and
// event, and the callback copies the picture, signals the event and clears the buffer pointer so
// that the next frame finds nothing to do. Output buffers start filled with kGuard, which makes
// bytes the callback left alone recognisable.
constexpr int32_t W = 320, H = 240;
constexpr uint8_t kGuard = 0xA5;

// Every byte tells its row, pixel and colour byte apart.
std::vector<uint8_t> Frame(int32_t w = W, int32_t h = H) {
    std::vector<uint8_t> f(size_t(w) * h * 3);
    // 960 is the length of a 320-pixel row, so the second term shifts the pattern by one more on
    // each such row. Bytes 0 and 1 become 0 and 7, and byte 960, the first of row 1, becomes (6720
    // + 1) % 251 = 195.
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<uint8_t>((i * 7 + i / 960) % 251);
    return f;
}

// Owns everything the request block points at, so it must outlive the callback's use of the block.
// The mutex member also keeps it from being copied, which would leave the block pointing into the
// old object.
struct Request {
    std::mutex lock;
    platform::UniqueHandle event{platform::CreateEvent(true, false)};
    PictureRequest request;
    std::vector<uint8_t> out;

    // A capacity above size makes the real buffer larger than the callback is told: with 1000 and
    // 2000, a write past the limit lands in guard bytes the test can inspect. Zero means no extra
    // room.
    Request(int32_t form, size_t size, size_t capacity = 0) : out(capacity ? capacity : size, kGuard) {
        request.event = event.get();
        request.lock = &lock;
        request.buffer = out.data();
        request.size = static_cast<uint32_t>(size);
        request.form = form;
    }
    // A zero timeout just polls, which is enough because the callback signals on the calling
    // thread before it returns.
    bool answered() { return platform::WaitForSingleObject(event.get(), 0) == platform::WAIT_OBJECT_0; }
};

// The sample points into the caller's vector, which must stay alive during the call. The length is
// passed separately so that a sample can claim fewer bytes than the frame has.
media::Sample SampleOf(const std::vector<uint8_t>& bytes, size_t length) {
    media::Sample s;
    s.data = bytes.data();
    s.length = static_cast<int32_t>(length);
    return s;
}

// The test's own subsampling: every `step`-th row and pixel, `gap` bytes left after each row.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& f, int step, size_t gap) {
    std::vector<uint8_t> e;
    for (int r = 0; r < H; r += step) {
        for (int x = 0; x < W; x += step)
            for (int k = 0; k < 3; ++k)
                e.push_back(f[(size_t(r) * W + x) * 3 + k]);
        // The callback skips these bytes, so they are expected to keep the guard fill of Request's
        // buffer. The last row has its gap too, and the total size counts it.
        e.insert(e.end(), gap, kGuard);
    }
    return e;
}

TEST(GlancerPicture, EachFormWritesItsPictureAndAnswersTheRequestOnce) {
    const auto frame = Frame();
    const struct {
        int32_t form;
        std::vector<uint8_t> expected;
    } cases[] = {
        {0, frame},
        {7, frame},  // any other form is the whole frame
        {1, Expected(frame, 2, 0)},
        {2, Expected(frame, 4, 6)},
    };
    // Form 1 gives 120 rows of 160 * 3 bytes, 57600 in all; form 2 gives 60 rows of 80 * 3 + 6 =
    // 246 bytes, 14760 in all.
    EXPECT_EQ(cases[2].expected.size(), 57600u);
    EXPECT_EQ(cases[3].expected.size(), 14760u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        Request r(c.form, c.expected.size());
        CPictureGrabberCB cb(&r.request, W, H);
        EXPECT_EQ(cb.SampleCB(0.0, SampleOf(frame, frame.size())), media::S_OK);
        EXPECT_TRUE(r.answered());
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.request.buffer, nullptr) << "the request is cleared";

        // A later frame finds no request and writes nothing.
        std::vector<uint8_t> other(frame.size(), 0x11);
        // The event must be reset first, or the signal of the first frame would still count as an
        // answer to the second.
        platform::ResetEvent(r.event.get());
        cb.BufferCB(0.0, other.data(), static_cast<int32_t>(other.size()));
        EXPECT_FALSE(r.answered());
        EXPECT_EQ(r.out, c.expected);
    }
}

TEST(GlancerPicture, NothingIsWrittenPastTheCallersSize) {
    const auto frame = Frame();
    for (int32_t form : {0, 1, 2}) {
        SCOPED_TRACE(form);
        // 1000 bytes end inside a row in every form, so the limit must hold in mid-row: in form 2,
        // four rows take 984 bytes and 16 remain, five pixels and one byte of the next.
        Request r(form, 1000, 2000);
        CPictureGrabberCB cb(&r.request, W, H);
        cb.SampleCB(0.0, SampleOf(frame, frame.size()));
        EXPECT_TRUE(r.answered());
        const auto whole = form == 0 ? frame : Expected(frame, form == 1 ? 2 : 4, form == 2 ? 6 : 0);
        EXPECT_TRUE(std::equal(r.out.begin(), r.out.begin() + 1000, whole.begin()));
        for (size_t i = 1000; i < r.out.size(); ++i)
            ASSERT_EQ(r.out[i], kGuard) << i;
    }
}

TEST(GlancerPicture, AWholeFrameSampleIsCopiedToItsLength) {
    // A sample longer than the picture format's frame (padding after it) is copied as it is.
    auto frame = Frame();
    frame.resize(frame.size() + 16, 0x3C);
    // The caller offers 100 bytes more than the sample's 230416, so the sample's length ends the
    // copy and byte 230416 keeps its guard.
    Request r(0, frame.size() + 100);
    CPictureGrabberCB cb(&r.request, W, H);
    cb.SampleCB(0.0, SampleOf(frame, frame.size()));
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), r.out.begin()));
    EXPECT_EQ(r.out[frame.size()], kGuard);
}

TEST(GlancerPicture, AShortSampleLeavesTheRequestForTheNextWholeFrame) {
    const auto frame = Frame();
    for (int32_t form : {0, 1, 2}) {
        SCOPED_TRACE(form);
        Request r(form, frame.size());
        CPictureGrabberCB cb(&r.request, W, H);
        // The length is checked against the whole frame in every form. At 230399 bytes form 1
        // could still be built, since its last source row is 238, yet the sample is passed over.
        for (size_t length : {size_t{0}, frame.size() / 2, frame.size() - 1}) {
            cb.SampleCB(0.0, SampleOf(frame, length));
            EXPECT_FALSE(r.answered()) << length;
            EXPECT_EQ(r.out, std::vector<uint8_t>(frame.size(), kGuard)) << length;
        }
        cb.SampleCB(0.0, media::Sample{});  // no bytes at all
        EXPECT_FALSE(r.answered());
        // No new request is made: the one the short samples passed over is still standing and is
        // answered now.
        cb.SampleCB(0.0, SampleOf(frame, frame.size()));
        EXPECT_TRUE(r.answered());
    }
}

TEST(GlancerPicture, WithoutARequestBlockSamplesPass) {
    const auto frame = Frame();
    CPictureGrabberCB cb(nullptr, W, H);
    EXPECT_EQ(cb.SampleCB(0.0, SampleOf(frame, frame.size())), media::S_OK);
    EXPECT_EQ(cb.BufferCB(0.0, frame.data(), static_cast<int32_t>(frame.size())), media::S_OK);
}

TEST(GlancerPicture, TheFormsFollowTheFramesOwnSize) {
    // 64x32: form 2 gives 8 rows of 16 pixels, 54 bytes apart.
    const auto frame = Frame(64, 32);
    Request r(2, 8 * 54);
    // Row stride and picture size must come from these constructor arguments: 64 / 4 = 16 pixels
    // make 48 bytes, plus 6 skipped gives 54.
    CPictureGrabberCB cb(&r.request, 64, 32);
    cb.SampleCB(0.0, SampleOf(frame, frame.size()));
    ASSERT_TRUE(r.answered());
    for (int row = 0; row < 8; ++row)
        for (int x = 0; x < 16; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(r.out[size_t(row) * 54 + x * 3 + k], frame[(size_t(row) * 4 * 64 + x * 4) * 3 + k]);
    for (int row = 0; row < 8; ++row)
        for (int k = 48; k < 54; ++k)
            EXPECT_EQ(r.out[size_t(row) * 54 + k], kGuard) << "the six bytes after each row are left";
}

}  // namespace
