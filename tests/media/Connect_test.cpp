// Connecting by each kind of pin choice, the distinct failures, injected faults that a retrying caller
// sees, analog pins, pin enumeration and the capture pin's format.

#include <atomic>
#include <mutex>
#include <thread>

#include "FaultPlan.h"
#include "GraphFixture.h"
#include "ISampleGrabber.h"

namespace {

using namespace media;
using testsupport::FaultPlan;
using testsupport::GraphTest;
using testsupport::kTestCrossbar;
using testsupport::kTestTuner;
using testsupport::kTestVideoCapture;

// Matches the whole name, case-sensitively, in a fresh enumeration. The result is a copy, so peers
// made by a later Connect need another call. A missing pin records a failure but does not end the
// test: the caller goes on with a default PinInfo.
PinInfo pinNamed(Graph& g, Filter& f, const std::string& name) {
    std::vector<PinInfo> pins;
    g.EnumPins(f, &pins);
    for (auto& p : pins)
        if (p.name == name) return p;
    ADD_FAILURE() << "no pin " << name << " on " << f.Name();
    return {};
}

// Builds one chain, tuner to crossbar to capture to tee to grabber, using another kind of choice
// at each link. Each link is asserted because the later ones build on it.
TEST_F(GraphTest, EachSpecKindFindsTheIntendedPin) {
    auto tuner = device(DeviceCategory::TvTuner, kTestTuner);
    auto crossbar = device(DeviceCategory::Crossbar, kTestCrossbar);
    auto capture = device(DeviceCategory::VideoCapture, kTestVideoCapture);
    auto tee = add(CLSID_SmartTee);
    auto grabber = add(CLSID_SampleGrabber);

    // By media type: the tuner's audio output to the crossbar's audio input.
    ASSERT_EQ(graph->Connect(*tuner, PinChoice::ByType(MEDIATYPE_AnalogAudio), *crossbar,
                             PinChoice::ByType(MEDIATYPE_AnalogAudio)),
              S_OK);
    // The input was chosen by type alone, so reading the peer back under the pin's full name shows
    // which crossbar pin was taken.
    EXPECT_EQ(pinNamed(*graph, *crossbar, "2: Audio Tuner In").peerPin, "Analog Audio");
    // By name prefix, case-insensitive.
    ASSERT_EQ(
        graph->Connect(*tuner, PinChoice::ByName("analog v"), *crossbar, PinChoice::ByName("0: VIDEO TUNER")),
        S_OK);
    // Names are matched within one direction. The crossbar has an input that starts with "0:" as
    // well, but the first choice looks only at outputs and so finds "0: Video Decoder Out".
    ASSERT_EQ(graph->Connect(*crossbar, PinChoice::ByName("0:"), *capture, PinChoice::Any()), S_OK);
    EXPECT_EQ(pinNamed(*graph, *capture, "Analog Video In").peerPin, "0: Video Decoder Out");
    // By category, with the capture pin's format set.
    StreamConfig* config = nullptr;
    ASSERT_EQ(graph->FindStreamConfig(*capture, PIN_CATEGORY_CAPTURE, &config), S_OK);
    // Must come before the connections below: the tee's output is chosen by RGB24, and the width
    // of 720 is read back at the grabber.
    ASSERT_EQ(config->SetFormat(MakeVideoType(MEDIASUBTYPE_RGB24, 720, 480, 333667)), S_OK);
    ASSERT_EQ(graph->Connect(*capture, PinChoice::ByCategory(PIN_CATEGORY_CAPTURE), *tee, PinChoice::Any()),
              S_OK);
    EXPECT_EQ(pinNamed(*graph, *tee, "Input").peerFilter, kTestVideoCapture);
    // By media type with a subtype: the connection keeps that type.
    ASSERT_EQ(
        graph->Connect(*tee, PinChoice::ByType(MEDIATYPE_Video, MEDIASUBTYPE_RGB24), *grabber, PinChoice::Any()),
        S_OK);
    // Both tee outputs are still free here, and the choice by type is expected to take Capture
    // rather than Preview.
    EXPECT_EQ(pinNamed(*graph, *tee, "Capture").peerPin, "Input");

    // The connected type is known once connected, before anything flows (the surf graph reads it).
    InterfacePtr<ISampleGrabber> sg;
    // The grabber interface belongs to the filter's element, so it is queried there and not on the
    // Filter.
    ASSERT_EQ(QueryInterface(G_OBJECT(grabber->Element()), &sg), S_OK);
    MediaType connected;
    EXPECT_EQ(sg->GetConnectedMediaType(&connected), S_OK);
    EXPECT_EQ(connected.subtype, MEDIASUBTYPE_RGB24);
    // The 720 set on the capture pin has travelled through the tee to the grabber.
    EXPECT_EQ(connected.bitmapHeader()->biWidth, 720);
    // The chain also has to start and stop with the tee's Preview output left unconnected.
    ASSERT_EQ(graph->Run(), S_OK);
    EXPECT_EQ(graph->Stop(), S_OK);
}

// Makes five connections that must be refused, each with a single obstacle, so that each code can
// be traced to its cause.
TEST_F(GraphTest, TakenPinTypeMismatchAndUnknownNameFailDistinctly) {
    auto tuner = device(DeviceCategory::TvTuner, kTestTuner);
    auto crossbar = device(DeviceCategory::Crossbar, kTestCrossbar);
    auto capture = device(DeviceCategory::VideoCapture, kTestVideoCapture);
    auto tee = add(CLSID_SmartTee);
    auto null = add(CLSID_NullRenderer);
    auto null2 = add(CLSID_NullRenderer);
    // A second filter of the same class gets a numbered name, which keeps the two apart in the
    // graph.
    EXPECT_EQ(null2->Name(), "Null Renderer 0001");

    ASSERT_EQ(graph->Connect(*capture, PinChoice::Any(), *tee, PinChoice::Any()), S_OK);
    ASSERT_EQ(graph->Connect(*tee, PinChoice::ByName("Capture"), *null, PinChoice::Any()), S_OK);
    // A choice by name does not fall back to another pin: Preview is free, yet the call fails
    // because Capture is taken.
    const HRESULT taken = graph->Connect(*tee, PinChoice::ByName("Capture"), *null2, PinChoice::Any());
    // Both pins exist and are free, so only their types, analog video against analog audio, can
    // stop this connection.
    const HRESULT mismatch = graph->Connect(*tuner, PinChoice::ByName("Analog Video"), *crossbar,
                                            PinChoice::ByName("2: Audio Tuner In"));
    const HRESULT unknown = graph->Connect(*tee, PinChoice::ByName("Record"), *null2, PinChoice::Any());
    // A type that no pin offers is reported as a type failure, not as a missing pin, unlike the
    // unknown name above.
    const HRESULT noSuchType = graph->Connect(*tee, PinChoice::ByType(MEDIATYPE_Audio), *null2, PinChoice::Any());
    // The crossbar side is left open, so this fails only if none of its inputs accepts the tee's
    // video.
    const HRESULT dataToAnalog = graph->Connect(*tee, PinChoice::ByName("Preview"), *crossbar, PinChoice::Any());
    EXPECT_EQ(taken, VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(mismatch, VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_EQ(unknown, VFW_E_NOT_FOUND);
    EXPECT_EQ(noSuchType, VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_EQ(dataToAnalog, VFW_E_NO_ACCEPTABLE_TYPES);

    // A disconnected pin can be connected again.
    GraphPin* capturePin = nullptr;
    // FindPin also returns a pin that is connected, which Disconnect needs.
    ASSERT_EQ(graph->FindPin(*tee, PINDIR_OUTPUT, PinChoice::ByName("Capture"), &capturePin), S_OK);
    EXPECT_EQ(graph->Disconnect(*capturePin), S_OK);
    EXPECT_EQ(graph->Disconnect(*capturePin), VFW_E_NOT_CONNECTED);
    // null2 took part in three refused attempts above and must still be connectable: a failure
    // leaves nothing behind on it.
    EXPECT_EQ(graph->Connect(*tee, PinChoice::ByName("Capture"), *null2, PinChoice::Any()), S_OK);
}

TEST_F(GraphTest, ACallerThatRetriesSeesTheConnectionSucceedAtTheThirdAttempt) {
    // The plan is not handed to the graph. It acts by being in scope, so it is declared before the
    // calls it is to disturb.
    FaultPlan faults;
    // With 3, attempts one and two return E_FAIL and the third goes through.
    faults.FailUntil(FaultPoint::Connect, "Video Renderer", 3, E_FAIL);
    auto capture = device(DeviceCategory::VideoCapture, kTestVideoCapture);
    auto renderer = add(CLSID_VideoRendererDefault);
    int attempt = 0;
    // Starts as a failure so that the loop runs at least once. The limit of ten ends it if the
    // connection never succeeds.
    HRESULT hr = E_FAIL;
    // The way the capture graphs retry the renderer: a failed attempt replaces it with a new one.
    while (FAILED(hr) && attempt < 10) {
        ++attempt;
        hr = graph->Connect(*capture, PinChoice::ByCategory(PIN_CATEGORY_CAPTURE), *renderer, PinChoice::Any());
        if (FAILED(hr)) {
            EXPECT_EQ(hr, E_FAIL);
            // The capture filter is kept across attempts, so a failed connection must leave its
            // pin free for the next renderer.
            ASSERT_EQ(graph->RemoveFilter(renderer), S_OK);
            renderer = add(CLSID_VideoRendererDefault);
        }
    }
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(attempt, 3);
    // The count includes the two refused attempts and the one that succeeded. It runs across three
    // renderer objects, since the plan goes by name and not by instance.
    EXPECT_EQ(faults.Attempts(FaultPoint::Connect, "Video Renderer"), 3);
    EXPECT_EQ(graph->RemoveFilter(renderer), S_OK);
    // The test's pointer still holds the filter, but the graph no longer knows it.
    EXPECT_EQ(graph->RemoveFilter(renderer), VFW_E_NOT_FOUND);
}

TEST_F(GraphTest, TheNthLoadAndRunOfANamedFilterFail) {
    FaultPlan faults;
    // Only the second load fails, where FailUntil would fail every attempt before the given one.
    // The three AddFilter calls below therefore give success, failure, success.
    faults.FailNth(FaultPoint::Load, "Smart Tee", 2, E_OUTOFMEMORY);
    faults.FailNth(FaultPoint::Run, "Null Renderer", 1, E_UNEXPECTED);
    std::shared_ptr<Filter> f;
    EXPECT_EQ(graph->AddFilter(CLSID_SmartTee, &f), S_OK);
    EXPECT_EQ(graph->AddFilter(CLSID_SmartTee, &f), E_OUTOFMEMORY);
    EXPECT_EQ(graph->AddFilter(CLSID_SmartTee, &f), S_OK);

    auto capture = device(DeviceCategory::VideoCapture, kTestVideoCapture);
    auto null = add(CLSID_NullRenderer);
    ASSERT_EQ(graph->Connect(*capture, PinChoice::Any(), *null, PinChoice::Any()), S_OK);
    EXPECT_EQ(graph->Run(), E_UNEXPECTED);
    GraphState state;
    graph->GetState(&state);
    // A refused run puts the graph back to Stopped, so it can be run again without a Stop in
    // between.
    EXPECT_EQ(state, GraphState::Stopped);
    // The fault was meant for the first run only and is now used up.
    EXPECT_EQ(graph->Run(), S_OK);
    EXPECT_EQ(graph->Stop(), S_OK);
}

TEST_F(GraphTest, DevicesAreFoundByCategoryAndNamePrefix) {
    std::shared_ptr<Filter> f;
    EXPECT_EQ(graph->AddDevice(DeviceCategory::VideoCapture, "test video", &f), S_OK);
    // The filter carries the device's full name, not the prefix it was searched by.
    EXPECT_EQ(f->Name(), kTestVideoCapture);
    // The name alone is not enough: the device must also be in the category asked for.
    EXPECT_EQ(graph->AddDevice(DeviceCategory::AudioCapture, "Test Video Capture", &f), VFW_E_NOT_FOUND);
    EXPECT_EQ(graph->AddDevice(DeviceCategory::VideoCapture, "", &f), VFW_E_NOT_FOUND);
}

TEST_F(GraphTest, PinsAreEnumeratedWithDirectionCategoryTypesAndPeer) {
    auto capture = device(DeviceCategory::VideoCapture, kTestVideoCapture);
    auto tee = add(CLSID_SmartTee);
    ASSERT_EQ(graph->Connect(*capture, PinChoice::Any(), *tee, PinChoice::Any()), S_OK);
    // Looked up after the connection, since the peer fields are filled in at enumeration.
    PinInfo out = pinNamed(*graph, *capture, "Capture");
    EXPECT_EQ(out.direction, PINDIR_OUTPUT);
    EXPECT_EQ(out.category, PIN_CATEGORY_CAPTURE);
    EXPECT_TRUE(out.carriesData);
    EXPECT_EQ(out.peerFilter, "Smart Tee");
    EXPECT_EQ(out.peerPin, "Input");
    // Checks that both subtypes are offered, whatever their order in the list.
    bool yuy2 = false, rgb = false;
    for (auto& t : out.types) {
        yuy2 = yuy2 || t.subtype == MEDIASUBTYPE_YUY2;
        rgb = rgb || t.subtype == MEDIASUBTYPE_RGB24;
    }
    EXPECT_TRUE(yuy2 && rgb);
    PinInfo analog = pinNamed(*graph, *capture, "Analog Video In");
    EXPECT_EQ(analog.direction, PINDIR_INPUT);
    // An analog pin is listed with a direction and a type like the others, but no data flows
    // through it.
    EXPECT_FALSE(analog.carriesData);
    // Asserted because the next line reads the first element.
    ASSERT_EQ(analog.types.size(), 1u);
    EXPECT_EQ(analog.types[0].majortype, MEDIATYPE_AnalogVideo);
    PinInfo preview = pinNamed(*graph, *tee, "Preview");
    // The tee's Preview pin has no category despite its name, so PinChoice::ByCategory is no way
    // to reach it.
    EXPECT_EQ(preview.category, GUID_NULL);
    EXPECT_TRUE(preview.peerFilter.empty());
}

// Grabs one sample of the capture pin's stream in the format set on it.
class FormatTest : public GraphTest, public ISampleGrabberCB {
  protected:
    // Keeps a copy of the first sample that has any bytes and ignores later ones, so the result is
    // one whole frame however long the graph runs.
    HRESULT SampleCB(double, const Sample& s) override {
        std::lock_guard lock(mutex_);
        if (bytes_.empty()) bytes_.assign(s.data, s.data + s.length);
        return S_OK;
    }
    // Not used here: SetCallback is given 0, which selects SampleCB.
    HRESULT BufferCB(double, const uint8_t*, int32_t) override { return S_OK; }

    // Runs capture, grabber and null renderer until one sample has arrived. It checks with EXPECT
    // because the fatal ASSERT macros cannot be used in a function that returns a value.
    std::vector<uint8_t> grab(const MediaType& format, MediaType* connected) {
        auto capture = device(DeviceCategory::VideoCapture, kTestVideoCapture);
        auto grabber = add(CLSID_SampleGrabber);
        auto null = add(CLSID_NullRenderer);
        StreamConfig* config = nullptr;
        EXPECT_EQ(graph->FindStreamConfig(*capture, PIN_CATEGORY_CAPTURE, &config), S_OK);
        EXPECT_EQ(config->SetFormat(format), S_OK);
        MediaType got;
        EXPECT_EQ(config->GetFormat(&got), S_OK);
        EXPECT_EQ(got, format);
        EXPECT_EQ(
            graph->Connect(*capture, PinChoice::ByCategory(PIN_CATEGORY_CAPTURE), *grabber, PinChoice::Any()),
            S_OK);
        EXPECT_EQ(graph->Connect(*grabber, PinChoice::Any(), *null, PinChoice::Any()), S_OK);
        InterfacePtr<ISampleGrabber> sg;
        EXPECT_EQ(QueryInterface(G_OBJECT(grabber->Element()), &sg), S_OK);
        // Set before Run so that the first sample is not missed.
        sg->SetCallback(this, 0);
        EXPECT_EQ(graph->Run(), S_OK);
        // Waits at most 100 times 10 ms, about a second. If nothing arrives the result is empty
        // and the caller's size check fails.
        for (int i = 0; i < 100; ++i) {
            {
                // Locked in its own block so that the mutex is free during the sleep; otherwise
                // SampleCB could hardly get in.
                std::lock_guard lock(mutex_);
                if (!bytes_.empty()) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        sg->GetConnectedMediaType(connected);
        EXPECT_EQ(graph->Stop(), S_OK);
        // The grabber holds a plain pointer to this fixture, so it is cleared before the fixture
        // goes away.
        sg->SetCallback(nullptr, 0);
        // Taken only after Stop: held across it, it could block a SampleCB that the stop has to
        // wait for.
        std::lock_guard lock(mutex_);
        return bytes_;
    }

    std::mutex mutex_;
    std::vector<uint8_t> bytes_;
};

TEST_F(FormatTest, ACapturePinDeliversTheFormatSetOnIt) {
    MediaType connected;
    auto bytes = grab(MakeVideoType(MEDIASUBTYPE_YUY2, 640, 480, 333667), &connected);
    // YUY2 takes two bytes a pixel, so a frame is 640 * 480 * 2 = 614400 bytes.
    EXPECT_EQ(bytes.size(), 640u * 480 * 2);
    EXPECT_EQ(connected.bitmapHeader()->biWidth, 640);
}

TEST_F(FormatTest, BottomUpRgb24ArrivesBottomRowFirst) {
    // The test picture is red above, blue below; the first buffer line of a bottom-up frame is the
    // picture's bottom row.
    MediaType connected;
    auto bytes = grab(MakeVideoType(MEDIASUBTYPE_RGB24, 320, 240, 333667), &connected);
    // A line is 320 * 3 = 960 bytes, a multiple of four, so it has no padding. The indexes below
    // rely on this size.
    ASSERT_EQ(bytes.size(), 320u * 3 * 240);
    EXPECT_EQ(connected.bitmapHeader()->biHeight, 240);
    const size_t px = 3 * 100;  // a pixel past the frame-number stamp
    // RGB24 is stored blue, green, red: offset 0 of a pixel is blue and offset 2 is red.
    EXPECT_EQ(bytes[px], 255);  // blue
    EXPECT_EQ(bytes[px + 2], 0);
    // 960 * 239 + 300 = 229740, the same column in the last of the 240 lines.
    const size_t lastLine = 320u * 3 * 239 + px;
    EXPECT_EQ(bytes[lastLine + 2], 255);  // red: the picture's top row comes last
}

TEST_F(FormatTest, TopDownRgb24ArrivesTopRowFirst) {
    MediaType connected;
    // A negative height means top-down rows. The size is computed from its magnitude and stays the
    // same.
    auto bytes = grab(MakeVideoType(MEDIASUBTYPE_RGB24, 320, -240, 333667), &connected);
    ASSERT_EQ(bytes.size(), 320u * 3 * 240);
    EXPECT_EQ(connected.bitmapHeader()->biHeight, -240);
    // The same byte is 0 in the bottom-up test, so the two tests together pin down the row order.
    EXPECT_EQ(bytes[3 * 100 + 2], 255);  // red
}

TEST_F(GraphTest, AFormatThePinCannotProduceIsRefused) {
    auto capture = device(DeviceCategory::VideoCapture, kTestVideoCapture);
    StreamConfig* config = nullptr;
    ASSERT_EQ(graph->FindStreamConfig(*capture, PIN_CATEGORY_CAPTURE, &config), S_OK);
    // UYVY holds the same samples as YUY2 in another byte order; the pin refuses it rather than
    // delivering something else.
    EXPECT_EQ(config->SetFormat(MakeVideoType(MEDIASUBTYPE_UYVY, 320, 240, 333667)), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(config->SetFormat(MakePcmType(48000, 2, 16)), VFW_E_INVALIDMEDIATYPE);
    // The device has a capture pin but none in the preview category, and the search does not
    // settle for the other one.
    EXPECT_EQ(graph->FindStreamConfig(*capture, PIN_CATEGORY_PREVIEW, &config), VFW_E_NOT_FOUND);
}

}  // namespace
