// Inputs, mute, sound modes, picture properties and pin lookup over the simulated card and sound
// card (what their crossbar, sound and pictures then do), a crossbar that lacks pin types, and
// every call without the filter or interface it needs.

#include <gtest/gtest.h>

#include "AudioAnalysis.h"
#include "DeviceTesting.h"
#include "ScriptedCrossbar.h"
#include "TunerackRig.h"

namespace {

using namespace tvapi;
using devices::SimulatedCard;
using devices::SimulatedSoundCard;
using testsupport::ScriptedCrossbar;
using testsupport::TunerackRig;

// Each test starts with a fresh card and a rig whose filters are loaded. The tests change state
// through input() and mostly check it on the simulated devices themselves, not just through the
// matching getter.
class Devices : public testsupport::FreshCard {
  protected:
    void SetUp() override {
        FreshCard::SetUp();
        // A fatal failure in SetUp makes Google Test skip the test body, so no test runs on a rig
        // that is only partly loaded.
        ASSERT_TRUE(rig_.Load());
    }
    CTVInput& input() { return rig_.input; }
    TunerackRig rig_;
};

TEST_F(Devices, EachInputRoutesTheCrossbarAndTheTunersInputType) {
    auto card = SimulatedCard::Instance();
    struct Case {
        _INPUT_SOURCE input;
        int32_t video, audio;
        // The tuner's input type after the call, which only cable and antenna change. The order of
        // the cases shows it: S-video comes after cable and still finds the cable type, and
        // antenna then sets it back.
        devices::TunerInputType type;
        devices::Scene scene;
    };
    using devices::Scene;
    const Case cases[] = {
        {INPUT_SOURCE_COMPOSITE, devices::kCrossbarVideoComposite, devices::kCrossbarAudioLine,
         devices::TunerInputAntenna, Scene::Composite},
        {INPUT_SOURCE_CABLE, devices::kCrossbarVideoTuner, devices::kCrossbarAudioTuner,
         devices::TunerInputCable, Scene::ColourBars},
        {INPUT_SOURCE_SVIDEO, devices::kCrossbarVideoSVideo, devices::kCrossbarAudioLine,
         devices::TunerInputCable, Scene::SVideo},
        {INPUT_SOURCE_ANTENNA, devices::kCrossbarVideoTuner, devices::kCrossbarAudioTuner,
         devices::TunerInputAntenna, Scene::ColourBars},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(input().SetInputMode(c.input), TVAPI_OK) << c.input;
        // The channel is set in every round, also for composite and S-video, where the scene must
        // still be the one of the routed input and not the tuner's picture.
        ASSERT_EQ(input().SetChannel(c.input == INPUT_SOURCE_CABLE ? 25 : 1), TVAPI_OK);
        int32_t video = -5, audio = -5;
        // The routes are read from the card and not from GetInputMode, so an error shared by the
        // setter and the getter can't hide itself. That both agree is checked at the end of the
        // round.
        ASSERT_EQ(card->RoutedTo(devices::kCrossbarVideoDecoderOut, &video), media::S_OK);
        ASSERT_EQ(card->RoutedTo(devices::kCrossbarAudioDecoderOut, &audio), media::S_OK);
        EXPECT_EQ(video, c.video) << c.input;
        EXPECT_EQ(audio, c.audio) << c.input;
        devices::TunerInputType type{};
        ASSERT_EQ(card->GetInputType(0, &type), media::S_OK);
        EXPECT_EQ(type, c.type) << c.input;
        EXPECT_EQ(card->Picture().scene, c.scene) << c.input;
        _INPUT_SOURCE back = _INPUT_SOURCE(-1);
        ASSERT_EQ(input().GetInputMode(&back), TVAPI_OK);
        EXPECT_EQ(back, c.input);
    }

    // Four and above change neither the tuner nor the crossbar.
    for (int32_t other : {4, 5, -1}) {
        // The call succeeds although it does nothing. The antenna input and channel 1 checked
        // below are what the last case of the table left.
        EXPECT_EQ(input().SetInputMode(_INPUT_SOURCE(other)), TVAPI_OK);
        _INPUT_SOURCE back{};
        ASSERT_EQ(input().GetInputMode(&back), TVAPI_OK);
        EXPECT_EQ(back, INPUT_SOURCE_ANTENNA) << other;
        EXPECT_EQ(card->Channel(), 1);
    }
}

TEST_F(Devices, MuteSilencesTheCapturedSoundAndUnmuteBringsTheChannelBack) {
    ASSERT_EQ(input().InitAudioCapture("AUX"), TVAPI_OK);
    ASSERT_EQ(input().SetChannel(1), TVAPI_OK);  // mono, 400 Hz
    testsupport::CaptureRun run(devices::kSimulatedSoundCardName);
    ASSERT_TRUE(run.ok());
    ASSERT_EQ(run.Run(), media::S_OK);
    // Each listen first drops what was captured before the change, then takes 250 ms of new sound.
    // Without the drain, old samples would blur the result of a mute or an input change.
    auto listen = [&] {
        run.Drain(0, 2);  // made before the change
        return run.Sound(std::chrono::milliseconds(250));
    };
    auto sound = listen();
    // The tone may lie between -7.5 and -4.5 dB; -6 dB is about half the reference amplitude. The
    // limit for silence, -60 dB, is a thousandth of it.
    EXPECT_NEAR(testsupport::ToneLevelDb(sound, 0, 400), -6, 1.5);
    ASSERT_EQ(input().Mute(1), TVAPI_OK);
    sound = listen();
    EXPECT_LT(testsupport::SideLevelDb(sound, 0), -60);
    EXPECT_LT(testsupport::SideLevelDb(sound, 1), -60);
    ASSERT_EQ(input().Mute(0), TVAPI_OK);
    sound = listen();
    // Unmuting alone must bring the tone back: the channel isn't set again. It is mono, so both
    // sides carry the same 400 Hz.
    EXPECT_NEAR(testsupport::ToneLevelDb(sound, 0, 400), -6, 1.5);
    EXPECT_NEAR(testsupport::ToneLevelDb(sound, 1, 400), -6, 1.5);

    // The enabled capture input chooses what is recorded: nothing is plugged into the microphone.
    ASSERT_EQ(input().EnableAudioCapturePin("mic", 1), TVAPI_OK);
    EXPECT_EQ(SimulatedSoundCard::Instance()->CapturedInput(), "Mic");
    EXPECT_LT(testsupport::SideLevelDb(listen(), 0), -60);
    // Two letters are enough to find the AUX pin. Its tone returning shows that the silence before
    // came from the choice of input and not from a lost capture.
    ASSERT_EQ(input().EnableAudioCapturePin("AU", 1), TVAPI_OK);
    EXPECT_NEAR(testsupport::ToneLevelDb(listen(), 0, 400), -6, 1.5);
    EXPECT_EQ(run.Stop(), media::S_OK);
}

// The given name has to be the beginning of a pin's name, not the other way round: "li" finds
// Line, but "AUXX" is longer than AUX and finds nothing. Only the sound card's input pins are
// candidates.
TEST_F(Devices, AudioPinsAreFoundByACaseInsensitivePrefixOfTheGivenName) {
    struct Case {
        const char* name;
        uint32_t rc;
        const char* pin;
    };
    const Case cases[] = {{"AUX", TVAPI_OK, "AUX"},
                          {"aux", TVAPI_OK, "AUX"},
                          {"li", TVAPI_OK, "Line"},
                          {"MIC", TVAPI_OK, "Mic"},
                          {"", TVAPI_OK, "AUX"},
                          {"AUXX", TVAPI_ERR_NO_GRAPH, nullptr},
                          {"Capture", TVAPI_ERR_NO_GRAPH, nullptr},  // an output pin
                          {"Speaker", TVAPI_ERR_NO_GRAPH, nullptr}};
    for (const Case& c : cases) {
        // Starts as an invalid non-null pointer, so the null expected for an unknown name must
        // have been written by FindAudioPin.
        media::GraphPin* pin = reinterpret_cast<media::GraphPin*>(1);
        ASSERT_EQ(input().FindAudioPin(&pin, c.name), c.rc) << c.name;
        if (c.pin) {
            ASSERT_NE(pin, nullptr);
            EXPECT_EQ(pin->Name(), c.pin);
        } else {
            EXPECT_EQ(pin, nullptr);
        }
    }
    // InitAudioCapture does more than look the pin up: it also enables it, so the sound card
    // records from Line right away.
    ASSERT_EQ(input().InitAudioCapture("line"), TVAPI_OK);
    EXPECT_EQ(SimulatedSoundCard::Instance()->CapturedInput(), "Line");
    EXPECT_EQ(input().InitAudioCapture("Speaker"), TVAPI_ERR_NO_GRAPH);
    EXPECT_EQ(input().EnableAudioCapturePin("Speaker", 1), TVAPI_ERR_NO_GRAPH);
    // Enabling one input replaces the one recorded before, here Line. The same call with 0
    // disables it again.
    EXPECT_EQ(input().EnableAudioCapturePin("AUX", 1), TVAPI_OK);
    EXPECT_EQ(SimulatedSoundCard::Instance()->CapturedInput(), "AUX");
    EXPECT_EQ(input().EnableAudioCapturePin("AUX", 0), TVAPI_OK);
    EXPECT_EQ(SimulatedSoundCard::Instance()->CapturedInput(), "");
}

TEST_F(Devices, VideoOutPinsAndTheirMediaTypes) {
    media::GraphPin* capture = nullptr;
    media::GraphPin* preview = nullptr;
    ASSERT_EQ(input().FindVideoOutPin(&capture, 1), TVAPI_OK);
    ASSERT_EQ(input().FindVideoOutPin(&preview, 0), TVAPI_OK);
    // The card names these pins with the Japanese words for capture and preview, so a search by an
    // English name would not find them.
    EXPECT_EQ(capture->Name(), "キャプチャ");
    EXPECT_EQ(preview->Name(), "プレビュー");
    media::GraphPin* other = nullptr;
    // Only 1 selects the capture pin; 2 gives the preview pin just as 0 does.
    ASSERT_EQ(input().FindVideoOutPin(&other, 2), TVAPI_OK);
    EXPECT_EQ(other, preview);

    std::unique_ptr<media::AM_MEDIA_TYPE> type;
    // The media type is handed over in a unique_ptr, so the caller owns it. Later calls with the
    // same variable replace what it held.
    ASSERT_EQ(input().FindMediaType(capture, media::MEDIASUBTYPE_YUY2, &type), TVAPI_OK);
    ASSERT_TRUE(type);
    EXPECT_EQ(type->subtype, media::MEDIASUBTYPE_YUY2);
    EXPECT_EQ(type->majortype, media::MEDIATYPE_Video);
    ASSERT_EQ(input().FindMediaType(preview, media::MEDIASUBTYPE_RGB24, &type), TVAPI_OK);
    EXPECT_EQ(type->subtype, media::MEDIASUBTYPE_RGB24);
    // The pin doesn't offer this subtype. The variable still holds the RGB24 type from the call
    // before, so finding it empty afterwards shows that a failed search clears it.
    EXPECT_EQ(input().FindMediaType(capture, media::MEDIASUBTYPE_MPEG2_VIDEO, &type),
              TVAPI_ERR_INVALID_HANDLE);
    EXPECT_FALSE(type);
    // The failed search left the variable empty, so it is filled again; otherwise the null check
    // after the next call would prove nothing.
    type = std::make_unique<media::AM_MEDIA_TYPE>();
    EXPECT_EQ(input().FindMediaType(nullptr, media::MEDIASUBTYPE_YUY2, &type), TVAPI_ERR_INVALID_HANDLE);
    EXPECT_FALSE(type);  // written null first
}

TEST_F(Devices, VoiceModesRoundTripOnABilingualChannel) {
    ASSERT_EQ(input().SetChannel(4), TVAPI_OK);
    for (_VOICE_MODE mode :
         {VOICE_MODE_MAIN, VOICE_MODE_SUB, VOICE_MODE_MAIN_SUB, VOICE_MODE_MONO, VOICE_MODE_STEREO}) {
        // Each mode is set and read back at once. Stereo is the last of the list, which is why the
        // card itself is expected to be in stereo after the loop.
        ASSERT_EQ(input().SetVoiceMode(mode), TVAPI_OK) << mode;
        _VOICE_MODE back = _VOICE_MODE(0);
        ASSERT_EQ(input().GetVoiceMode(&back), TVAPI_OK) << mode;
        EXPECT_EQ(back, mode);
    }
    EXPECT_EQ(SimulatedCard::Instance()->AudioMode(), devices::AMTVAUDIO_MODE_STEREO);
    // A call must name exactly one mode: 0 has no bit set, 3 has two, 32 lies just above the
    // supported mask of 31, and -1 has every bit.
    for (int32_t bad : {0, 3, 32, -1})
        EXPECT_EQ(input().SetVoiceMode(_VOICE_MODE(bad)), TVAPI_ERR_INVALID_PARAM) << bad;
}

// The supported mask belongs to the card and stays 31, that is 1+2+4+8+16, on each channel. The
// available mask follows the broadcast, and mono is in it even on a channel where nothing is
// received.
TEST_F(Devices, SupportedAndAvailableVoiceModesFollowTheBroadcast) {
    struct Case {
        int32_t channel;
        uint32_t available;
    };
    const Case cases[] = {
        {1, VOICE_MODE_MONO},
        {3, VOICE_MODE_MONO | VOICE_MODE_STEREO},
        {4, VOICE_MODE_MONO | VOICE_MODE_MAIN | VOICE_MODE_SUB | VOICE_MODE_MAIN_SUB},
        {2, VOICE_MODE_MONO},  // nothing received
    };
    for (const Case& c : cases) {
        ASSERT_EQ(input().SetChannel(c.channel), TVAPI_OK);
        uint32_t supported = 0, available = 0;
        ASSERT_EQ(input().GetHWSupportVoiceMode(&supported), TVAPI_OK);
        ASSERT_EQ(input().GetAvailableVoiceMode(&available), TVAPI_OK);
        EXPECT_EQ(supported, 31u) << c.channel;
        EXPECT_EQ(available, c.available) << c.channel;
    }
}

TEST_F(Devices, PictureRangesAreTheCardsAndUnknownIdsAreRefused) {
    struct Case {
        // Kept as a plain integer so that the table can also hold 10 and -1, which are no property
        // ids; the calls cast it.
        int32_t id;
        uint32_t rc;
        tag_VIDEO_PROP_RANGE range;
    };
    // There are two kinds of refusal: an id that is known but that this card doesn't offer gives
    // TVAPI_ERR_GET, while an id outside the known ones gives TVAPI_ERR_INVALID_PARAM. Gain,
    // number 9, is the last known id, so 10 is the first one beyond.
    const Case cases[] = {
        {VIDEO_PROP_BRIGHTNESS, TVAPI_OK, {0, 255, 1, 128}},
        {VIDEO_PROP_CONTRAST, TVAPI_OK, {0, 255, 1, 128}},
        {VIDEO_PROP_HUE, TVAPI_OK, {-180, 180, 1, 0}},
        {VIDEO_PROP_SATURATION, TVAPI_OK, {0, 255, 1, 128}},
        {VIDEO_PROP_SHARPNESS, TVAPI_ERR_GET, {}},
        {VIDEO_PROP_GAMMA, TVAPI_OK, {1, 500, 1, 100}},
        {VIDEO_PROP_COLORENABLE, TVAPI_OK, {0, 1, 1, 1}},
        {VIDEO_PROP_WHITEBALANCE, TVAPI_ERR_GET, {}},
        {VIDEO_PROP_BACKLIGHTCOMPENSATION, TVAPI_ERR_GET, {}},
        {VIDEO_PROP_GAIN, TVAPI_ERR_GET, {}},
        {10, TVAPI_ERR_INVALID_PARAM, {}},
        {-1, TVAPI_ERR_INVALID_PARAM, {}},
    };
    for (const Case& c : cases) {
        tag_VIDEO_PROP_RANGE r{};
        ASSERT_EQ(input().GetVideoPropertyRange(_VIDEO_PROP_ID(c.id), &r), c.rc) << c.id;
        // Refused ids have no range to compare, which is why their table entries are left empty.
        if (c.rc != TVAPI_OK) continue;
        EXPECT_EQ(r.lMin, c.range.lMin) << c.id;
        EXPECT_EQ(r.lMax, c.range.lMax) << c.id;
        EXPECT_EQ(r.lSteppingDelta, c.range.lSteppingDelta) << c.id;
        EXPECT_EQ(r.lDefault, c.range.lDefault) << c.id;
        // -1000 lies outside every range in the table, so it can't be mistaken for a value that
        // was read. On a fresh card the current value must equal the default.
        int32_t value = -1000;
        ASSERT_EQ(input().GetVideoProperty(_VIDEO_PROP_ID(c.id), &value), TVAPI_OK);
        EXPECT_EQ(value, c.range.lDefault);
        ASSERT_EQ(input().SetVideoProperty(_VIDEO_PROP_ID(c.id), c.range.lMax), TVAPI_OK);
        ASSERT_EQ(input().GetVideoProperty(_VIDEO_PROP_ID(c.id), &value), TVAPI_OK);
        EXPECT_EQ(value, c.range.lMax);
        // The maximum itself was accepted just above; one more, such as 256 for brightness, is
        // refused. The code is TVAPI_ERR_GET although this is a set call.
        EXPECT_EQ(input().SetVideoProperty(_VIDEO_PROP_ID(c.id), c.range.lMax + 1), TVAPI_ERR_GET);
    }
    int32_t value = 0;
    EXPECT_EQ(input().GetVideoProperty(_VIDEO_PROP_ID(10), &value), TVAPI_ERR_INVALID_PARAM);
    EXPECT_EQ(input().SetVideoProperty(_VIDEO_PROP_ID(10), 0), TVAPI_ERR_INVALID_PARAM);
    EXPECT_EQ(input().GetPropID(_VIDEO_PROP_ID(10), &value), TVAPI_ERR_INVALID_PARAM);
    ASSERT_EQ(input().GetPropID(VIDEO_PROP_GAIN, &value), TVAPI_OK);
    EXPECT_EQ(value, 9);
    uint32_t size = 77;
    // GetCaptureSize reports success but writes nothing: the 77 put in beforehand is still there.
    EXPECT_EQ(input().GetCaptureSize(&size), TVAPI_OK);
    EXPECT_EQ(size, 77u);
}

// YUY2 stores pixels as Y U Y V, so the luma is in the even bytes and makes up half of them. For
// the bytes 10, 128, 30, 128 the result is (10 + 30) / 2 = 20. An empty frame gives 0 / 0, a NaN,
// which makes the comparison in the test fail.
double MeanLuma(const std::vector<uint8_t>& yuy2) {
    double sum = 0;
    for (size_t i = 0; i < yuy2.size(); i += 2)
        sum += yuy2[i];
    return sum / double(yuy2.size() / 2);
}

TEST_F(Devices, RaisingBrightnessRaisesTheLumaOfCapturedFrames) {
    ASSERT_EQ(input().SetChannel(12), TVAPI_OK);
    // The capture is asked for YUY2 because MeanLuma only understands that layout.
    const media::MediaType type = media::MakeVideoType(media::MEDIASUBTYPE_YUY2, 720, 480, 333667);
    testsupport::CaptureRun run(std::string(devices::kSimulatedCardName) + devices::kCaptureSuffix, &type,
                                nullptr);
    ASSERT_TRUE(run.ok());
    ASSERT_EQ(run.Run(), media::S_OK);
    // The frames already waiting were made with the old brightness, so they are dropped before one
    // is measured. The lambda returns a value, which rules out ASSERT; hence the EXPECT.
    auto luma = [&] {
        run.Drain(0);
        std::vector<uint8_t> frame;
        EXPECT_TRUE(run.Next(0, &frame, nullptr));
        return MeanLuma(frame);
    };
    const double normal = luma();
    // 200 is 72 above the default of 128, and the mean luma has to rise by more than 40. The
    // margin leaves the card free to scale the setting.
    ASSERT_EQ(input().SetVideoProperty(VIDEO_PROP_BRIGHTNESS, 200), TVAPI_OK);
    EXPECT_GT(luma(), normal + 40);
    EXPECT_EQ(run.Stop(), media::S_OK);
}

// ---- Without the filters or interfaces ----

class Unloaded : public testsupport::FreshCard {};

// No filter was ever loaded. Calls that need a filter answer TVAPI_ERR_UNAVAILABLE, and calls that
// need an interface obtained from one answer TVAPI_ERR_INVALID_HANDLE, so the two tables separate
// them by code.
TEST_F(Unloaded, EveryCallNamesWhatIsMissing) {
    CTVInput input;
    _INPUT_SOURCE source{};
    uint32_t value = 5, count = 4, list[4] = {};
    int32_t prop = 0;
    _VOICE_MODE mode{};
    tag_VIDEO_PROP_RANGE range{};
    media::GraphPin* pin = nullptr;
    // The calls run while the table is being built, in the order written; the loop afterwards only
    // compares their codes. A new entry therefore also sees what the earlier ones did to the
    // shared variables.
    const std::pair<const char*, uint32_t> cases[] = {
        {"InitTVTuner", input.InitTVTuner()},
        {"InitTVAudio", input.InitTVAudio()},
        {"InitCrossBar", input.InitCrossBar()},
        {"InitVideoCapture", input.InitVideoCapture(nullptr)},
        {"InitAudioCapture", input.InitAudioCapture("AUX")},
        {"EnableAudioCapturePin", input.EnableAudioCapturePin("AUX", 1)},
        {"GetVideoProperty", input.GetVideoProperty(VIDEO_PROP_HUE, &prop)},
        {"SetVideoProperty", input.SetVideoProperty(VIDEO_PROP_HUE, 0)},
        {"GetVideoPropertyRange", input.GetVideoPropertyRange(VIDEO_PROP_HUE, &range)},
        {"FindAudioPin", input.FindAudioPin(&pin, "AUX")},
        {"FindVideoOutPin", input.FindVideoOutPin(&pin, 1)},
        {"AutoTuning", input.AutoTuning(list, &count, INPUT_SOURCE_ANTENNA, nullptr, 0)},
    };
    for (auto [name, rc] : cases)
        EXPECT_EQ(rc, TVAPI_ERR_UNAVAILABLE) << name;
    const std::pair<const char*, uint32_t> noInterface[] = {
        {"GetInputMode", input.GetInputMode(&source)},
        {"SetInputMode", input.SetInputMode(INPUT_SOURCE_COMPOSITE)},
        {"GetChannel", input.GetChannel(&value)},
        {"SetChannel", input.SetChannel(4)},
        {"Mute", input.Mute(1)},
        {"GetVoiceMode", input.GetVoiceMode(&mode)},
        {"SetVoiceMode", input.SetVoiceMode(VOICE_MODE_MONO)},
        {"GetHWSupportVoiceMode", input.GetHWSupportVoiceMode(&value)},
    };
    for (auto [name, rc] : noInterface)
        EXPECT_EQ(rc, TVAPI_ERR_INVALID_HANDLE) << name;
    EXPECT_EQ(value, 0u);  // the mask is cleared first
    // AutoTuning was given this count in the first table and must leave it alone when it can't
    // start.
    EXPECT_EQ(count, 4u);
    // Nothing was started, so the failed set-up frees nothing either.
    EXPECT_EQ(input.InitTVInput(nullptr), TVAPI_ERR_UNAVAILABLE);
    EXPECT_EQ(CARD_Free(), 0);
}

TEST_F(Unloaded, AFilterWithoutTheInterfaceFailsTheSetUpAndClosesTheRest) {
    // The rig is not loaded with Load(): the test fills the filter slots by hand, so that it can
    // put a wrong filter into one of them.
    TunerackRig rig;
    ASSERT_EQ(media::Graph::Create(&rig.graph), media::S_OK);
    const std::string card = devices::kSimulatedCardName;
    ASSERT_EQ(rig.graph->AddDevice(media::DeviceCategory::TvTuner, card + devices::kTunerSuffix,
                                   &rig.input.pTunerFilter),
              media::S_OK);
    // The TV audio slot holds the crossbar: it has no TV audio interface.
    ASSERT_EQ(rig.graph->AddDevice(media::DeviceCategory::Crossbar, card + devices::kCrossbarSuffix,
                                   &rig.input.pTVAudioFilter),
              media::S_OK);
    // The same filter also serves as the crossbar, where it fits. The TV audio interface is then
    // the only thing the set-up lacks.
    rig.input.pCrossbarFilter = rig.input.pTVAudioFilter;
    ASSERT_EQ(rig.graph->AddDevice(media::DeviceCategory::VideoCapture, card + devices::kCaptureSuffix,
                                   &rig.input.pVideoCaptureFilter),
              media::S_OK);
    // The slot is filled, so the code is the one for a missing interface and not the
    // TVAPI_ERR_UNAVAILABLE of an empty slot.
    EXPECT_EQ(rig.input.InitTVInput(rig.graph.get()), TVAPI_ERR_INVALID_HANDLE);
    uint32_t channel = 0;
    EXPECT_EQ(rig.input.GetChannel(&channel), TVAPI_ERR_INVALID_HANDLE);  // the tuner was let go again
    EXPECT_EQ(CARD_Free(), 0);
    // Run one by one, the crossbar step succeeds and the TV audio step fails with the code of the
    // whole set-up, which shows where it stopped.
    EXPECT_EQ(rig.input.InitCrossBar(), TVAPI_OK);
    EXPECT_EQ(rig.input.InitTVAudio(), TVAPI_ERR_INVALID_HANDLE);
    // The same check for the tuner step, with the capture filter standing in a slot where it has
    // no tuner interface.
    rig.input.pTunerFilter = rig.input.pVideoCaptureFilter;
    EXPECT_EQ(rig.input.InitTVTuner(), TVAPI_ERR_INVALID_HANDLE);
}

// ---- A crossbar that lacks pin types ----

class GappedCrossbar : public testsupport::FreshCard {
  protected:
    using Type = devices::PhysicalConnectorType;
    // The scripted crossbar has to be installed before the rig loads, since the rig looks it up by
    // name. A pin's place in each list is its number in the recorded routes.
    void load(std::vector<Type> inputs, std::vector<Type> outputs) {
        crossbar_ = &ScriptedCrossbar::Install(std::move(inputs), std::move(outputs));
        // Inside a helper, ASSERT only leaves the helper: the calling test would still go on after
        // a failed load.
        ASSERT_TRUE(rig_.Load(devices::kSimulatedCardName, devices::kSimulatedSoundCardName,
                              testsupport::kScriptedCrossbar));
        // Forgets the routes made while loading, so that the tests compare only those of their own
        // calls.
        crossbar_->ClearRoutes();
    }
    using Routes = std::vector<std::pair<int32_t, int32_t>>;
    // Points to the object returned by Install; the fixture doesn't own it.
    ScriptedCrossbar* crossbar_ = nullptr;
    TunerackRig rig_;
};

TEST_F(GappedCrossbar, ARouteThroughAMissingPinIsRefusedAndNothingElseIsTouched) {
    using namespace devices;
    // No S-video and no line sound; pin 1 cannot be read.
    load(
        {PhysConn_Video_Composite, ScriptedCrossbar::kUnreadable, PhysConn_Video_Tuner, PhysConn_Audio_Tuner},
        {PhysConn_Video_VideoDecoder, PhysConn_Audio_AudioDecoder});
    EXPECT_EQ(rig_.input.SetInputMode(INPUT_SOURCE_SVIDEO), TVAPI_ERR_SET);
    EXPECT_TRUE(crossbar_->Routes().empty());
    // The picture is routed before the sound is looked up, so the call fails half way and leaves
    // the video route {0, 0} in place. For S-video the first pin was already missing and nothing
    // was routed.
    EXPECT_EQ(rig_.input.SetInputMode(INPUT_SOURCE_COMPOSITE), TVAPI_ERR_SET);  // its sound is missing
    EXPECT_EQ(crossbar_->Routes(), (Routes{{0, 0}}));
    crossbar_->ClearRoutes();
    EXPECT_EQ(rig_.input.SetInputMode(INPUT_SOURCE_ANTENNA), TVAPI_OK);
    // Pairs are output, then input: video output 0 takes input 2 and audio output 1 takes input 3.
    // The unreadable pin 1 is skipped but keeps its number, or these would be 1 and 2.
    EXPECT_EQ(crossbar_->Routes(), (Routes{{0, 2}, {1, 3}}));
    _INPUT_SOURCE back{};
    ASSERT_EQ(rig_.input.GetInputMode(&back), TVAPI_OK);
    EXPECT_EQ(back, INPUT_SOURCE_ANTENNA);
    // Routed to a pin of no recorded type, or to nothing: the input is unknown.
    for (int32_t routed : {1, -1}) {
        crossbar_->SetRouted(0, routed);
        EXPECT_EQ(rig_.input.GetInputMode(&back), TVAPI_ERR_GET) << routed;
    }
}

TEST_F(GappedCrossbar, WithoutTheAudioDecoderOutputMuteIsRefused) {
    using namespace devices;
    load({PhysConn_Video_Tuner, PhysConn_Audio_Tuner}, {PhysConn_Video_VideoDecoder});
    // Muting acts on the audio decoder output. Without that pin the call fails and must not touch
    // the video route instead.
    EXPECT_EQ(rig_.input.Mute(1), TVAPI_ERR_SET);
    EXPECT_TRUE(crossbar_->Routes().empty());
}

TEST_F(GappedCrossbar, TheLaterPinOfATypeWinsAndARefusedRouteGivesSetFailed) {
    using namespace devices;
    load({PhysConn_Video_Tuner, PhysConn_Audio_Tuner, PhysConn_Video_Tuner, PhysConn_Audio_Line,
          PhysConn_Video_Composite},
         {PhysConn_Video_VideoDecoder, PhysConn_Audio_AudioDecoder});
    EXPECT_EQ(rig_.input.SetInputMode(INPUT_SOURCE_CABLE), TVAPI_OK);
    // Inputs 0 and 2 are both tuner video, and the later one is used. Tuner sound exists only
    // once, at input 1.
    EXPECT_EQ(crossbar_->Routes(), (Routes{{0, 2}, {1, 1}}));
    // Input 4 is the composite pin. It exists this time, so the failure comes from the crossbar
    // refusing the route, yet the code is the same as for a missing pin.
    crossbar_->RefuseRoutesTo(4);
    EXPECT_EQ(rig_.input.SetInputMode(INPUT_SOURCE_COMPOSITE), TVAPI_ERR_SET);
}

}  // namespace
