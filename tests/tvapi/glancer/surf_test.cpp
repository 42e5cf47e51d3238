// The surf on the simulated card: the picture format, the codes of the lifecycle, pictures of each
// channel tuned with their band, label and silence, a stalled source, a refusing null renderer and
// a surf closed while it runs.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "FaultPlan.h"
#include "SurfFixture.h"
#include "clock/Clock.h"
#include "platform/MessageRecorder.h"

namespace {

using namespace tvapi;
using namespace glancertest;
using devices::BandWord;
using devices::SimulatedCard;

// These tests run a complete surf: init builds the graph, start lets frames flow, tuning selects
// the station, and GetCurrentPicture waits for a frame. A picture is judged by the band in it,
// which carries input and channel numbers, and by comparing pixels with another picture. Because a
// frame made before a change may still arrive after it, tests that depend on the change may grab
// twice. Failures are brought about by stalling the simulated card or by a fault plan set before
// init.
bool Silent(const devices::SimulatedSound& s) {
    return s.left[0] == 0 && s.left[1] == 0 && s.right[0] == 0 && s.right[1] == 0;
}

// Pixels of the label's corner (right half, top quarter of the picture) that differ between two
// bottom-up frames.
int CornerChanges(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (int y = 0; y < kHeight / 4; ++y) {
        const size_t line = size_t(kHeight - 1 - y) * kWidth * 3;
        for (int x = kWidth / 2; x < kWidth; ++x)
            if (std::memcmp(&a[line + x * 3], &b[line + x * 3], 3) != 0) ++n;
    }
    return n;
}

using GlancerSurf = SurfTest;

TEST_F(GlancerSurf, InitWritesThePictureFormatOfTheConnectedGrabber) {
    BITMAPINFO format;
    // Filled with a non-zero pattern so that the zero fields checked below, such as biCompression
    // and the colour entry, must have been written by the call.
    std::memset(&format, 0xEE, sizeof format);
    ASSERT_EQ(InitTVSurf(h(), &format), TVAPI_OK);
    EXPECT_EQ(format.bmiHeader.biSize, 40u);
    EXPECT_EQ(format.bmiHeader.biWidth, 320);
    EXPECT_EQ(format.bmiHeader.biHeight, 240) << "bottom-up";
    EXPECT_EQ(format.bmiHeader.biPlanes, 1);
    EXPECT_EQ(format.bmiHeader.biBitCount, 24);
    EXPECT_EQ(format.bmiHeader.biCompression, 0u);
    // 320 * 240 pixels of 3 bytes; a row of 960 bytes is already a multiple of four and needs no
    // padding.
    EXPECT_EQ(format.bmiHeader.biSizeImage, 230400u);
    const uint8_t zero[4] = {};
    EXPECT_EQ(std::memcmp(&format.bmiColors[0], zero, 4), 0) << "one zero colour entry";

    EXPECT_EQ(h()->nMode, TVAPI_MODE_SURF);
    ASSERT_NE(h()->pSurf, nullptr);
    EXPECT_EQ(h()->bRunning, 0u);
    int32_t state = -1;
    EXPECT_EQ(GetState_S(h(), &state), TVAPI_OK);
    EXPECT_EQ(state, 0);
    uint32_t label = 0, enabled = 0;
    ASSERT_TRUE(surf().m_preview.pTelopInPlace);
    surf().m_preview.pTelopInPlace->GetTelopChannel(&label);
    surf().m_preview.pTelopInPlace->IsTelopEnabled(&enabled);
    // The label shows 2 before any channel has been set through the handle.
    EXPECT_EQ(label, 2u);
    EXPECT_EQ(enabled, 1u) << "the label is on";
    EXPECT_TRUE(Silent(SimulatedCard::Instance()->Sound())) << "the card's sound goes nowhere";

    BITMAPINFO again{};
    // The refusal leaves the first surf in place, and TearDown closes that one.
    EXPECT_EQ(InitTVSurf(h(), &again), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(h()->nMode, TVAPI_MODE_SURF);
}

TEST_F(GlancerSurf, CodesOfTheLifecycleAndOfAWrongMode) {
    BITMAPINFO format{};
    EXPECT_EQ(InitTVSurf(nullptr, &format), TVAPI_ERR_INVALID_HANDLE);
    {
        // A null format is answered before the lock: another thread holds it meanwhile.
        std::promise<void> held, done;
        std::thread holder([&] {
            std::lock_guard lock(h()->csLock);
            held.set_value();
            // The wait has a limit, so a caller stuck on csLock would be released in the end and
            // not hang the run.
            done.get_future().wait_for(std::chrono::seconds(30));
        });
        // The call under test must not start before the other thread really has the lock.
        held.get_future().wait();
        EXPECT_EQ(InitTVSurf(h(), nullptr), TVAPI_ERR_NULL_POINTER);
        // Released before the join, which would otherwise sit out the holder's 30 seconds.
        done.set_value();
        holder.join();
    }
    // Another mode's card: refused, nothing changed.
    h()->nMode = TVAPI_MODE_CAPTURE;
    h()->pCapture = reinterpret_cast<CTVCapture*>(h());
    EXPECT_EQ(InitTVSurf(h(), &format), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(h()->pSurf, nullptr);
    h()->nMode = TVAPI_MODE_IDLE;
    h()->pCapture = nullptr;

    uint8_t byte = 0;
    // The same calls run on a null handle and on an idle one; the handle is checked before the
    // mode, so the two give different codes.
    for (auto* handle : {static_cast<tag_TVAPI_HANDLE*>(nullptr), h()}) {
        const uint32_t rc = handle ? TVAPI_ERR_INVALID_STATE : TVAPI_ERR_INVALID_HANDLE;
        EXPECT_EQ(CloseTVSurf(handle), rc);
        EXPECT_EQ(StartTVSurf(handle), rc);
        EXPECT_EQ(StopTVSurf(handle), rc);
        EXPECT_EQ(GetCurrentPicture(handle, &byte, 1, 0), rc);
        int32_t state = 0;
        EXPECT_EQ(GetState_S(handle, &state), rc);
        EXPECT_EQ(SetChannel_S(handle, 4, 4), rc);
        // The null output does not change the answer, as handle and mode are judged first.
        EXPECT_EQ(GetVoiceMode_S(handle, nullptr), rc);
    }

    ASSERT_EQ(InitTVSurf(h(), &format), TVAPI_OK);
    EXPECT_EQ(GetCurrentPicture(h(), &byte, 1, 0), TVAPI_ERR_NOT_RUNNING);
    EXPECT_EQ(StopTVSurf(h()), TVAPI_ERR_NOT_RUNNING);
    ASSERT_EQ(StartTVSurf(h()), TVAPI_OK);
    EXPECT_EQ(h()->bRunning, 1u);
    EXPECT_EQ(StartTVSurf(h()), TVAPI_ERR_ALREADY_RUNNING);
    // Tried while the surf runs, so that TVAPI_ERR_NOT_RUNNING cannot hide the code for the null
    // buffer.
    EXPECT_EQ(GetCurrentPicture(h(), nullptr, 1, 0), TVAPI_ERR_NULL_POINTER);
    int32_t state = -1;
    EXPECT_EQ(GetState_S(h(), &state), TVAPI_OK);
    // The graph state is 2 when running; it was 0 after init alone.
    EXPECT_EQ(state, 2);
    ASSERT_EQ(StopTVSurf(h()), TVAPI_OK);
    EXPECT_EQ(h()->bRunning, 0u);
    EXPECT_EQ(StopTVSurf(h()), TVAPI_ERR_NOT_RUNNING);
    EXPECT_EQ(GetCurrentPicture(h(), &byte, 1, 0), TVAPI_ERR_NOT_RUNNING);
    ASSERT_EQ(StartTVSurf(h()), TVAPI_OK) << "a stopped surf starts again";
    EXPECT_EQ(picture().size(), kFrameBytes);
}

TEST_F(GlancerSurf, EachChannelTunedGivesItsPictureWithTheLabelAndNoSound) {
    ASSERT_NO_FATAL_FAILURE(startSurf());
    auto card = SimulatedCard::Instance();
    // The facade holds csLock around an accessor.
    auto tune = [&](int32_t channel) {
        std::lock_guard lock(h()->csLock);
        return SetChannel_S(h(), channel, channel);
    };

    // The label's corner without the label, as a reference.
    ASSERT_EQ(tune(1), TVAPI_OK);
    ASSERT_EQ(SetChannelVisible_S(h(), 0), TVAPI_OK);
    // This picture is thrown away: it may have been made while the label was still drawn. The next
    // one serves as the reference.
    picture();
    const auto bare = picture();
    ASSERT_EQ(bare.size(), kFrameBytes);
    ASSERT_EQ(SetChannelVisible_S(h(), 1), TVAPI_OK);

    int32_t previous = 1;
    // No channel equals the one before it, counting the 1 tuned above, so a band showing the
    // previous channel can only mean an old frame.
    for (int32_t channel : {3, 4, 6, 8, 10, 12, 62, 1}) {
        SCOPED_TRACE(channel);
        ASSERT_EQ(tune(channel), TVAPI_OK);
        const auto start = std::chrono::steady_clock::now();
        auto pic = picture();
        ASSERT_EQ(pic.size(), kFrameBytes);
        BandWord band;
        ASSERT_TRUE(BandOf(pic, &band));
        // A frame made just before the tune may still be on its way: the next one is of the channel.
        if (band.channel == previous) {
            pic = picture();
            ASSERT_TRUE(BandOf(pic, &band));
        }
        // Up to two pictures are taken, each with a wait of at most 5000 ms.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * 5000));
        EXPECT_EQ(band.input, 0);
        EXPECT_EQ(band.channel, channel);
        EXPECT_GT(CornerChanges(pic, bare), 30) << "the label is drawn";
        EXPECT_TRUE(Silent(card->Sound()));
        previous = channel;
    }
}

TEST_F(GlancerSurf, TheQuarterPictureIsTheWholeOneSubsampled) {
    ASSERT_NO_FATAL_FAILURE(startSurf());
    const auto whole = picture(0);
    // 60 rows of 80 * 3 bytes plus the 6 left after each: 60 * 246 = 14760.
    const auto quarter = picture(2, 14760);
    ASSERT_EQ(whole.size(), kFrameBytes);
    ASSERT_EQ(quarter.size(), 14760u);
    // Only the band (its frame number) differs from one frame to the next.
    const auto band = devices::BandGeometryFor(kWidth, kHeight);
    auto inBand = [&](int x, int line) {
        const int y = kHeight - 1 - line;
        return x >= band.left && x < band.left + band.perRow * band.blockWidth && y >= band.top &&
               y < band.top + band.rows * band.blockHeight;
    };
    int compared = 0;
    for (int row = 0; row < 60; ++row) {
        for (int x = 0; x < 80; ++x) {
            // The two pictures are different frames, so points inside the band are left out; x and
            // row are scaled by 4 to find their source pixel.
            if (inBand(x * 4, row * 4)) continue;
            const uint8_t* got = &quarter[size_t(row) * 246 + x * 3];
            const uint8_t* want = &whole[(size_t(row) * 4 * kWidth + x * 4) * 3];
            ASSERT_EQ(std::memcmp(got, want, 3), 0) << "row " << row << " pixel " << x;
            ++compared;
        }
        for (int k = 240; k < 246; ++k)
            ASSERT_EQ(quarter[size_t(row) * 246 + k], kGuard) << "six bytes left after row " << row;
    }
    // Of the 60 * 80 = 4800 points more than 3500 must have been compared, so skipping the band
    // cannot empty the test.
    EXPECT_GT(compared, 3500);

    // The half picture: every second row and pixel, no gaps.
    const auto half = picture(1, 57600);
    ASSERT_EQ(half.size(), 57600u);
    int same = 0, outside = 0;
    for (int row = 0; row < 120; ++row)
        for (int x = 0; x < 160; ++x) {
            if (inBand(x * 2, row * 2)) continue;
            ++outside;
            same += std::memcmp(&half[(size_t(row) * 160 + x) * 3],
                                &whole[(size_t(row) * 2 * kWidth + x * 2) * 3], 3) == 0;
        }
    // Matches are counted over the whole picture and must equal the number of points outside the
    // band, so one wrong pixel fails it.
    EXPECT_EQ(same, outside);
}

TEST_F(GlancerSurf, AStalledSourceTimesOutAndALateFrameLeavesTheBufferAlone) {
    ASSERT_NO_FATAL_FAILURE(startSurf());
    ASSERT_EQ(picture().size(), kFrameBytes);
    auto card = SimulatedCard::Instance();
    card->SetStalled(true);
    // Frames already on their way are let through first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The 64 bytes beyond the size passed to the call show whether anything is written past it.
    std::vector<uint8_t> buffer(kFrameBytes + 64, kGuard);
    const uint32_t before = platform::tickCount();
    EXPECT_EQ(GetCurrentPicture(h(), buffer.data(), kFrameBytes, 0), TVAPI_ERR_PICTURE_TIMEOUT);
    // The unsigned difference stays right even if the tick count wraps between the two readings.
    const uint32_t waited = platform::tickCount() - before;
    // The wait is 5000 ms; 10 ms are allowed for the coarseness of the tick count, and the upper
    // bound is wide for a loaded machine.
    EXPECT_GE(waited, 4990u);
    EXPECT_LT(waited, 60000u);

    card->SetStalled(false);
    EXPECT_EQ(picture().size(), kFrameBytes) << "frames flow again";
    // Compared after a new frame has gone through the callback. A request left standing after the
    // timeout would have let that frame into memory the caller may already have given up.
    EXPECT_EQ(buffer, std::vector<uint8_t>(kFrameBytes + 64, kGuard)) << "the timed-out buffer is untouched";
}

TEST_F(GlancerSurf, ANullRendererThatRefusesItsConnectionIsToldAndGives33) {
    testsupport::FaultPlan faults;
    // Just the first connection of this filter fails, so the second init below can succeed with
    // the plan still in place. It has to be set before init, where the connection is made.
    faults.FailNth(media::FaultPoint::Connect, "Null Renderer", 1, media::E_FAIL);
    platform::MessageRecorder boxes;
    BITMAPINFO format{};
    EXPECT_EQ(InitTVSurf(h(), &format), TVAPI_ERR_CONNECT_FILTER);
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ("[" + shown[0].caption + "] " + shown[0].text, "[Error] Failed in Connecting NullRenderer");
    EXPECT_TRUE(shown[0].style & platform::MB_ICONERROR);
    EXPECT_EQ(h()->nMode, TVAPI_MODE_IDLE);
    EXPECT_EQ(h()->pSurf, nullptr);
    // CARD_Free gives zero when no load is left to release, so the failed init must already have
    // undone its own.
    EXPECT_EQ(CARD_Free(), 0) << "the vendor library was let go";

    // The next attempt builds.
    EXPECT_EQ(InitTVSurf(h(), &format), TVAPI_OK);
    // Still one box: the successful attempt showed none.
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

TEST_F(GlancerSurf, CloseStopsARunningSurfAndClearsTheRunningFlag) {
    ASSERT_NO_FATAL_FAILURE(startSurf());
    ASSERT_EQ(picture().size(), kFrameBytes);
    // Closed without StopTVSurf, so close itself has to stop the graph and clear bRunning.
    ASSERT_EQ(CloseTVSurf(h()), TVAPI_OK);
    EXPECT_EQ(h()->bRunning, 0u) << "the next mode's start is not refused as running";
    EXPECT_EQ(h()->nMode, TVAPI_MODE_IDLE);
    EXPECT_EQ(h()->pSurf, nullptr);
    // A second close is refused like any other call on an idle handle.
    EXPECT_EQ(CloseTVSurf(h()), TVAPI_ERR_INVALID_STATE);

    // The card is free for the next graph, which runs.
    ASSERT_NO_FATAL_FAILURE(startSurf());
    // A readable band shows that the second surf on the same handle delivers a station's picture,
    // not just that it was built.
    BandWord band;
    EXPECT_TRUE(BandOf(picture(), &band));
}

}  // namespace
