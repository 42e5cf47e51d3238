// One table of contract tests per device kind, run against each card backend: the simulated card
// and the V4L2 backend over its fake device. Both receive the built-in stations.

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "CardDevices.h"
#include "Cardlink.h"
#include "DeviceFilters.h"
#include "DeviceTesting.h"
#include "FakeV4l2Device.h"
#include "IAMAnalogVideoDecoder.h"
#include "IAMCrossbar.h"
#include "IAMTVAudio.h"
#include "IAMTVTuner.h"
#include "IAMVideoProcAmp.h"
#include "SimulatedCard.h"
#include "SimulatedVideoSource.h"
#include "V4l2SystemCalls.h"

namespace {

using namespace devices;
using media::DeviceCategory;
using media::E_INVALIDARG;
using media::S_FALSE;
using media::S_OK;

enum class Backend { Simulated, V4l2 };

// Runs each test once per backend. The tests reach the card only through its name and the
// interfaces looked up with it, so one set of expectations serves both.
class CardContract : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SimulatedCard::Instance()->Reset();
        // The fake device has to exist before the interfaces are looked up, since they are found
        // under its card name.
        if (GetParam() == Backend::V4l2) fake_ = std::make_unique<testsupport::FakeV4l2Device>();
        name_ = GetParam() == Backend::V4l2 ? testsupport::FakeV4l2Device::kCardName : kSimulatedCardName;
        tuner_ = testsupport::DeviceInterface<IAMTVTuner>(DeviceCategory::TvTuner, name_ + kTunerSuffix);
        audio_ = testsupport::DeviceInterface<IAMTVAudio>(DeviceCategory::TvAudio, name_ + kTvAudioSuffix);
        crossbar_ =
            testsupport::DeviceInterface<IAMCrossbar>(DeviceCategory::Crossbar, name_ + kCrossbarSuffix);
        decoder_ = testsupport::DeviceInterface<IAMAnalogVideoDecoder>(DeviceCategory::VideoCapture,
                                                                       name_ + kCaptureSuffix);
        procAmp_ = testsupport::DeviceInterface<IAMVideoProcAmp>(DeviceCategory::VideoCapture,
                                                                 name_ + kCaptureSuffix);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // five interfaces without checking them.
        ASSERT_TRUE(tuner_ && audio_ && crossbar_ && decoder_ && procAmp_) << name_;
        // Channel numbers in the tests mean antenna channels until a test switches the input
        // itself.
        ASSERT_EQ(tuner_->put_InputType(0, TunerInputAntenna), S_OK);
    }
    void TearDown() override {
        // The interfaces are let go before the fake device, so that no filter outlives the device
        // it works on.
        tuner_.reset();
        audio_.reset();
        crossbar_.reset();
        decoder_.reset();
        procAmp_.reset();
        fake_.reset();
    }
    // Tunes and lets the tuner lock.
    void tune(int32_t channel) {
        int32_t found = 0;
        // An ASSERT in a helper returns from the helper only. The calling test goes on with the
        // failure recorded.
        ASSERT_EQ(tuner_->AutoTune(channel, &found), S_OK);
    }

    // Stays null for the simulated card.
    std::unique_ptr<testsupport::FakeV4l2Device> fake_;
    std::string name_;
    testsupport::CardInterfaces card_;
    // These are other names for card_'s members, not second owners: resetting one empties card_.
    // card_ must stay declared before them, as members are set up in order of declaration.
    media::InterfacePtr<IAMTVTuner>& tuner_ = card_.tuner;
    media::InterfacePtr<IAMTVAudio>& audio_ = card_.audio;
    media::InterfacePtr<IAMCrossbar>& crossbar_ = card_.crossbar;
    media::InterfacePtr<IAMAnalogVideoDecoder>& decoder_ = card_.decoder;
    media::InterfacePtr<IAMVideoProcAmp>& procAmp_ = card_.procAmp;
};

TEST_P(CardContract, TunerCountryAndInputType) {
    int32_t country = 0;
    // Countries are telephone codes: 81 is Japan, the one these cards accept, and 1 is North
    // America.
    EXPECT_EQ(tuner_->put_CountryCode(81), S_OK);
    EXPECT_EQ(tuner_->get_CountryCode(&country), S_OK);
    EXPECT_EQ(country, 81);
    EXPECT_EQ(tuner_->put_CountryCode(1), E_INVALIDARG);
    TunerInputType type;
    EXPECT_EQ(tuner_->put_InputType(0, TunerInputCable), S_OK);
    EXPECT_EQ(tuner_->get_InputType(0, &type), S_OK);
    EXPECT_EQ(type, TunerInputCable);
    int32_t min = 0, max = 0;
    // The range belongs to the input type and not to the tuner as a whole, so it is asked for
    // again after each switch: 63 for cable, 62 for antenna.
    EXPECT_EQ(tuner_->ChannelMinMax(&min, &max), S_OK);
    EXPECT_EQ(max, 63);
    EXPECT_EQ(tuner_->put_InputType(1, TunerInputAntenna), E_INVALIDARG);  // one connection only
    EXPECT_EQ(tuner_->put_InputType(0, TunerInputAntenna), S_OK);
    EXPECT_EQ(tuner_->ChannelMinMax(&min, &max), S_OK);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 62);
}

TEST_P(CardContract, TunerChannels) {
    // put_Channel has three outcomes: S_OK with a station, S_FALSE for a valid channel without
    // one, and E_INVALIDARG outside the input's range. A signal of -1 marks the refused rows,
    // where none is looked for.
    const struct {
        TunerInputType type;
        int32_t channel;
        media::HRESULT put;
        int32_t signal;  // 1: a signal once locked
    } cases[] = {
        {TunerInputAntenna, 12, S_OK, 1},
        {TunerInputAntenna, 1, S_OK, 1},
        {TunerInputAntenna, 62, S_OK, 1},
        {TunerInputAntenna, 2, S_FALSE, 0},
        {TunerInputAntenna, 13, S_FALSE, 0},
        {TunerInputCable, 25, S_OK, 1},
        {TunerInputCable, 63, S_OK, 1},
        {TunerInputAntenna, 0, E_INVALIDARG, -1},
        {TunerInputAntenna, 63, E_INVALIDARG, -1},
        {TunerInputCable, 64, E_INVALIDARG, -1},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << (k.type == TunerInputAntenna ? "antenna " : "cable ") << k.channel);
        ASSERT_EQ(tuner_->put_InputType(0, k.type), S_OK);
        int32_t before = 0, v = 0, a = 0;
        // Kept so that a refused channel can be shown to leave the tuner where it was.
        tuner_->get_Channel(&before, &v, &a);
        EXPECT_EQ(tuner_->put_Channel(k.channel, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), k.put);
        int32_t now = 0;
        EXPECT_EQ(tuner_->get_Channel(&now, &v, &a), S_OK);
        // S_FALSE still tunes: channel 2 becomes the current one though nothing is received there.
        // Only an invalid number keeps the earlier channel.
        EXPECT_EQ(now, k.put == E_INVALIDARG ? before : k.channel);
        if (k.signal < 0) continue;
        int32_t found = -1, strength = -1;
        // AutoTune succeeds even when it finds nothing. The answer is in found, 1 or 0, and not in
        // the return value.
        EXPECT_EQ(tuner_->AutoTune(k.channel, &found), S_OK);
        EXPECT_EQ(found, k.signal);
        EXPECT_EQ(tuner_->SignalPresent(&strength), S_OK);
        EXPECT_EQ(strength > 0, k.signal == 1);
        EXPECT_GE(strength, 0);  // never "unknown"
    }
}

TEST_P(CardContract, TheVendorLibraryTunesTheCardOfTheLastTunerFilter) {
    ASSERT_EQ(CARD_HWInit(), 1);
    // Antenna 12 (217250 kHz) as the vendor library writes it: with the intermediate frequency.
    const uint32_t divider = (217250 + 58750) * 16 / 1000;
    // The divider is 276000 x 16 / 1000 = 4416. It goes past the tuner interface, yet the signal
    // read through that interface below must follow it.
    EXPECT_EQ(CARD_I2CWriteDWord(0xC2, divider, kBandHighVhf), 1);
    // A short pause gives the tuner time to lock before the signal is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int32_t strength = 0;
    EXPECT_EQ(tuner_->SignalPresent(&strength), S_OK);
    EXPECT_GT(strength, 0);
    // Only 500 kHz above antenna 1's station at 91250, and already too far for the tuner to lock
    // on to it.
    EXPECT_EQ(CARD_I2CWriteDWord(0xC2, (91750 + 58750) * 16 / 1000, kBandLowVhf), 1);  // nothing at 91.75 MHz
    EXPECT_EQ(tuner_->SignalPresent(&strength), S_OK);
    EXPECT_EQ(strength, 0);
    EXPECT_EQ(CARD_I2CWriteDWord(0xC4, divider, kBandHighVhf), 0);  // no device at that address
    EXPECT_EQ(CARD_Free(), 1);
    EXPECT_EQ(CARD_I2CWriteDWord(0xC2, divider, kBandHighVhf), 0);  // not started
}

TEST_P(CardContract, TvAudioModes) {
    int32_t supported = 0;
    EXPECT_EQ(audio_->GetHardwareSupportedTVAudioModes(&supported), S_OK);
    // 0x73 is mono 0x01, stereo 0x02 and the three languages 0x10, 0x20 and 0x40. It describes the
    // hardware and does not change with the station.
    EXPECT_EQ(supported, 0x73);
    // The available modes do follow the station: channel 1 is mono, 3 stereo and 4 bilingual. With
    // nothing received, mono is still offered.
    const struct {
        int32_t channel;
        int32_t available;
    } stations[] = {
        {1, AMTVAUDIO_MODE_MONO},
        {3, AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_STEREO},
        {4, AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_LANG_B | AMTVAUDIO_MODE_LANG_C},
        {2, AMTVAUDIO_MODE_MONO},  // nothing received
    };
    for (auto& s : stations) {
        tune(s.channel);
        int32_t available = 0;
        EXPECT_EQ(audio_->GetAvailableTVAudioModes(&available), S_OK);
        EXPECT_EQ(available, s.available) << "channel " << s.channel;
    }
    // A single mode, or mono or stereo joined with one language, is accepted and read back
    // unchanged. The tuner is still on channel 2 with nothing received, so setting a mode does not
    // depend on the station offering it.
    for (int32_t mode : {0x01, 0x02, 0x10, 0x20, 0x40, 0x12, 0x22, 0x42, 0x11}) {
        int32_t read = 0;
        EXPECT_EQ(audio_->put_TVAudioMode(mode), S_OK) << mode;
        EXPECT_EQ(audio_->get_TVAudioMode(&read), S_OK);
        EXPECT_EQ(read, mode);
    }
    // Refused are no mode at all (0x00), mono with stereo (0x03), several languages at once (0x30,
    // 0x70) and bits outside the supported 0x73 (0x04, 0x100).
    for (int32_t mode : {0x00, 0x03, 0x30, 0x70, 0x04, 0x100})
        EXPECT_EQ(audio_->put_TVAudioMode(mode), E_INVALIDARG) << mode;
}

TEST_P(CardContract, CrossbarPinsAndRoutes) {
    int32_t outputs = 0, inputs = 0;
    EXPECT_EQ(crossbar_->get_PinCounts(&outputs, &inputs), S_OK);
    EXPECT_EQ(outputs, 2);
    EXPECT_EQ(inputs, 5);
    // The place in this list is the input's pin number, the one the routes below use: 0 to 2 are
    // video, 3 and 4 audio.
    const PhysicalConnectorType inputTypes[] = {PhysConn_Video_Composite, PhysConn_Video_Tuner,
                                                PhysConn_Video_SVideo, PhysConn_Audio_Tuner,
                                                PhysConn_Audio_Line};
    for (int32_t i = 0; i < 5; ++i) {
        int32_t related = -1;
        PhysicalConnectorType type;
        // The first argument picks the side: 1 for inputs, 0 for outputs.
        EXPECT_EQ(crossbar_->get_CrossbarPinInfo(1, i, &related, &type), S_OK);
        EXPECT_EQ(type, inputTypes[i]);
    }
    int32_t related;
    PhysicalConnectorType type;
    EXPECT_EQ(crossbar_->get_CrossbarPinInfo(0, 0, &related, &type), S_OK);
    EXPECT_EQ(type, PhysConn_Video_VideoDecoder);
    // The video output names output 1, the audio decoder, as its partner.
    EXPECT_EQ(related, 1);
    EXPECT_EQ(crossbar_->get_CrossbarPinInfo(0, 1, &related, &type), S_OK);
    EXPECT_EQ(type, PhysConn_Audio_AudioDecoder);
    EXPECT_EQ(crossbar_->get_CrossbarPinInfo(1, 5, &related, &type), E_INVALIDARG);

    // The order matters, as each route starts from what the one before left. Input -1 disconnects
    // an output. A video output takes only video inputs and the audio output only audio ones, and
    // the last row puts the tuner's picture back.
    const struct {
        int32_t output, input;
        media::HRESULT result;
    } routes[] = {{0, 0, S_OK},         {0, 2, S_OK},         {0, 1, S_OK},  {1, -1, S_OK},
                  {1, 4, S_OK},         {1, 3, S_OK},         {0, -1, S_OK}, {0, 3, E_INVALIDARG},
                  {1, 0, E_INVALIDARG}, {2, 0, E_INVALIDARG}, {0, 1, S_OK}};
    for (auto& r : routes) {
        int32_t before = -2;
        // Output 2 does not exist, so output 0 is asked in its place. The answer is not used for
        // that row.
        crossbar_->get_IsRoutedTo(r.output < 2 ? r.output : 0, &before);
        // CanRoute answers the question with S_FALSE where Route itself fails with E_INVALIDARG.
        // It is asked first, so it cannot be judging by a route already made.
        EXPECT_EQ(crossbar_->CanRoute(r.output, r.input), r.result == S_OK ? S_OK : S_FALSE);
        EXPECT_EQ(crossbar_->Route(r.output, r.input), r.result) << r.output << "<-" << r.input;
        int32_t routed = -2;
        if (r.output < 2) {
            EXPECT_EQ(crossbar_->get_IsRoutedTo(r.output, &routed), S_OK);
            // A refused route leaves the old one standing: after {0, -1} the refused {0, 3} must
            // still read -1.
            EXPECT_EQ(routed, r.result == S_OK ? r.input : before);
        }
    }
}

TEST_P(CardContract, CrossbarRefusesItsFirstConnectionsWhenSwitched) {
    std::unique_ptr<media::Graph> graph;
    ASSERT_EQ(media::Graph::Create(&graph), S_OK);
    std::shared_ptr<media::Filter> crossbar, capture;
    ASSERT_EQ(graph->AddDevice(DeviceCategory::Crossbar, name_ + kCrossbarSuffix, &crossbar), S_OK);
    ASSERT_EQ(graph->AddDevice(DeviceCategory::VideoCapture, name_ + kCaptureSuffix, &capture), S_OK);
    // The setting is made on the card object and not through an interface. The crossbar filter
    // already in the graph must obey it from then on.
    for (auto& c : Cards())
        if (c->Name() == name_) c->SetRefusedConnections(2);
    // Attempts 1 and 2 fail and 3 succeeds on the same two filters, so a refusal must leave the
    // pins free to be connected again.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        media::HRESULT hr =
            graph->Connect(*crossbar, media::PinChoice::ByName("0:"), *capture, media::PinChoice::Any());
        EXPECT_EQ(media::SUCCEEDED(hr), attempt == 3) << "attempt " << attempt;
    }
}

TEST_P(CardContract, DecoderFormats) {
    int32_t formats = 0, format = 0;
    EXPECT_EQ(decoder_->get_AvailableTVFormats(&formats), S_OK);
    // The available formats are a set of bits, while the current format is one of them. That is
    // why the two joined together are refused below.
    EXPECT_EQ(formats, AnalogVideo_NTSC_M | AnalogVideo_NTSC_M_J);
    EXPECT_EQ(decoder_->put_TVFormat(AnalogVideo_NTSC_M), S_OK);
    EXPECT_EQ(decoder_->get_TVFormat(&format), S_OK);
    EXPECT_EQ(format, AnalogVideo_NTSC_M);
    EXPECT_EQ(decoder_->put_TVFormat(0x10), E_INVALIDARG);  // PAL-B
    EXPECT_EQ(decoder_->put_TVFormat(AnalogVideo_NTSC_M | AnalogVideo_NTSC_M_J), E_INVALIDARG);
}

TEST_P(CardContract, ProcAmpPropertiesHaveRangesOrAreUnsupported) {
    int supported = 0;
    // The loop goes one past the last property on purpose: that number must be reported as
    // unsupported by all three calls.
    for (int32_t p = 0; p <= kVideoProcAmpProperties; ++p) {
        SCOPED_TRACE(testing::Message() << "property " << p);
        int32_t min, max, step, def, caps, value, flags;
        media::HRESULT hr = procAmp_->GetRange(p, &min, &max, &step, &def, &caps);
        // A property is either there for GetRange, Get and Set or for none of them, so a caller
        // can rely on GetRange alone to find out.
        if (hr == E_PROP_ID_UNSUPPORTED) {
            EXPECT_EQ(procAmp_->Get(p, &value, &flags), E_PROP_ID_UNSUPPORTED);
            EXPECT_EQ(procAmp_->Set(p, 0, VideoProcAmp_Flags_Manual), E_PROP_ID_UNSUPPORTED);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        // Fails if the number one past the last property is given a range.
        ASSERT_LT(p, kVideoProcAmpProperties);
        ++supported;
        EXPECT_LT(min, max);
        EXPECT_GT(step, 0);
        EXPECT_TRUE(min <= def && def <= max);
        EXPECT_EQ(caps, VideoProcAmp_Flags_Manual);
        // Both ends of the range are valid values. The default goes last, so each control is left
        // as it was found and the final check knows what to expect.
        for (int32_t v : {min, max, def}) {
            EXPECT_EQ(procAmp_->Set(p, v, VideoProcAmp_Flags_Manual), S_OK);
            EXPECT_EQ(procAmp_->Get(p, &value, &flags), S_OK);
            EXPECT_EQ(value, v);
            EXPECT_EQ(flags, VideoProcAmp_Flags_Manual);
        }
        EXPECT_EQ(procAmp_->Set(p, max + 1, VideoProcAmp_Flags_Manual), E_INVALIDARG);
        EXPECT_EQ(procAmp_->Set(p, min - 1, VideoProcAmp_Flags_Manual), E_INVALIDARG);
        // The value is valid but the flag is not: caps offers manual control only.
        EXPECT_EQ(procAmp_->Set(p, def, VideoProcAmp_Flags_Auto), E_INVALIDARG);
        EXPECT_EQ(procAmp_->Get(p, &value, &flags), S_OK);
        // None of the three refused settings may have touched the value, not even by clamping max
        // + 1 to max.
        EXPECT_EQ(value, def);
    }
    EXPECT_GE(supported, 4);  // brightness, contrast, hue, saturation at least
    int32_t min, max, step, def, caps;
    EXPECT_EQ(procAmp_->GetRange(VideoProcAmp_Brightness, &min, &max, &step, &def, &caps), S_OK);
}

TEST_P(CardContract, CaptureFilterPins) {
    // The V4L2 backend gets its pictures from GStreamer's test source here, since the fake device
    // stands in for a real one.
    if (GetParam() == Backend::V4l2) SetV4l2StreamFactory("videotestsrc");
    std::unique_ptr<media::Graph> graph;
    ASSERT_EQ(media::Graph::Create(&graph), S_OK);
    std::shared_ptr<media::Filter> capture;
    ASSERT_EQ(graph->AddDevice(DeviceCategory::VideoCapture, name_ + kCaptureSuffix, &capture), S_OK);
    std::vector<media::PinInfo> pins;
    ASSERT_EQ(graph->EnumPins(*capture, &pins), S_OK);
    ASSERT_EQ(pins.size(), 3u);
    int found = 0;
    for (const auto& p : pins) {
        if (p.direction == media::PINDIR_INPUT) {
            EXPECT_EQ(p.name, kVideoCaptureInPin);
            // The input only marks the link from the crossbar and passes no media data. The two
            // outputs are told apart by name and must carry the matching category.
            EXPECT_FALSE(p.carriesData);
            ++found;
        } else if (p.name == kCapturePinName) {
            EXPECT_EQ(p.category, media::PIN_CATEGORY_CAPTURE);
            ++found;
        } else if (p.name == kPreviewPinName) {
            EXPECT_EQ(p.category, media::PIN_CATEGORY_PREVIEW);
            ++found;
        }
    }
    // A pin with an unexpected output name adds nothing to the count, so it shows up here as fewer
    // than three.
    EXPECT_EQ(found, 3);
    for (const media::GUID& category : {media::PIN_CATEGORY_CAPTURE, media::PIN_CATEGORY_PREVIEW}) {
        media::StreamConfig* config = nullptr;
        ASSERT_EQ(graph->FindStreamConfig(*capture, category, &config), S_OK);
        // Each size is offered as YUY2 with a negative height and as RGB24 with a positive one. By
        // the bitmap convention a positive RGB height means rows from the bottom up, and both
        // signs must be accepted.
        for (const FrameSize& s : kCaptureSizes) {
            EXPECT_EQ(
                config->SetFormat(media::MakeVideoType(media::MEDIASUBTYPE_YUY2, s.width, -s.height, 333667)),
                S_OK);
            EXPECT_EQ(
                config->SetFormat(media::MakeVideoType(media::MEDIASUBTYPE_RGB24, s.width, s.height, 333667)),
                S_OK);
        }
        // One rule is broken at a time: first a size the card lacks in a format it has, then a
        // format it lacks at a size it has.
        EXPECT_EQ(config->SetFormat(media::MakeVideoType(media::MEDIASUBTYPE_YUY2, 800, 600, 333667)),
                  media::VFW_E_INVALIDMEDIATYPE);
        EXPECT_EQ(config->SetFormat(media::MakeVideoType(media::MEDIASUBTYPE_UYVY, 720, 480, 333667)),
                  media::VFW_E_INVALIDMEDIATYPE);
    }
    // The factory setting is shared by the whole process, so it is cleared to keep the test source
    // out of later tests.
    SetV4l2StreamFactory(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backends, CardContract, testing::Values(Backend::Simulated, Backend::V4l2),
                         [](const testing::TestParamInfo<Backend>& i) {
                             // The text ends each test's name, which lets a filter pick one
                             // backend. GoogleTest needs these names to be unique and made of
                             // letters, digits or underscores.
                             return i.param == Backend::Simulated ? "Simulated" : "V4l2";
                         });

}  // namespace
