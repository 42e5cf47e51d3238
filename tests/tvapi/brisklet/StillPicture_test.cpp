// Still pictures from the running preview graphs of the simulated card: each layout's still written
// as a BMP file and read back by ffmpeg (upright, the band of the current channel), every pixel
// against the card's frame of that number converted by the reference and, inside the flat colour
// bars, against ffmpeg's own BT.601 conversion; the refusals, the small buffer, and a timed-out
// request that no later frame writes into.

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "BitmapInfo.h"
#include "CaptureRig.h"
#include "Files.h"
#include "Run.h"
#include "Scene.h"
#include "StillReference.h"
#include "TempDir.h"
#include "clock/Clock.h"
#include "platform/FakeClock.h"

namespace brisklettest {
namespace {

using namespace std::chrono_literals;
using devices::PictureFormat;
using devices::PixelLayout;

constexpr uint8_t kGuard = 0x5A;

Size StillSizeOf(_CAPTURE_MODE layout) {
    return layout == CAPTURE_MODE_320X240 ? Size{320, 240} : PreviewSize(layout);
}
size_t StillBytes(_CAPTURE_MODE layout) {
    const Size s = StillSizeOf(layout);
    return static_cast<size_t>(s.width) * s.height * 3;
}

// The file as the main program writes it: file header, info header with a positive height, rows.
std::vector<uint8_t> BmpFile(const std::vector<uint8_t>& rows, Size size) {
    std::vector<uint8_t> file(54 + rows.size());
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = size.width;
    info.biHeight = size.height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = static_cast<uint32_t>(rows.size());
    std::memcpy(&file[14], &info, sizeof info);
    std::memcpy(&file[54], rows.data(), rows.size());
    return file;
}

// The card's frame `frame` of the antenna's channel 4, as its capture source makes it.
std::vector<uint8_t> CardFrame(const PictureFormat& format, uint32_t frame) {
    auto picture = devices::PrepareScene(devices::Scene::ColourBars, format, devices::PictureControls{});
    devices::BandWord word;
    word.input = 0;
    word.channel = 4;
    word.frame = frame;
    devices::StampBand(picture.data(), format, devices::EncodeBand(word));
    return picture;
}

class Stills : public CaptureTest {
  protected:
    void start(_CAPTURE_MODE layout) {
        ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), layout, 0), TVAPI_OK);
        ASSERT_EQ(StartPreview(&handle), TVAPI_OK);
    }
    testsupport::TempDir dir;
};

TEST_F(Stills, EachLayoutsStillIsTheCardsFrameUprightAndConvertedExactly) {
    ASSERT_TRUE(dir.ok());
    for (_CAPTURE_MODE layout : {CAPTURE_MODE_640X480, CAPTURE_MODE_320X240, CAPTURE_MODE_720X480}) {
        SCOPED_TRACE(testing::Message() << "layout " << layout);
        const Size size = StillSizeOf(layout);
        ASSERT_NO_FATAL_FAILURE(start(layout));
        std::vector<uint8_t> still(StillBytes(layout));
        ASSERT_EQ(GetStillPicture(&handle, still.data(), static_cast<uint32_t>(still.size())), TVAPI_OK);

        // Written and read back by a decoder nobody here wrote, rows as a viewer shows them.
        const std::string bmp = dir.file("still" + std::to_string(layout) + ".bmp");
        ASSERT_TRUE(testsupport::writeFile(bmp, BmpFile(still, size)));
        EXPECT_EQ(testsupport::readBytes(bmp).size(), 54 + still.size());
        const std::string shown = dir.file("shown.bgr");
        ASSERT_TRUE(
            testsupport::run("ffmpeg -v error -y -i '" + bmp + "' -f rawvideo -pix_fmt bgr24 '" + shown + "'")
                .ok());
        const auto topDown = testsupport::readBytes(shown);
        ASSERT_EQ(topDown.size(), still.size());
        devices::BandWord band;
        ASSERT_TRUE(devices::ReadBand(topDown.data(), topDown.size(),
                                      PictureFormat::Make(PixelLayout::BGR24, size.width, size.height),
                                      &band))
            << "the picture is not upright";
        EXPECT_EQ(band.input, 0);
        EXPECT_EQ(band.channel, 4);

        if (layout == CAPTURE_MODE_320X240) {
            // Copied as it came: the card's bottom-up RGB24 frame.
            EXPECT_EQ(still, CardFrame(PictureFormat::Make(PixelLayout::BGR24, 320, 240, true), band.frame));
        } else {
            const auto yuy2 =
                CardFrame(PictureFormat::Make(PixelLayout::YUY2, size.width, size.height), band.frame);
            EXPECT_EQ(still, ReferenceStill(yuy2.data(), size.width, size.height));

            // ffmpeg's conversion of the same frame agrees where the colour is flat.
            const std::string raw = dir.file("frame.yuy2"), converted = dir.file("ffmpeg.bgr");
            ASSERT_TRUE(testsupport::writeFile(raw, yuy2));
            ASSERT_TRUE(testsupport::run("ffmpeg -v error -y -f rawvideo -pix_fmt yuyv422 -s " +
                                         std::to_string(size.width) + "x" + std::to_string(size.height) +
                                         " -i '" + raw + "' -f rawvideo -pix_fmt bgr24 '" + converted + "'")
                            .ok());
            const auto theirs = testsupport::readBytes(converted);
            ASSERT_EQ(theirs.size(), still.size());
            size_t flat = 0, apart = 0;
            for (int y = 0; y < size.height; ++y) {
                const uint8_t* row = &yuy2[static_cast<size_t>(y) * size.width * 2];
                for (int pair = 1; pair + 1 < size.width / 2; ++pair) {
                    // Flat: the pair and both neighbours carry the same four bytes.
                    if (std::memcmp(row + pair * 4 - 4, row + pair * 4, 4) != 0 ||
                        std::memcmp(row + pair * 4 + 4, row + pair * 4, 4) != 0 ||
                        row[pair * 4] != row[pair * 4 + 2])
                        continue;
                    for (int x = pair * 2; x < pair * 2 + 2; ++x) {
                        ++flat;
                        const uint8_t* ours = &topDown[(static_cast<size_t>(y) * size.width + x) * 3];
                        const uint8_t* ff = &theirs[(static_cast<size_t>(y) * size.width + x) * 3];
                        for (int k = 0; k < 3; ++k)
                            apart += std::abs(ours[k] - ff[k]) > 3;
                    }
                }
            }
            EXPECT_GT(flat, static_cast<size_t>(size.width) * size.height / 2)
                << "too little flat colour to judge";
            EXPECT_EQ(apart, 0u) << "components more than 3 from ffmpeg's BT.601";
        }

        // A second still is a later frame.
        std::vector<uint8_t> next(still.size());
        ASSERT_EQ(GetStillPicture(&handle, next.data(), static_cast<uint32_t>(next.size())), TVAPI_OK);
        devices::BandWord later;
        ASSERT_TRUE(devices::ReadBand(next.data(), next.size(),
                                      PictureFormat::Make(PixelLayout::BGR24, size.width, size.height, true),
                                      &later));
        EXPECT_GT(later.frame, band.frame);
        ASSERT_EQ(StopPreview(&handle), TVAPI_OK);
        ASSERT_EQ(CloseTVCapture(&handle), TVAPI_OK);
    }
}

TEST_F(Stills, RefusalsComeAtOnceAndLeaveTheBufferAlone) {
    std::vector<uint8_t> buffer(1036800 + 16, kGuard);
    const std::vector<uint8_t> untouched = buffer;
    auto still = [&](uint32_t size) { return GetStillPicture(&handle, buffer.data(), size); };
    EXPECT_EQ(GetStillPicture(nullptr, buffer.data(), 921600), TVAPI_ERR_INVALID_HANDLE);
    EXPECT_EQ(still(921600), TVAPI_ERR_INVALID_STATE) << "idle handle";

    for (_CAPTURE_MODE layout : {CAPTURE_MODE_720X240, CAPTURE_MODE_720X240_SMALL}) {
        SCOPED_TRACE(testing::Message() << "layout " << layout);
        ASSERT_NO_FATAL_FAILURE(start(layout));
        EXPECT_EQ(still(1036800), TVAPI_ERR_GET) << "no stills in this layout";
        ASSERT_EQ(CloseTVCapture(&handle), TVAPI_OK);
    }

    ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_640X480, 0), TVAPI_OK);
    EXPECT_EQ(still(921600), TVAPI_ERR_NOT_RUNNING);
    ASSERT_EQ(StartPreview(&handle), TVAPI_OK);
    capture().m_bRecording = 1;
    EXPECT_EQ(still(921600), TVAPI_ERR_INVALID_STATE) << "recording";
    capture().m_bRecording = 0;
    EXPECT_EQ(GetStillPicture(&handle, nullptr, 921600), TVAPI_ERR_NULL_POINTER);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(still(640), TVAPI_ERR_INVALID_PARAM) << "a buffer smaller than the picture";
    EXPECT_EQ(still(921599), TVAPI_ERR_INVALID_PARAM);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 100ms) << "refused before waiting for a frame";
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(buffer, untouched);
    EXPECT_EQ(still(921600), TVAPI_OK) << "the request was not left behind";
    ASSERT_EQ(CloseTVCapture(&handle), TVAPI_OK);

    // Layout 2's picture is larger: layout 0's size is too small there. Layout 1 takes a part.
    ASSERT_NO_FATAL_FAILURE(start(CAPTURE_MODE_720X480));
    EXPECT_EQ(still(921600), TVAPI_ERR_INVALID_PARAM);
    ASSERT_EQ(CloseTVCapture(&handle), TVAPI_OK);
    ASSERT_NO_FATAL_FAILURE(start(CAPTURE_MODE_320X240));
    std::fill(buffer.begin(), buffer.end(), kGuard);
    EXPECT_EQ(still(1000), TVAPI_OK);
    EXPECT_TRUE(std::all_of(buffer.begin() + 1000, buffer.end(), [](uint8_t b) { return b == kGuard; }))
        << "written past the size given";
}

TEST_F(Stills, APausedPreviewTimesOutAfterFiveSecondsAndNoLaterFrameWritesTheBuffer) {
    ASSERT_NO_FATAL_FAILURE(start(CAPTURE_MODE_640X480));
    ASSERT_EQ(PausePreview(&handle), TVAPI_OK);
    std::this_thread::sleep_for(300ms);  // frames already on their way are let through
    std::vector<uint8_t> buffer(921600 + 64, kGuard);
    const std::vector<uint8_t> untouched = buffer;
    {
        platform::FakeClock clock;
        auto waited = std::async(std::launch::async, [&] {
            const uint32_t start = platform::tickCount();
            const uint32_t rc = GetStillPicture(&handle, buffer.data(), 921600);
            return std::make_pair(rc, platform::tickCount() - start);
        });
        // The fake clock moves in 100 ms steps until the request gives up.
        while (waited.wait_for(5ms) != std::future_status::ready)
            clock.advance(100ms);
        const auto [rc, elapsedMs] = waited.get();
        EXPECT_EQ(rc, TVAPI_ERR_GET);
        EXPECT_GE(elapsedMs, 5000u);
        EXPECT_LE(elapsedMs, 5200u);
    }
    // Frames flow to the still callback again, but the withdrawn request is not answered.
    ASSERT_EQ(StopPreview(&handle), TVAPI_OK);
    ASSERT_EQ(StartPreview(&handle), TVAPI_OK);
    std::vector<uint8_t> fresh(921600);
    EXPECT_EQ(GetStillPicture(&handle, fresh.data(), 921600), TVAPI_OK);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(buffer, untouched);
}

TEST_F(Stills, TheGrabberPutBackOnLayout1sCapturePinGivesStillsAgain) {
    // What the record branch of layout 1 does to the capture pin, and undoes after the recording.
    ASSERT_NO_FATAL_FAILURE(start(CAPTURE_MODE_320X240));
    ASSERT_EQ(StopPreview(&handle), TVAPI_OK);
    ASSERT_EQ(capture().RemoveStillGrabber(), TVAPI_OK);
    ASSERT_EQ(capture().SetPinFormat(PIN_CAPTURE, FORMAT_YUY2, 2), TVAPI_OK);
    ASSERT_EQ(capture().SetPinFormat(PIN_CAPTURE, FORMAT_RGB24, 4), TVAPI_OK);
    ASSERT_EQ(capture().AddStillGrabber(), TVAPI_OK);
    ASSERT_EQ(StartPreview(&handle), TVAPI_OK);
    std::vector<uint8_t> still(230400);
    ASSERT_EQ(GetStillPicture(&handle, still.data(), 230400), TVAPI_OK);
    devices::BandWord band;
    EXPECT_TRUE(devices::ReadBand(still.data(), still.size(),
                                  PictureFormat::Make(PixelLayout::BGR24, 320, 240, true), &band));
    EXPECT_EQ(band.channel, 4);
}

}  // namespace
}  // namespace brisklettest
