// The graph base on the simulated card and test elements: loading by class id and by device name,
// every pin spec kind, run/pause/stop and the state they leave, the events posted to a window, and
// state changes that fail within the bound instead of hanging.

#include <chrono>
#include <thread>

#include "ClassTable.h"
#include "DeviceFilters.h"
#include "FaultPlan.h"
#include "GraphkitFixture.h"
#include "SimulatedVideoSource.h"
#include "platform/RecordingWindow.h"

namespace {

using namespace tvapi;
using namespace graphkit;
using namespace std::chrono_literals;
using testsupport::GraphkitTest;

// Pins the default bound at compile time, so changing it breaks the build here. The tests below
// run with it, except for the refused state change test, which lowers it to 400 ms so that its two
// timeouts cost about a second instead of twenty.
static_assert(CDSAPIBase::kStateChangeBound == 10s);

// The event tests hand this number and the value below to GetNotifyEvent, count posts by the
// number and compare lParam with the value. The value 0x51234 needs more than 16 bits, so a
// parameter cut to 16 bits would arrive as 0x1234 and fail the comparison.
constexpr UINT kMessage = 0x8123;
constexpr LPARAM kParam = 0x51234;

TEST_F(GraphkitTest, LoadsFiltersByClassIdAndDevicesByANamePrefix) {
    FilterPtr tee;
    EXPECT_EQ(base->LoadFilter(media::CLSID_SmartTee, &tee), TVAPI_OK);
    ASSERT_TRUE(tee);
    EXPECT_EQ(base->GetGraph()->FindFilter(tee->Name()), tee);
    // Starts as a copy of a live filter, so the EXPECT_FALSE below proves that a failed load
    // empties the out parameter. Starting from an empty pointer would prove nothing.
    FilterPtr none = tee;
    EXPECT_EQ(base->LoadFilter(media::MakeGuid("0BADF11E-0000-4000-8000-000000000001"), &none),
              TVAPI_ERR_LOAD_FILTER);
    EXPECT_FALSE(none);
    // This class id is refused with the same code as the made-up one above, so a caller cannot
    // tell the two cases apart by the result.
    EXPECT_EQ(base->LoadFilter(media::CLSID_StreamEncoderPropertyPage, &none), TVAPI_ERR_LOAD_FILTER);
    EXPECT_EQ(base->LoadFilter(media::CLSID_SmartTee, nullptr), TVAPI_ERR_NULL_POINTER);

    // The prefixes differ from the device names in case as well as length: "brivon cap" finds
    // "Brivon Capture" and "CRYSTAL" finds "Crystal Simulated Audio". A lookup that compared case
    // exactly would fail four of the six rows.
    const struct {
        int32_t kind;
        const char* prefix;
        std::string found;
    } devices[] = {
        {PROXY_VIDEO_CAPTURE, "brivon cap", "Brivon Capture"},
        {PROXY_AUDIO_CAPTURE, "CRYSTAL", "Crystal Simulated Audio"},
        {PROXY_CROSSBAR, "Brivon Cross", "Brivon Crossbar"},
        {PROXY_TV_TUNER, "brivon tvt", "Brivon TvTuner"},
        {PROXY_TV_AUDIO, "Brivon TvA", "Brivon TvAudio"},
        {PROXY_AUDIO_RENDERER, "test SOUND", testsupport::kTestSoundOutput},
    };
    for (const auto& d : devices) {
        SCOPED_TRACE(d.prefix);
        FilterPtr f;
        ASSERT_EQ(base->LoadProxyFilter(&f, d.kind, d.prefix, 0, nullptr), TVAPI_OK);
        ASSERT_TRUE(f);
        // The filter is added under the device's full name, not under the prefix it was asked for,
        // and the graph finds it by that full name.
        EXPECT_EQ(f->Name(), d.found);
        EXPECT_EQ(base->GetGraph()->FindFilter(d.found), f);
    }
    // The name is looked up in the kind's category only.
    const struct {
        int32_t kind;
        // The text has to be a prefix of the device name and not the reverse: "Brivon Capture
        // Plus" begins with a real device's name and is still refused.
        const char* name;
        // Three causes give three codes: no matching device in the category is a load error, a
        // kind outside the known ones (6 or -1) is an invalid parameter, and a null name is a null
        // pointer error.
        uint32_t result;
    } refused[] = {
        {PROXY_TV_TUNER, "Brivon Capture", TVAPI_ERR_LOAD_FILTER},
        {PROXY_VIDEO_CAPTURE, "No Such Card", TVAPI_ERR_LOAD_FILTER},
        {PROXY_VIDEO_CAPTURE, "Brivon Capture Plus", TVAPI_ERR_LOAD_FILTER},
        {6, "Brivon", TVAPI_ERR_INVALID_PARAM},
        {-1, "Brivon", TVAPI_ERR_INVALID_PARAM},
        {PROXY_CROSSBAR, nullptr, TVAPI_ERR_NULL_POINTER},
    };
    for (const auto& r : refused) {
        FilterPtr f;
        EXPECT_EQ(base->LoadProxyFilter(&f, r.kind, r.name), r.result) << (r.name ? r.name : "null");
        EXPECT_FALSE(f);
    }
}

// The card's front end (tuner, TV audio, crossbar) into its capture filters, then the capture
// pins into the capture side: each spec kind finds the pin it names.
TEST_F(GraphkitTest, EachPinSpecKindFindsItsPin) {
    // Four devices share the prefix "Brivon", so it is the kind that decides which of them each
    // call gives.
    auto tuner = proxy(PROXY_TV_TUNER, "Brivon");
    auto tvAudio = proxy(PROXY_TV_AUDIO, "Brivon");
    auto crossbar = proxy(PROXY_CROSSBAR, "Brivon");
    auto capture = proxy(PROXY_VIDEO_CAPTURE, "Brivon");
    auto audioCapture = proxy(PROXY_AUDIO_CAPTURE, "Crystal");
    auto tee = load(media::CLSID_SmartTee);
    auto preview = load(media::CLSID_VideoRendererDefault);
    auto null = load(media::CLSID_NullRenderer);
    // The helpers report a failed load with EXPECT and carry on with an empty pointer. This stops
    // the test before such a pointer reaches ConnectFilters or peerOf, which dereferences it.
    ASSERT_TRUE(tuner && tvAudio && crossbar && capture && audioCapture && tee && preview && null);

    // Only the major type is filled in, so as a pin spec it asks for video without naming a
    // subtype or a format.
    media::MediaType video;
    video.majortype = media::MEDIATYPE_Video;

    // Analog pins: recorded and checked by type, by name prefix and as the first free pin.
    EXPECT_EQ(
        base->ConnectFilters(tuner, "analog video", PIN_SPEC_NAME, crossbar, "1: Video Tuner", PIN_SPEC_NAME),
        TVAPI_OK);
    // A null spec with PIN_SPEC_MEDIA_TYPE names no type at all, which leaves the choice to the
    // first free pin that can be connected.
    EXPECT_EQ(
        base->ConnectFilters(tuner, "Analog Audio", PIN_SPEC_NAME, tvAudio, nullptr, PIN_SPEC_MEDIA_TYPE),
        TVAPI_OK);
    EXPECT_EQ(base->ConnectFilters(tvAudio, nullptr, PIN_SPEC_MEDIA_TYPE, crossbar, "3:", PIN_SPEC_NAME),
              TVAPI_OK);
    EXPECT_EQ(base->ConnectFilters(crossbar, "0:", PIN_SPEC_NAME, capture, nullptr, PIN_SPEC_MEDIA_TYPE),
              TVAPI_OK);
    EXPECT_EQ(base->ConnectFilters(crossbar, "1:", PIN_SPEC_NAME, audioCapture, "aux", PIN_SPEC_NAME),
              TVAPI_OK);
    // peerOf compares the whole pin name, unlike the name specs above: the spec "1: Video Tuner"
    // connected the pin that is listed here as "1: Video Tuner In".
    EXPECT_EQ(peerOf(tuner, devices::kTunerVideoPin), "Brivon Crossbar/1: Video Tuner In");
    EXPECT_EQ(peerOf(tuner, devices::kTunerAudioPin), "Brivon TvAudio/TVAudio In");
    EXPECT_EQ(peerOf(crossbar, "3: Audio Tuner In"), "Brivon TvAudio/TVAudio Out");
    EXPECT_EQ(peerOf(crossbar, "0: Video Decoder Out"), "Brivon Capture/Analog Video In");
    EXPECT_EQ(peerOf(crossbar, "1: Audio Decoder Out"), "Crystal Simulated Audio/AUX");

    // Stream pins: by category, and by a media type that takes the first free pin offering it.
    EXPECT_EQ(base->ConnectFilters(capture, &media::PIN_CATEGORY_CAPTURE, PIN_SPEC_CATEGORY, tee, nullptr,
                                   PIN_SPEC_MEDIA_TYPE),
              TVAPI_OK);
    // The capture pin was taken by category just before, so asking the same filter for video now
    // has to give the preview pin, as checked below. With the two calls swapped, the video spec
    // could take the capture pin first.
    EXPECT_EQ(
        base->ConnectFilters(capture, &video, PIN_SPEC_MEDIA_TYPE, preview, nullptr, PIN_SPEC_MEDIA_TYPE),
        TVAPI_OK);
    // The lower case "capture" finds the pin "Capture", so pin names ignore case as device names
    // do.
    EXPECT_EQ(base->ConnectFilters(tee, "capture", PIN_SPEC_NAME, null, &video, PIN_SPEC_MEDIA_TYPE),
              TVAPI_OK);
    EXPECT_EQ(peerOf(capture, devices::kCapturePinName), "Smart Tee/Input");
    EXPECT_EQ(peerOf(capture, devices::kPreviewPinName), "Video Renderer/Input");
    EXPECT_EQ(peerOf(tee, "Capture"), "Null Renderer/In");

    // An unconnected renderer for the refused rows, so that a taken input is not what refuses
    // them. The second TV audio filter serves the same end: its output is still free, so the row
    // that uses it tests the mismatch of types and not a taken pin.
    auto second = load(media::CLSID_NullRenderer);
    auto otherAudio = proxy(PROXY_TV_AUDIO, "Brivon");
    // The rows depend on the connections made above, which is what makes "Capture" on the tee,
    // both video outputs of the capture filter and the crossbar's "3:" input taken. A pin that is
    // missing, taken or of the wrong type is a connect error, while an unknown spec kind or a
    // missing filter has a code of its own.
    const struct {
        const char* what;
        FilterPtr up;
        const void* upSpec;
        int32_t upKind;
        FilterPtr down;
        const void* downSpec;
        int32_t downKind;
        uint32_t result;
    } refused[] = {
        {"a taken output", tee, "Capture", PIN_SPEC_NAME, second, nullptr, PIN_SPEC_MEDIA_TYPE,
         TVAPI_ERR_CONNECT_FILTER},
        {"every output of a kind taken", capture, &video, PIN_SPEC_MEDIA_TYPE, second, nullptr,
         PIN_SPEC_MEDIA_TYPE, TVAPI_ERR_CONNECT_FILTER},
        {"a taken analog input", tvAudio, nullptr, PIN_SPEC_MEDIA_TYPE, crossbar, "3:", PIN_SPEC_NAME,
         TVAPI_ERR_CONNECT_FILTER},
        {"audio where video is asked", audioCapture, &video, PIN_SPEC_MEDIA_TYPE, second, nullptr,
         PIN_SPEC_MEDIA_TYPE, TVAPI_ERR_CONNECT_FILTER},
        {"analog audio into a video input", otherAudio, nullptr, PIN_SPEC_MEDIA_TYPE, crossbar,
         "0:", PIN_SPEC_NAME, TVAPI_ERR_CONNECT_FILTER},
        {"no pin of the name", tee, "Preview2", PIN_SPEC_NAME, second, nullptr, PIN_SPEC_MEDIA_TYPE,
         TVAPI_ERR_CONNECT_FILTER},
        {"no pin of the category", tee, &media::PIN_CATEGORY_PREVIEW, PIN_SPEC_CATEGORY, second, nullptr,
         PIN_SPEC_MEDIA_TYPE, TVAPI_ERR_CONNECT_FILTER},
        {"an unknown spec kind", tee, "Preview", 3, second, nullptr, PIN_SPEC_MEDIA_TYPE,
         TVAPI_ERR_INVALID_PARAM},
        {"no upstream filter", nullptr, nullptr, PIN_SPEC_MEDIA_TYPE, second, nullptr, PIN_SPEC_MEDIA_TYPE,
         TVAPI_ERR_NULL_POINTER},
    };
    for (const auto& r : refused)
        EXPECT_EQ(base->ConnectFilters(r.up, r.upSpec, r.upKind, r.down, r.downSpec, r.downKind), r.result)
            << r.what;
    // All rows but two share this renderer, so one wrongly accepted connection would also occupy
    // its input for the rows after it.
    EXPECT_EQ(peerOf(second, "In"), "") << "a refused connection leaves nothing behind";

    // The graph of the card runs.
    EXPECT_EQ(base->StartPlay(), TVAPI_OK);
    EXPECT_EQ(base->StopPlay(), TVAPI_OK);
}

TEST_F(GraphkitTest, GraphStateFollowsStartPauseAndStop) {
    auto capture = proxy(PROXY_VIDEO_CAPTURE, "Brivon Capture");
    auto renderer = load(media::CLSID_VideoRendererDefault);
    ASSERT_EQ(base->ConnectFilters(capture, &media::PIN_CATEGORY_PREVIEW, PIN_SPEC_CATEGORY, renderer,
                                   nullptr, PIN_SPEC_MEDIA_TYPE),
              TVAPI_OK);
    // Starts at a value that is none of the expected states, so a call that returned OK without
    // writing the state would be noticed.
    int32_t state = -1;
    ASSERT_EQ(base->GetGraphState(&state), TVAPI_OK);
    EXPECT_EQ(state, GRAPH_STOPPED);
    struct Step {
        uint32_t (CDSAPIBase::*call)();
        int32_t expected;
    };
    // Goes through the changes in both directions, including running straight from stopped, and
    // repeats a start and a stop. A repeated call has to return OK and leave the state as it was.
    const Step steps[] = {{&CDSAPIBase::PausePlay, GRAPH_PAUSED},  {&CDSAPIBase::StartPlay, GRAPH_RUNNING},
                          {&CDSAPIBase::StartPlay, GRAPH_RUNNING}, {&CDSAPIBase::PausePlay, GRAPH_PAUSED},
                          {&CDSAPIBase::StopPlay, GRAPH_STOPPED},  {&CDSAPIBase::StartPlay, GRAPH_RUNNING},
                          {&CDSAPIBase::StopPlay, GRAPH_STOPPED},  {&CDSAPIBase::StopPlay, GRAPH_STOPPED}};
    int i = 0;
    for (const auto& s : steps) {
        // The outer parentheses are needed because a call binds tighter than the member pointer
        // operator.
        EXPECT_EQ(((*base).*s.call)(), TVAPI_OK) << "step " << i;
        ASSERT_EQ(base->GetGraphState(&state), TVAPI_OK);
        EXPECT_EQ(state, s.expected) << "step " << i;
        ++i;
    }
    EXPECT_EQ(base->GetGraphState(nullptr), TVAPI_ERR_NULL_POINTER);
}

TEST_F(GraphkitTest, AReleasedFilterLeavesTheGraph) {
    auto capture = proxy(PROXY_VIDEO_CAPTURE, "Brivon Capture");
    auto tee = load(media::CLSID_SmartTee);
    ASSERT_EQ(base->ConnectFilters(capture, &media::PIN_CATEGORY_CAPTURE, PIN_SPEC_CATEGORY, tee, nullptr,
                                   PIN_SPEC_MEDIA_TYPE),
              TVAPI_OK);
    // Copied before the release, which empties the caller's pointer and with it the way to ask for
    // the name.
    const std::string name = tee->Name();
    EXPECT_EQ(base->ReleaseFilter(tee), TVAPI_OK);
    EXPECT_FALSE(tee);
    EXPECT_EQ(base->GetGraph()->FindFilter(name), nullptr);
    // Releasing also disconnects: the capture pin has no peer afterwards and could be connected
    // again.
    EXPECT_EQ(peerOf(capture, devices::kCapturePinName), "");
    // The pointer was emptied by the first release, so a second one is answered as a null pointer
    // and not as an unknown filter.
    EXPECT_EQ(base->ReleaseFilter(tee), TVAPI_ERR_NULL_POINTER);

    uint32_t status = 0;
    // A second graph base owns the filter that the first is asked to release. The refusal must
    // leave the pointer set, since the filter still belongs to the other graph.
    CDSAPIBase other(&status);
    ASSERT_EQ(status, TVAPI_OK);
    FilterPtr stranger;
    ASSERT_EQ(other.LoadFilter(media::CLSID_NullRenderer, &stranger), TVAPI_OK);
    EXPECT_EQ(base->ReleaseFilter(stranger), TVAPI_ERR_LOAD_FILTER);
    EXPECT_TRUE(stranger);
}

class GraphkitEventsTest : public GraphkitTest {
  protected:
    // Gives a source that ends by itself after the given number of buffers; -1 sets no such end.
    // At 200 chunks a second, 6 buffers last about 30 ms. g_object_set is variadic and converts
    // nothing, so each value must be passed in the type its property expects, and the list must
    // end with a null pointer.
    FilterPtr source(int buffers) {
        auto src = element("tvstestbytesrc", "Test Source");
        g_object_set(src->Element(), "num-buffers", buffers, "chunks-per-second", 200u, nullptr);
        return src;
    }
    platform::RecordingWindow window{platform::RecordingWindow::Options().onOwnThread()};
};

TEST_F(GraphkitEventsTest, TheEndOfEverySinkPostsOneCompleteWithTheCallersParam) {
    auto src = source(6);
    auto tee = load(media::CLSID_SmartTee);  // two sinks: both must end
    auto a = load(media::CLSID_NullRenderer);
    auto b = load(media::CLSID_NullRenderer);
    ASSERT_EQ(base->ConnectFilters(src, nullptr, PIN_SPEC_MEDIA_TYPE, tee, nullptr, PIN_SPEC_MEDIA_TYPE),
              TVAPI_OK);
    ASSERT_EQ(base->ConnectFilters(tee, "Capture", PIN_SPEC_NAME, a, nullptr, PIN_SPEC_MEDIA_TYPE), TVAPI_OK);
    ASSERT_EQ(base->ConnectFilters(tee, "Preview", PIN_SPEC_NAME, b, nullptr, PIN_SPEC_MEDIA_TYPE), TVAPI_OK);
    // Registered before the start, because the short stream may be over soon after the graph runs.
    ASSERT_EQ(base->GetNotifyEvent(window.hwnd(), kMessage, kParam), TVAPI_OK);
    ASSERT_EQ(base->StartPlay(), TVAPI_OK);
    auto got = window.waitFor(kMessage, 1, 5s);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->wParam, WPARAM(media::EC_COMPLETE));
    EXPECT_EQ(got->lParam, kParam);
    // Leaves time for a second message to arrive. Counting right after the first would pass even
    // if each sink posted a complete of its own.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(base->StopPlay(), TVAPI_OK);
    EXPECT_EQ(window.count(kMessage), 1u);
    // The mode libraries read the same event from the graph's log.
    media::GraphEvent e;
    // Posting to the window does not use the event up: it can still be read from the graph
    // afterwards.
    ASSERT_TRUE(base->GetGraph()->GetEvent(&e));
    EXPECT_EQ(e.code, media::EC_COMPLETE);
}

TEST_F(GraphkitEventsTest, AnElementErrorPostsErrorAbort) {
    // Without an end of its own the source cannot post a complete, so the error set below is what
    // ends the stream.
    auto src = source(-1);
    g_object_set(src->Element(), "error-after", 3, "error-hresult", media::E_UNEXPECTED, nullptr);
    auto null = load(media::CLSID_NullRenderer);
    ASSERT_EQ(base->ConnectFilters(src, nullptr, PIN_SPEC_MEDIA_TYPE, null, nullptr, PIN_SPEC_MEDIA_TYPE),
              TVAPI_OK);
    // A negative value shows that the parameter keeps its sign on the way to lParam.
    ASSERT_EQ(base->GetNotifyEvent(window.hwnd(), kMessage, -3), TVAPI_OK);
    ASSERT_EQ(base->StartPlay(), TVAPI_OK);
    auto got = window.waitFor(kMessage, 1, 5s);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->wParam, WPARAM(media::EC_ERRORABORT));
    EXPECT_EQ(got->lParam, -3);
    EXPECT_EQ(base->StopPlay(), TVAPI_OK);
}

TEST_F(GraphkitEventsTest, ANullWindowStopsPostingAndANonWindowIsRefused) {
    EXPECT_EQ(base->GetNotifyEvent(reinterpret_cast<HWND>(0x5150), kMessage, kParam),
              TVAPI_ERR_INVALID_PARAM);
    ASSERT_EQ(base->GetNotifyEvent(window.hwnd(), kMessage, kParam), TVAPI_OK);
    // A null window is accepted and takes back the registration made just above, whereas the
    // made-up handle is refused.
    ASSERT_EQ(base->GetNotifyEvent(nullptr, 0, 0), TVAPI_OK);
    auto src = source(3);
    auto null = load(media::CLSID_NullRenderer);
    ASSERT_EQ(base->ConnectFilters(src, nullptr, PIN_SPEC_MEDIA_TYPE, null, nullptr, PIN_SPEC_MEDIA_TYPE),
              TVAPI_OK);
    ASSERT_EQ(base->StartPlay(), TVAPI_OK);
    media::GraphEvent e;
    // Waits for the end to reach the graph's log before the messages are counted. Without this
    // proof that the event took place, a count of zero would show nothing.
    ASSERT_TRUE(base->GetGraph()->GetEvent(&e, 5000ms));
    EXPECT_EQ(e.code, media::EC_COMPLETE);
    EXPECT_EQ(base->StopPlay(), TVAPI_OK);
    EXPECT_EQ(window.count(kMessage), 0u);
}

// A filter that refuses to run, and a graph that never completes its change to paused (a source
// that never delivers, so its renderer never prerolls): each call fails within the bound.
TEST_F(GraphkitTest, ARefusedStateChangeFailsWithinTheBound) {
    constexpr auto kBound = 400ms;
    base->SetStateChangeBound(kBound);
    {
        testsupport::FaultPlan faults;
        // Only the first run of the renderer fails, so the same graph can show both the failure
        // and a normal start after it.
        faults.FailNth(media::FaultPoint::Run, "Null Renderer", 1, media::E_FAIL);
        auto src = element("tvstestbytesrc", "Test Source");
        auto null = load(media::CLSID_NullRenderer);
        ASSERT_EQ(base->ConnectFilters(src, nullptr, PIN_SPEC_MEDIA_TYPE, null, nullptr, PIN_SPEC_MEDIA_TYPE),
                  TVAPI_OK);
        EXPECT_EQ(base->StartPlay(), TVAPI_ERR_RUN);
        int32_t state = -1;
        EXPECT_EQ(base->GetGraphState(&state), TVAPI_OK);
        // A failed run must not leave the graph half started: it is back at stopped, from where
        // the next start works.
        EXPECT_EQ(state, GRAPH_STOPPED);
        EXPECT_EQ(base->StartPlay(), TVAPI_OK) << "the second run is let through";
        EXPECT_EQ(base->StopPlay(), TVAPI_OK);
        // The same graph base is used again below, so both filters are taken out to keep them from
        // taking part in its state changes.
        EXPECT_EQ(base->ReleaseFilter(src), TVAPI_OK);
        EXPECT_EQ(base->ReleaseFilter(null), TVAPI_OK);
    }
    auto silent = element("appsrc", "Silent Source");
    auto null = load(media::CLSID_NullRenderer);
    ASSERT_EQ(base->ConnectFilters(silent, nullptr, PIN_SPEC_MEDIA_TYPE, null, nullptr, PIN_SPEC_MEDIA_TYPE),
              TVAPI_OK);
    struct Call {
        const char* what;
        uint32_t (CDSAPIBase::*call)();
        uint32_t result;
    };
    for (const Call& c : {Call{"run", &CDSAPIBase::StartPlay, TVAPI_ERR_RUN},
                          Call{"pause", &CDSAPIBase::PausePlay, TVAPI_ERR_PAUSE}}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(((*base).*c.call)(), c.result) << c.what;
        const auto took = std::chrono::steady_clock::now() - start;
        // The lower limit of 350 ms shows that the call really waited instead of failing at once.
        // The upper limit of 1400 ms leaves room for a slow machine and is still far below the
        // default of 10 s, so it also shows that the shorter bound is in force.
        EXPECT_GE(took, kBound - 50ms) << c.what;
        EXPECT_LT(took, kBound + 1s) << c.what;
    }
    int32_t state = -1;
    EXPECT_EQ(base->GetGraphState(&state), TVAPI_OK);
    // A timed out change is given up and not left pending: the graph reports stopped, and StopPlay
    // still succeeds.
    EXPECT_EQ(state, GRAPH_STOPPED);
    EXPECT_EQ(base->StopPlay(), TVAPI_OK);
}

}  // namespace
