// The recording exports on the simulated card: the refusals and their codes, a failed start that
// leaves a preview the host can start again, a short recording with its thumbnails, the
// duration, and an encoder abort reaching the host's window.

#include <thread>

#include "FaultPlan.h"
#include "GraphEvents.h"
#include "RecordingRig.h"
#include "platform/FakeClock.h"

namespace brisklettest {
namespace {

using namespace std::chrono_literals;

using RecordingExports = RecordingTest;

// Takes one handle through the recording exports. A preview object from InitTVCapture is switched
// to recording and back by StartCaptureToHDD and StopCaptureToHDD, while a record-only object from
// InitTVCaptureEx is started by StartCaptureToHDDEx. The tests check an export's return code and
// then look behind the handle through capture(), at the recording mark, the encoder, the still
// grabber and the capture pin's format. Where a preview must be running, the proof is that
// frames() keeps growing. Tests that loop over cases close the object at the end of a pass,
// because the next pass opens the same handle again.
constexpr uint32_t kKbps = 4000, kAudio = 224000;

// One handle passes through idle, preview, recording, stopped and record-only, so each expected
// code depends on the calls above it and the lines cannot be reordered freely.
TEST_F(RecordingExports, RefusalsAndTheirCodes) {
    int64_t duration = 0;
    EXPECT_EQ(StartCaptureToHDD(nullptr, "x.mpg", kKbps, kAudio, 2, 0, 0), TVAPI_ERR_INVALID_HANDLE);
    EXPECT_EQ(StartCaptureToHDD(&handle, "x.mpg", kKbps, kAudio, 2, 0, 0), TVAPI_ERR_INVALID_STATE) << "idle";
    EXPECT_EQ(InitTVCaptureEx(nullptr, "x.mpg", kKbps, kAudio, 2, 0), TVAPI_ERR_INVALID_HANDLE);
    ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_720X240, 0), TVAPI_OK);
    EXPECT_EQ(StopCaptureToHDD(&handle, 0, 2), TVAPI_ERR_NOT_RUNNING);
    EXPECT_EQ(StartCaptureToHDDEx(&handle), TVAPI_ERR_INVALID_STATE) << "a preview object";
    EXPECT_EQ(GetDuration_C(&handle, &duration), TVAPI_ERR_NOT_RUNNING);
    // The state is the same as on the line before, yet the code differs: the null pointer is
    // reported ahead of the missing recording.
    EXPECT_EQ(GetDuration_C(&handle, nullptr), TVAPI_ERR_NULL_POINTER);
    EXPECT_EQ(InitTVCaptureEx(&handle, file().c_str(), kKbps, kAudio, 2, 0), TVAPI_ERR_INVALID_STATE);
    // The refusal must leave the object usable, since the next start on the same handle has to
    // succeed.
    EXPECT_EQ(StartCaptureToHDD(&handle, nullptr, kKbps, kAudio, 2, 0, 0), TVAPI_ERR_NULL_POINTER);

    // StartPreview has not been called here, so a recording can start from a preview object that
    // is still stopped.
    ASSERT_EQ(StartCaptureToHDD(&handle, file().c_str(), kKbps, kAudio, 2, 0, 0), TVAPI_OK);
    EXPECT_EQ(StartCaptureToHDD(&handle, file().c_str(), kKbps, kAudio, 2, 0, 0), TVAPI_ERR_ALREADY_RUNNING);
    // During a recording the three preview calls are refused, each with its own code, and the
    // recording survives them: the stop that follows still finds it running.
    EXPECT_EQ(StartPreview(&handle), TVAPI_ERR_ALREADY_RUNNING);
    EXPECT_EQ(PausePreview(&handle), TVAPI_ERR_PAUSE);
    EXPECT_EQ(StopPreview(&handle), TVAPI_ERR_STOP);
    EXPECT_EQ(StopCaptureToHDD(&handle, 0, 2), TVAPI_OK);
    EXPECT_EQ(StopCaptureToHDD(&handle, 0, 2), TVAPI_ERR_NOT_RUNNING);
    ASSERT_EQ(CloseTVCapture(&handle), TVAPI_OK);

    // The close above has to come first, because an Init on a handle that already holds an object
    // is refused, as shown earlier in this test.
    ASSERT_EQ(InitTVCaptureEx(&handle, file().c_str(), kKbps, kAudio, 2, 0), TVAPI_OK);
    EXPECT_EQ(StartCaptureToHDD(&handle, file().c_str(), kKbps, kAudio, 2, 0, 0), TVAPI_ERR_INVALID_STATE);
    EXPECT_EQ(StartPreview(&handle), TVAPI_ERR_INVALID_STATE);
}

// A failed start, at the build or at the run, leaves the preview whole and stopped: the host's
// StartPreview shows the picture again, in layout 1 with its still grabber on an RGB24 capture pin.
TEST_F(RecordingExports, AFailedStartLeavesAPreviewThatStartsAgain) {
    struct Case {
        const char* what;
        _CAPTURE_MODE layout;
        bool unknownSoundCard;
        uint32_t code;
    };
    // Both kinds of failure run on the 320x240 layout, whose pin format has to be put back; the
    // other two layouts take one kind each.
    const Case cases[] = {{"no such sound card", CAPTURE_MODE_320X240, true, TVAPI_ERR_LOAD_FILTER},
                          {"unwritable folder", CAPTURE_MODE_320X240, false, TVAPI_ERR_RUN},
                          {"no such sound card", CAPTURE_MODE_640X480, true, TVAPI_ERR_LOAD_FILTER},
                          {"unwritable folder", CAPTURE_MODE_720X240, false, TVAPI_ERR_RUN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", layout " << c.layout);
        // The name stays in the handle from pass to pass, so the good one is written back for the
        // folder cases. Otherwise the second row would fail on the sound card left by the first
        // and return the wrong code.
        std::strcpy(handle.szNames[SLOT_AUDIOCAPTURE],
                    c.unknownSoundCard ? "No Such Card" : kNames[SLOT_AUDIOCAPTURE]);
        ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), c.layout, 0), TVAPI_OK);
        ASSERT_EQ(StartPreview(&handle), TVAPI_OK);
        // The folder "missing" is never created, so the file cannot be opened, and this failure
        // shows only when the graph is run.
        const std::string target = c.unknownSoundCard ? file() : dir.path() + "/missing/rec.mpg";
        EXPECT_EQ(StartCaptureToHDD(&handle, target.c_str(), kKbps, kAudio, 2, 0, 0), c.code);
        EXPECT_EQ(capture().m_bRecording, 0u);
        // Starting from -1 means that the 0 expected below must have been written by the call.
        int32_t state = -1;
        EXPECT_EQ(GetState_C(&handle, &state), TVAPI_OK);
        EXPECT_EQ(state, 0) << "the graph stays stopped";
        EXPECT_EQ(capture().m_MPEG2Enc.pEncoder, nullptr);
        EXPECT_EQ(capture().m_TVInput.pAudioCaptureFilter, nullptr);
        // A recording on this layout switches the capture pin to 352x240, so a width of 320 here
        // shows that the preview's format came back.
        if (c.layout == CAPTURE_MODE_320X240) {
            const media::MediaType type = captureFormat();
            EXPECT_EQ(type.subtype, media::MEDIASUBTYPE_RGB24);
            ASSERT_NE(type.bitmapHeader(), nullptr);
            EXPECT_EQ(type.bitmapHeader()->biWidth, 320);
            EXPECT_EQ(type.bitmapHeader()->biHeight, 240);
        }
        EXPECT_EQ(capture().m_pSampleGrabber != nullptr, c.layout != CAPTURE_MODE_720X240);
        ASSERT_EQ(StartPreview(&handle), TVAPI_OK);
        // The count is taken after the restart, and at least four further frames must arrive, so
        // frames from the first preview cannot satisfy the check.
        const int64_t before = frames();
        EXPECT_TRUE(testsupport::pollFor([&] { return frames() > before + 3; }, 5s));
        EXPECT_EQ(StopPreview(&handle), TVAPI_OK);
        ASSERT_EQ(CloseTVCapture(&handle), TVAPI_OK);
    }
}

TEST_F(RecordingExports, AShortRecordingOnLayout1LeavesThumbnailsAndThePreviewRunning) {
    ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_320X240, 0), TVAPI_OK);
    ASSERT_EQ(StartPreview(&handle), TVAPI_OK);
    ASSERT_EQ(StartCaptureToHDD(&handle, file().c_str(), kKbps, kAudio, 1, 0, 0), TVAPI_OK);
    EXPECT_EQ(captureFormat().bitmapHeader()->biWidth, 352) << "the recording's 352x240";
    uint32_t type = 0;
    capture().m_MPEG2Enc.GetMpegType(&type);
    EXPECT_EQ(type, 2u) << "a preview object records MPEG-2 whatever the argument";
    std::this_thread::sleep_for(2500ms);
    int64_t duration = 0;
    EXPECT_EQ(GetDuration_C(&handle, &duration), TVAPI_OK);
    // Durations are in units of 100 ns: 2.5 s is 25,000,000, and the tolerance of 2,500,000 allows
    // a quarter of a second either way.
    EXPECT_NEAR(static_cast<double>(duration), 25000000.0, 2500000.0);
    EXPECT_EQ(StopCaptureToHDD(&handle, 3, 2), TVAPI_OK);
    for (const media::GraphEvent& e : capture().GetGraph()->EventHistory())
        EXPECT_NE(e.code, media::EC_ERRORABORT) << "an ordinary recording runs without an abort";
    // Cuts the four characters of ".mpg", so "rec.mpg" gives the thumbnails "rec_0.bmp" to
    // "rec_2.bmp".
    const std::string stem = file().substr(0, file().size() - 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(exists(stem + "_" + std::to_string(i) + ".bmp")) << i;
    // Numbering starts at 0, so a file with index 3 would be a fourth thumbnail where three were
    // asked for.
    EXPECT_FALSE(exists(stem + "_3.bmp"));
    // The preview runs again on its own branch.
    const media::MediaType format = captureFormat();
    EXPECT_EQ(format.subtype, media::MEDIASUBTYPE_RGB24);
    EXPECT_EQ(format.bitmapHeader()->biWidth, 320);
    const int64_t before = frames();
    EXPECT_TRUE(testsupport::pollFor([&] { return frames() > before + 3; }, 5s));

    // Value 0 makes none; a thumbnail type outside 1 and 2 none either.
    for (int32_t value : {0, 2}) {
        // Each pass records under its own name, v0.mpg and then v2.mpg, so that a thumbnail from
        // another recording cannot be mistaken for this one's.
        const std::string other = file("v" + std::to_string(value) + ".mpg");
        ASSERT_EQ(StartCaptureToHDD(&handle, other.c_str(), kKbps, kAudio, 2, 0, 0), TVAPI_OK);
        std::this_thread::sleep_for(1200ms);
        // Value 0 goes with the valid type 2, and value 2 with the invalid type 3, so each pass
        // has a single reason for making no thumbnail. The stop succeeds in both.
        EXPECT_EQ(StopCaptureToHDD(&handle, value, value == 0 ? 2 : 3), TVAPI_OK);
        EXPECT_TRUE(exists(other));
        EXPECT_FALSE(exists(other.substr(0, other.size() - 4) + "_0.bmp")) << value;
    }
}

// Writes one of the machine-wide flags, creating the key if need be. A failed ASSERT leaves only
// this helper, and the calling test carries on.
void putCommon(const char* name, uint32_t value) {
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrelle\\Pellix\\Common", 0,
                                       platform::KEY_ALL_ACCESS, &key, nullptr),
              platform::ERROR_SUCCESS);
    // EXPECT rather than ASSERT, so that the key is closed even when the write fails.
    EXPECT_EQ(platform::RegSetValueEx(key, name, platform::REG_DWORD,
                                      reinterpret_cast<const uint8_t*>(&value), sizeof value),
              platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);
}

// The encoder gets the caller's rate and quality, MPEG-2 on a preview object and the caller's type
// on the record-only one, and the reduced-precision DCT flag of the recording's size.
TEST_F(RecordingExports, EachRecordingGivesTheEncoderItsSettings) {
    struct Case {
        bool recordOnly;
        _CAPTURE_MODE layout;
        uint32_t d1, sif;  // the machine's flags
        uint32_t type, expectedType, expectedFdct;
    };
    // The two flags are opposite in every row, so reading the wrong one gives the wrong result.
    // Only the 320x240 layout follows the SIF flag: with D1 0 and SIF 1 it expects 1, while
    // 720X240_SMALL with the same flags expects 0.
    const Case cases[] = {
        {false, CAPTURE_MODE_320X240, 0, 1, 1, 2, 1}, {false, CAPTURE_MODE_320X240, 1, 0, 1, 2, 0},
        {false, CAPTURE_MODE_720X240, 1, 0, 1, 2, 1}, {false, CAPTURE_MODE_720X240_SMALL, 0, 1, 2, 2, 0},
        {false, CAPTURE_MODE_640X480, 1, 0, 1, 2, 1}, {true, CAPTURE_MODE_720X240, 1, 0, 1, 1, 1},
        {true, CAPTURE_MODE_720X240, 0, 1, 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << (c.recordOnly ? " record-only" : "")
                                        << " D1 " << c.d1 << " SIF " << c.sif);
        // Both flags are written on every pass, before the object is opened, so none is left over
        // from the row before.
        putCommon("UltraLowQuality_D1", c.d1);
        putCommon("UltraLowQuality_SIF", c.sif);
        if (c.recordOnly) {
            // The record-only object is never started here: its encoder must hold the settings as
            // soon as it is built. The row's layout serves only the trace message.
            ASSERT_EQ(InitTVCaptureEx(&handle, file().c_str(), 3000, kAudio, c.type, 2), TVAPI_OK);
        } else {
            ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), c.layout, 0), TVAPI_OK);
            ASSERT_EQ(StartCaptureToHDD(&handle, file().c_str(), 3000, kAudio, c.type, 0, 2), TVAPI_OK);
        }
        uint32_t kbps = 0, type = 0, quality = 0;
        // Neither 0 nor 1, so a getter that wrote nothing would fail every row.
        BOOL fdct = -1;
        tunerack::CMPEG2Enc& enc = capture().m_MPEG2Enc;
        enc.GetDataRate(&kbps);
        enc.GetMpegType(&type);
        enc.GetMpegQuality(&quality);
        enc.GetMpegFDCTMode(&fdct);
        EXPECT_EQ(kbps, 3000u);
        EXPECT_EQ(type, c.expectedType);
        EXPECT_EQ(quality, 2u);
        EXPECT_EQ(fdct, static_cast<BOOL>(c.expectedFdct));
        if (!c.recordOnly) {
            EXPECT_EQ(StopCaptureToHDD(&handle, 0, 2), TVAPI_OK);
        }
        ASSERT_EQ(CloseTVCapture(&handle), TVAPI_OK);
    }
}

// A preview branch that cannot be put back leaves the recording marked, so that the host can stop
// again; the second stop restores it and runs the preview.
TEST_F(RecordingExports, AFailedRestoreKeepsTheRecordingForARetry) {
    ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_320X240, 0), TVAPI_OK);
    ASSERT_EQ(StartPreview(&handle), TVAPI_OK);
    ASSERT_EQ(StartCaptureToHDD(&handle, file().c_str(), kKbps, kAudio, 2, 0, 0), TVAPI_OK);
    std::this_thread::sleep_for(500ms);
    {
        // The block ends the fault plan before the second stop, which needs the grabber to load
        // normally.
        testsupport::FaultPlan faults;
        faults.FailNth(media::FaultPoint::Load, "SampleGrabber", 1, media::E_FAIL);
        EXPECT_EQ(StopCaptureToHDD(&handle, 0, 2), TVAPI_ERR_LOAD_FILTER);
    }
    EXPECT_EQ(capture().m_bRecording, 1u);
    EXPECT_EQ(capture().m_pSampleGrabber, nullptr);
    EXPECT_EQ(StopCaptureToHDD(&handle, 0, 2), TVAPI_OK);
    EXPECT_EQ(capture().m_bRecording, 0u);
    EXPECT_NE(capture().m_pSampleGrabber, nullptr);
    // The test makes no further StartPreview call, so these frames come from the preview that the
    // second stop started.
    const int64_t before = frames();
    EXPECT_TRUE(testsupport::pollFor([&] { return frames() > before + 3; }, 5s));
}

// The duration counts from the graph's build, and only while a recording runs.
TEST_F(RecordingExports, TheRecordOnlyDurationCountsFromItsBuild) {
    // The fake clock must be in place before the object is built, because the duration is measured
    // from the build.
    platform::FakeClock clock;
    ASSERT_EQ(InitTVCaptureEx(&handle, file().c_str(), kKbps, kAudio, 2, 0), TVAPI_OK);
    clock.advance(2000ms);
    int64_t duration = 0;
    EXPECT_EQ(GetDuration_C(&handle, &duration), TVAPI_ERR_NOT_RUNNING);
    ASSERT_EQ(StartCaptureToHDDEx(&handle), TVAPI_OK);
    EXPECT_EQ(StartCaptureToHDDEx(&handle), TVAPI_ERR_ALREADY_RUNNING);
    EXPECT_EQ(GetDuration_C(&handle, &duration), TVAPI_OK);
    // The two seconds that passed between build and start are included: 2 s in 100 ns units is
    // 20,000,000. The refused second start has not reset the count, and 1.5 s more makes
    // 35,000,000.
    EXPECT_EQ(duration, 20000000);
    clock.advance(1500ms);
    EXPECT_EQ(GetDuration_C(&handle, &duration), TVAPI_OK);
    EXPECT_EQ(duration, 35000000);
    EXPECT_EQ(StopCaptureToHDD(&handle, 0, 2), TVAPI_OK);
    EXPECT_EQ(GetDuration_C(&handle, &duration), TVAPI_ERR_NOT_RUNNING);
}

// A bit rate the encoder refuses aborts the run: the host's window hears EC_ERRORABORT.
TEST_F(RecordingExports, AnEncoderAbortReachesTheNotificationWindow) {
    constexpr UINT kMessage = 0x8123;
    ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_720X240, 0), TVAPI_OK);
    ASSERT_EQ(SetNotification_C(&handle, host.hwnd(), kMessage, 7), TVAPI_OK);
    // The rate is 200000 where the other tests use 3000 or 4000. The start itself still returns
    // OK; the refusal arrives later, as a message.
    ASSERT_EQ(StartCaptureToHDD(&handle, file().c_str(), 200000, kAudio, 2, 0, 0), TVAPI_OK);
    const auto abort = host.waitFor(kMessage, 1, 10s);
    ASSERT_TRUE(abort.has_value());
    EXPECT_EQ(abort->wParam, static_cast<WPARAM>(media::EC_ERRORABORT));
    EXPECT_EQ(abort->lParam, 7);
    // An abort does not clear the recording by itself: the host still has to stop it, and that
    // stop returns OK rather than "not running".
    EXPECT_EQ(StopCaptureToHDD(&handle, 0, 2), TVAPI_OK) << "the host reads the event";
    EXPECT_EQ(capture().m_bRecording, 0u);
}

}  // namespace
}  // namespace brisklettest
