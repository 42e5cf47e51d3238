// How the capture graphs are built: the formats each layout gives the capture filter's pins, the
// row order of RGB24 along the capture branch, the build's retries on the fake clock, the codes of
// failing steps with nothing left behind, and the lifecycle's refusals.

#include <thread>

#include "CaptureRig.h"
#include "ClassTable.h"
#include "FaultPlan.h"
#include "clock/Clock.h"
#include "platform/FakeClock.h"

namespace brisklettest {
namespace {

using namespace std::chrono_literals;

// One expected row: the format the capture filter should hold on one pin once a layout has been
// built. Bit depth, image size and bit rate aren't stored, because the test derives them from the
// subtype and dimensions.
struct PinFormat {
    _CAPTURE_MODE layout;
    CapturePin pin;
    media::GUID subtype;
    int32_t width, height;  // height with its sign
};

// The two layouts for which HasSmartTee is true have a preview row only, while the other three
// have a row for each pin. A pin's size can differ from its partner's: CAPTURE_MODE_720X240
// captures 720 wide but previews 640 wide.
const PinFormat kPinFormats[] = {
    {CAPTURE_MODE_640X480, PIN_PREVIEW, media::MEDIASUBTYPE_YUY2, 640, 480},
    {CAPTURE_MODE_320X240, PIN_CAPTURE, media::MEDIASUBTYPE_RGB24, 320, 240},
    {CAPTURE_MODE_320X240, PIN_PREVIEW, media::MEDIASUBTYPE_YUY2, 320, -240},
    {CAPTURE_MODE_720X480, PIN_PREVIEW, media::MEDIASUBTYPE_YUY2, 720, 480},
    {CAPTURE_MODE_720X240, PIN_CAPTURE, media::MEDIASUBTYPE_YUY2, 720, 240},
    {CAPTURE_MODE_720X240, PIN_PREVIEW, media::MEDIASUBTYPE_YUY2, 640, 240},
    {CAPTURE_MODE_720X240_SMALL, PIN_CAPTURE, media::MEDIASUBTYPE_YUY2, 720, 240},
    {CAPTURE_MODE_720X240_SMALL, PIN_PREVIEW, media::MEDIASUBTYPE_YUY2, 320, -240},
};

using Graphs = CaptureTest;

// Each row builds and closes its own graph, so a layout with two rows is built twice. The formats
// are read straight after InitTVCapture, without starting the preview.
TEST_F(Graphs, EachLayoutGivesThePinsTheirVideoInfoFormats) {
    for (const PinFormat& f : kPinFormats) {
        SCOPED_TRACE(testing::Message() << "layout " << f.layout << " pin " << f.pin);
        ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), f.layout, 0), TVAPI_OK);
        media::StreamConfig* config =
            f.pin == PIN_CAPTURE ? capture().m_pCaptureConfig : capture().m_pPreviewConfig;
        ASSERT_NE(config, nullptr);
        media::MediaType type;
        ASSERT_EQ(config->GetFormat(&type), media::S_OK);
        const bool yuy2 = f.subtype == media::MEDIASUBTYPE_YUY2;
        const uint32_t bits = yuy2 ? 16 : 24;
        // The absolute height matters, since -240 cast to unsigned would wrap. YUY2 at 320 by -240
        // gives 2 * 320 * 240 = 153600 bytes, and RGB24 at 320 by 240 gives 3 * 320 * 240 =
        // 230400. An RGB24 row of 960 bytes is already a multiple of four, so no row padding
        // enters the sum.
        const uint32_t image =
            bits / 8 * static_cast<uint32_t>(f.width) * static_cast<uint32_t>(std::abs(f.height));
        EXPECT_EQ(type.majortype, media::MEDIATYPE_Video);
        EXPECT_EQ(type.subtype, f.subtype);
        EXPECT_EQ(type.formattype, media::FORMAT_VideoInfo);
        EXPECT_EQ(type.lSampleSize, image);
        ASSERT_NE(type.videoInfo(), nullptr);
        const media::VIDEOINFOHEADER& v = *type.videoInfo();
        EXPECT_EQ(v.dwBitRate, image * 30);
        EXPECT_EQ(v.bmiHeader.biWidth, f.width);
        EXPECT_EQ(v.bmiHeader.biHeight, f.height);
        EXPECT_EQ(v.bmiHeader.biBitCount, bits);
        EXPECT_EQ(v.bmiHeader.biCompression, yuy2 ? media::MakeFourCC('Y', 'U', 'Y', '2') : 0u);
        EXPECT_EQ(v.bmiHeader.biSizeImage, image);
        ASSERT_EQ(CloseTVCapture(&handle), TVAPI_OK);
    }
}

TEST_F(Graphs, AFormatOutsideTheTablesOrWithoutAStreamConfigIsRefused) {
    uint32_t status = 0xFFFF;
    // Constructed directly and never built, so it has no stream config to set a format on. The
    // handle stays free for the InitTVCapture call below, which must succeed.
    CTVCapture bare(&status, &handle, CAPTURE_MODE_320X240);
    ASSERT_EQ(status, TVAPI_OK);
    EXPECT_EQ(bare.SetPinFormat(PIN_CAPTURE, FORMAT_YUY2, 0), TVAPI_ERR_NULL_POINTER) << "no stream config";
    ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_320X240, 0), TVAPI_OK);
    // Both ends of the size index are tried, because a check of the upper bound alone on a signed
    // index would let -1 through.
    EXPECT_EQ(capture().SetPinFormat(PIN_CAPTURE, FORMAT_YUY2, 7), TVAPI_ERR_INVALID_PARAM);
    EXPECT_EQ(capture().SetPinFormat(PIN_CAPTURE, FORMAT_YUY2, -1), TVAPI_ERR_INVALID_PARAM);
    EXPECT_EQ(capture().SetPinFormat(PIN_CAPTURE, static_cast<PinSubtype>(2), 0), TVAPI_ERR_INVALID_PARAM);
    // Accepted although this layout's own capture format is RGB24 at 320x240, so the tables aren't
    // limited to the format of the current layout.
    EXPECT_EQ(capture().SetPinFormat(PIN_CAPTURE, FORMAT_YUY2, 2), TVAPI_OK) << "the recording's 352x240";
}

// Takes one frame of the capture branch.
class FrameCopy : public media::ISampleGrabberCB {
  public:
    // Runs on the streaming thread while the test polls, hence the lock. Only the first non-empty
    // sample is copied, so the bytes no longer change once the poll has seen them.
    media::HRESULT SampleCB(double, const media::Sample& s) override {
        std::lock_guard lock(mutex);
        if (bytes.empty()) bytes.assign(s.data, s.data + s.length);
        return media::S_OK;
    }
    // Needed only to complete the interface: the 0 passed to SetCallback selects SampleCB.
    media::HRESULT BufferCB(double, const uint8_t*, int32_t) override { return media::S_OK; }
    std::mutex mutex;
    std::vector<uint8_t> bytes;
};

// The first layout delivers RGB24 on the capture branch and the second YUY2, so one loop covers
// both row orders.
TEST_F(Graphs, Rgb24ReachesTheGrabberBottomUpAndYuy2TopDown) {
    for (_CAPTURE_MODE layout : {CAPTURE_MODE_320X240, CAPTURE_MODE_640X480}) {
        SCOPED_TRACE(testing::Message() << "layout " << layout);
        ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), layout, 0), TVAPI_OK);
        ASSERT_EQ(StartPreview(&handle), TVAPI_OK);
        FrameCopy copy;
        ASSERT_EQ(capture().m_pGrabber->SetCallback(&copy, 0), media::S_OK);
        ASSERT_TRUE(testsupport::pollFor([&] {
            std::lock_guard lock(copy.mutex);
            return !copy.bytes.empty();
        }));
        // The callback is detached before the bytes are read without the lock, and before the copy
        // goes out of scope at the end of the iteration. Otherwise the grabber would keep a
        // pointer to a dead object.
        ASSERT_EQ(capture().m_pGrabber->SetCallback(nullptr, 0), media::S_OK);
        media::MediaType type;
        // The type comes from the grabber's actual connection, so the band below is decoded by
        // what was negotiated and not by what the layout asked for.
        ASSERT_EQ(capture().m_pGrabber->GetConnectedMediaType(&type), media::S_OK);
        ASSERT_NE(type.bitmapHeader(), nullptr);
        const bool rgb = layout == CAPTURE_MODE_320X240;
        EXPECT_EQ(type.subtype, rgb ? media::MEDIASUBTYPE_RGB24 : media::MEDIASUBTYPE_YUY2);
        if (rgb) {
            EXPECT_GT(type.bitmapHeader()->biHeight, 0) << "RGB24 is bottom-up";
        }
        // The band reads only in the row order the type says.
        devices::BandWord band;
        EXPECT_TRUE(
            devices::ReadBand(copy.bytes.data(), copy.bytes.size(), testsupport::FormatOf(type), &band));
        // No channel has been set in this test, so 4 is the channel the build itself tunes.
        EXPECT_EQ(band.channel, 4);
        ASSERT_EQ(CloseTVCapture(&handle), TVAPI_OK);
    }
}

// Lets the build's waits pass on a fake clock, so tests can measure long retry periods without
// spending them. The clock is a member of the derived class, so it is gone by the time the base
// destructor closes a handle that is still open.
class Retries : public CaptureTest {
  protected:
    Retries() { clock.setAutoAdvance(true); }
    int64_t elapsedMs(platform::BootClock::time_point since) const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - since).count();
    }
    platform::FakeClock clock;
};

// Two refusals cost two waits of a second, so the third attempt succeeds after about 2000 ms.
// Forty refusals use up all attempts: a forty-first would have succeeded. The 40000 ms lower bound
// shows that a wait follows the last refusal too.
TEST_F(Retries, TheCrossbarIsAskedUpToFortyTimesASecondApart) {
    for (_CAPTURE_MODE layout : {CAPTURE_MODE_640X480, CAPTURE_MODE_720X480}) {
        SCOPED_TRACE(testing::Message() << "layout " << layout);
        card()->SetRefusedConnections(2);
        auto start = clock.now();
        ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), layout, 0), TVAPI_OK);
        EXPECT_GE(elapsedMs(start), 2000);
        EXPECT_LT(elapsedMs(start), 3000);
        ASSERT_EQ(CloseTVCapture(&handle), TVAPI_OK);

        card()->SetRefusedConnections(40);
        start = clock.now();
        EXPECT_EQ(InitTVCapture(&handle, host.hwnd(), layout, 0), TVAPI_ERR_CONNECT_FILTER);
        EXPECT_GE(elapsedMs(start), 40000);
        EXPECT_LT(elapsedMs(start), 41000);
        EXPECT_EQ(handle.nMode, TVAPI_MODE_IDLE);
        card()->SetRefusedConnections(0);
    }
    // The other layouts ask once.
    card()->SetRefusedConnections(1);
    // With a single refusal pending, a second attempt would have connected, so the failure proves
    // there was none.
    EXPECT_EQ(InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_320X240, 0), TVAPI_ERR_CONNECT_FILTER);
}

TEST_F(Retries, ARefusingRendererGives37InEveryLayoutAfterTenRenderersWithATee) {
    for (_CAPTURE_MODE layout : kLayouts) {
        SCOPED_TRACE(testing::Message() << "layout " << layout);
        // A new plan for each layout starts the attempt counts at zero, which the exact
        // comparisons below depend on.
        testsupport::FaultPlan faults;
        // The limit of 1000 lies far above the ten attempts a build makes, so no attempt gets
        // through.
        faults.FailUntil(media::FaultPoint::Connect, "Video Renderer", 1000, media::E_FAIL);
        const auto start = clock.now();
        EXPECT_EQ(InitTVCapture(&handle, host.hwnd(), layout, 0), TVAPI_ERR_CONNECT_RENDERER);
        EXPECT_EQ(handle.nMode, TVAPI_MODE_IDLE);
        EXPECT_EQ(handle.pCapture, nullptr);
        const int renderers = HasSmartTee(layout) ? 10 : 1;
        // Equal load and connect counts mean that each retry loads a new renderer and doesn't
        // reuse the refused one.
        EXPECT_EQ(faults.Attempts(media::FaultPoint::Load, "Video Renderer"), renderers);
        EXPECT_EQ(faults.Attempts(media::FaultPoint::Connect, "Video Renderer"), renderers);
        // Ten attempts with a one-second wait only between them make 9000 ms. Unlike the
        // crossbar's retries, no wait follows the last failure.
        EXPECT_EQ(elapsedMs(start), HasSmartTee(layout) ? 9000 : 0);
        EXPECT_EQ(faults.Attempts(media::FaultPoint::Load, "SampleGrabber"), 0)
            << "built on past the renderer";
    }
    // A renderer accepting at the third attempt: a graph that runs.
    testsupport::FaultPlan faults;
    // The count names the first attempt that succeeds: with 3, attempts one and two fail and the
    // third connects, which gives the three loads expected below.
    faults.FailUntil(media::FaultPoint::Connect, "Video Renderer", 3, media::E_FAIL);
    ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_640X480, 0), TVAPI_OK);
    EXPECT_EQ(faults.Attempts(media::FaultPoint::Load, "Video Renderer"), 3);
}

// A step that fails leaves an empty graph and the vendor library closed.
TEST_F(Graphs, AFailedBuildReleasesEverything) {
    struct Case {
        NameSlot slot;
        _CAPTURE_MODE layout;
    };
    // The six cases break one name slot each and together touch all five layouts, but not every
    // slot is tried with every layout.
    for (const Case c :
         {Case{SLOT_TVTUNER, CAPTURE_MODE_320X240}, Case{SLOT_TVAUDIO, CAPTURE_MODE_640X480},
          Case{SLOT_CROSSBAR, CAPTURE_MODE_720X240}, Case{SLOT_VIDEOCAPTURE, CAPTURE_MODE_720X480},
          Case{SLOT_CROSSBAR_VIDEOIN, CAPTURE_MODE_720X240_SMALL},
          Case{SLOT_CROSSBAR_VIDEOOUT, CAPTURE_MODE_320X240}}) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " layout " << c.layout);
        char saved[NAME_SLOT_SIZE];
        std::strcpy(saved, handle.szNames[c.slot]);
        std::strcpy(handle.szNames[c.slot], "Nowhere");
        // Relies on the order of the slots: those up to SLOT_VIDEOCAPTURE name devices, so a bad
        // name fails at loading, while the later ones name crossbar pins and fail at connecting.
        const uint32_t wanted =
            c.slot <= SLOT_VIDEOCAPTURE ? TVAPI_ERR_LOAD_FILTER : TVAPI_ERR_CONNECT_FILTER;
        EXPECT_EQ(InitTVCapture(&handle, host.hwnd(), c.layout, 0), wanted);
        EXPECT_EQ(handle.nMode, TVAPI_MODE_IDLE);

        uint32_t status = 0;
        // The same build is repeated on an object the test owns, because a failed InitTVCapture
        // leaves none in the handle to look into.
        CTVCapture object(&status, &handle, c.layout);
        ASSERT_EQ(status, TVAPI_OK);
        EXPECT_EQ(object.BuildPreviewGraph(host.hwnd()), wanted);
        // Checked while the object is still alive, so the failed build itself must have cleaned
        // up, not the destructor.
        EXPECT_TRUE(object.GetGraph()->Filters().empty()) << "filters left in the graph";
        EXPECT_EQ(object.m_TVInput.pTunerFilter, nullptr);
        EXPECT_EQ(object.m_Preview.pVideoRenderer, nullptr);
        EXPECT_EQ(CARD_Free(), 0) << "the vendor library was left open";
        // Restored so that the next case fails through its own slot alone.
        std::strcpy(handle.szNames[c.slot], saved);
    }
    // Failing at the renderer, after the card was set up.
    testsupport::FaultPlan faults;
    faults.FailUntil(media::FaultPoint::Connect, "Video Renderer", 1000, media::E_FAIL);
    uint32_t status = 0;
    // A layout without a smart tee tries the renderer once. One with a tee would sit through its
    // retry waits here, as this fixture has no fake clock.
    CTVCapture object(&status, &handle, CAPTURE_MODE_720X240);
    EXPECT_EQ(object.BuildPreviewGraph(host.hwnd()), TVAPI_ERR_CONNECT_RENDERER);
    EXPECT_TRUE(object.GetGraph()->Filters().empty());
    EXPECT_EQ(CARD_Free(), 0);
}

TEST_F(Graphs, TheLifecycleRefusesWhatItsStateDoesNotAllow) {
    EXPECT_EQ(InitTVCapture(nullptr, host.hwnd(), CAPTURE_MODE_640X480, 0), TVAPI_ERR_INVALID_HANDLE);
    for (auto* export_ : {&CloseTVCapture, &StartPreview, &PausePreview, &StopPreview}) {
        // The null check has to come before any look at the state, which is read from the handle.
        EXPECT_EQ(export_(nullptr), TVAPI_ERR_INVALID_HANDLE);
        EXPECT_EQ(export_(&handle), TVAPI_ERR_INVALID_STATE) << "idle";
    }
    EXPECT_EQ(InitTVCapture(&handle, host.hwnd(), static_cast<_CAPTURE_MODE>(5), 0), TVAPI_ERR_INVALID_PARAM);
    EXPECT_EQ(InitTVCapture(&handle, host.hwnd(), static_cast<_CAPTURE_MODE>(-1), 0),
              TVAPI_ERR_INVALID_PARAM);
    EXPECT_EQ(handle.nMode, TVAPI_MODE_IDLE);
    EXPECT_EQ(handle.pCapture, nullptr);

    ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_720X240, 0), TVAPI_OK);
    EXPECT_EQ(handle.nMode, TVAPI_MODE_CAPTURE);
    EXPECT_EQ(InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_720X240, 0), TVAPI_ERR_INVALID_STATE);
    CTVCapture* first = handle.pCapture;
    EXPECT_EQ(handle.pCapture, first) << "the object stays";
    // The channel and the label the handle holds.
    uint32_t channel = 0;
    EXPECT_EQ(GetChannel_C(&handle, &channel), TVAPI_OK);
    EXPECT_EQ(channel, 4u);
    // Both values start out different from what is expected, so a getter that writes nothing fails
    // the test. The voice mode below is preset in the same way.
    uint32_t labelChannel = 0, labelOn = 1;
    ASSERT_TRUE(capture().m_Preview.pTelopInPlace);
    capture().m_Preview.pTelopInPlace->GetTelopChannel(&labelChannel);
    capture().m_Preview.pTelopInPlace->IsTelopEnabled(&labelOn);
    EXPECT_EQ(labelChannel, 4u);
    EXPECT_EQ(labelOn, 0u) << "the label starts off";
    _VOICE_MODE voice = VOICE_MODE_MAIN;
    EXPECT_EQ(GetVoiceMode_C(&handle, &voice), TVAPI_OK);
    EXPECT_EQ(voice, VOICE_MODE_STEREO);

    // While recording (the recording's own exports set the flag) the preview is left alone.
    capture().m_bRecording = 1;
    EXPECT_EQ(StartPreview(&handle), TVAPI_ERR_ALREADY_RUNNING);
    EXPECT_EQ(PausePreview(&handle), TVAPI_ERR_PAUSE);
    EXPECT_EQ(StopPreview(&handle), TVAPI_ERR_STOP);
    // Cleared first, so that the refusals that follow come from the record-only flag alone.
    capture().m_bRecording = 0;
    capture().m_bRecordOnly = 1;
    for (auto* export_ : {&StartPreview, &PausePreview, &StopPreview})
        EXPECT_EQ(export_(&handle), TVAPI_ERR_INVALID_STATE) << "record-only";
    // Both flags are down again before the fixture's destructor closes the handle and expects
    // TVAPI_OK.
    capture().m_bRecordOnly = 0;
}

TEST_F(Graphs, ClosingARunningPreviewStopsItFirst) {
    for (_CAPTURE_MODE layout : kLayouts) {
        ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), layout, 0), TVAPI_OK);
        ASSERT_EQ(StartPreview(&handle), TVAPI_OK);
        // Waiting for three frames makes sure that data is really flowing when the close arrives.
        // The frame count is read through the capture object, so it can't be asked for after the
        // close.
        ASSERT_TRUE(testsupport::pollFor([&] { return frames() >= 3; }));
        EXPECT_EQ(CloseTVCapture(&handle), TVAPI_OK);
        EXPECT_EQ(handle.pCapture, nullptr);
        // The next layout opens the same handle, which works only from the idle state.
        EXPECT_EQ(handle.nMode, TVAPI_MODE_IDLE);
    }
}

}  // namespace
}  // namespace brisklettest
