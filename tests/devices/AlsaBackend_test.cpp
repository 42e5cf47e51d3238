// The ALSA backends over the test control plug-in: how the simple mixer is shaped as the mixer
// interface (switch as mute, volumes scaled, range checks ours), the sound card's inputs as
// capture switches, and a contract table for both sound cards' audio capture filters.

#include <gtest/gtest.h>

#include <cstring>

#include "AlsaMixer.h"
#include "AlsaSoundCard.h"
#include "CardDevices.h"
#include "DeviceFilters.h"
#include "DeviceTesting.h"
#include "IAMAudioInputMixer.h"
#include "Mixer.h"
#include "SimulatedSoundCard.h"

namespace {

using namespace devices;
using testsupport::AlsaTestValue;

// Runs the mixer interface over one ALSA mixer on the test control. Tests find a control by line
// name and type, set it through the interface, and then read the ALSA element directly to see what
// arrived.
class AlsaMixerShape : public testing::Test {
  protected:
    // The order matters: the ALSA configuration must be in place before the mixer opens the test
    // control, and the device list before mixerOpen looks up device 0 in it.
    void SetUp() override {
        testsupport::UseAlsaTestConfig();
        SetMixerDevicesForTesting({std::make_shared<AlsaMixer>(testsupport::kAlsaTestControl)});
        ASSERT_EQ(mixerOpen(&mixer_, 0, 0, 0, 0), MMSYSERR_NOERROR);
    }
    void TearDown() override {
        // The handle is closed while the device it belongs to is still in the list.
        mixerClose(mixer_);
        ResetMixerDevices();
    }
    // The control of `type` on the source `name` of destination `d`.
    MIXERCONTROL control(uint32_t d, const char* name, uint32_t type, uint32_t* channels) {
        // Walks the sources of the destination until the name matches, then asks for one control
        // of the type on that line. `channels` becomes 1 for a uniform control, which has one
        // value for all sides, and the line's channel count otherwise. With no match the test
        // fails, the control returned is zeroed, and `channels` keeps its old value.
        MIXERLINE dest{};
        dest.cbStruct = sizeof dest;
        dest.dwDestination = d;
        EXPECT_EQ(mixerGetLineInfo(mixer_, &dest, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
        for (uint32_t s = 0; s < dest.cConnections; ++s) {
            MIXERLINE l{};
            l.cbStruct = sizeof l;
            l.dwDestination = d;
            l.dwSource = s;
            EXPECT_EQ(mixerGetLineInfo(mixer_, &l, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
            if (std::strcmp(l.szName, name) != 0) continue;
            MIXERCONTROL c{};
            // The query is by line and type: it has room for one control, and the call writes it
            // into `c` through pamxctrl.
            MIXERLINECONTROLS lc{};
            lc.cbStruct = sizeof lc;
            lc.dwLineID = l.dwLineID;
            lc.dwControlType = type;
            lc.cControls = 1;
            lc.cbmxctrl = sizeof c;
            lc.pamxctrl = &c;
            EXPECT_EQ(mixerGetLineControls(mixer_, &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE), MMSYSERR_NOERROR);
            *channels = (c.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : l.cChannels;
            return c;
        }
        ADD_FAILURE() << "no " << name << " on destination " << d;
        return {};
    }
    // Gives every channel the same value. The result is returned unchecked, so a test can also
    // expect a refusal.
    MMRESULT set(const MIXERCONTROL& c, uint32_t channels, uint32_t value) {
        std::vector<uint32_t> v(channels, value);
        return testsupport::MixerDetails(mixer_, c.dwControlID, channels, 0, &v, true);
    }
    // Reads with a channel count of 1 even on a stereo control. That is enough here because set()
    // writes equal values to both sides. A failed read is reported and gives 0.
    uint32_t get(const MIXERCONTROL& c) {
        std::vector<uint32_t> v;
        EXPECT_EQ(testsupport::MixerDetails(mixer_, c.dwControlID, 1, 0, &v, false), MMSYSERR_NOERROR);
        return v.empty() ? 0 : v[0];
    }
    HMIXER mixer_ = nullptr;
};

TEST_F(AlsaMixerShape, TheCardsNameAndLinesAreTheSimpleMixersElements) {
    MIXERCAPS caps{};
    ASSERT_EQ(mixerGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, testsupport::kAlsaTestCardName);
    ASSERT_EQ(caps.cDestinations, 2u);
    // Destination 1 has one name fewer, and nullptr fills its place.
    const char* expected[2][4] = {{"Master", "Aux", "Line", "CD"}, {"Aux", "Line", "Mic", nullptr}};
    for (uint32_t d = 0; d < 2; ++d) {
        MIXERLINE dest{};
        dest.cbStruct = sizeof dest;
        dest.dwDestination = d;
        ASSERT_EQ(mixerGetLineInfo(mixer_, &dest, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
        EXPECT_EQ(dest.dwComponentType,
                  d ? MIXERLINE_COMPONENTTYPE_DST_WAVEIN : MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
        std::vector<std::string> names;
        for (uint32_t s = 0; s < dest.cConnections; ++s) {
            MIXERLINE l{};
            l.cbStruct = sizeof l;
            l.dwDestination = d;
            l.dwSource = s;
            ASSERT_EQ(mixerGetLineInfo(mixer_, &l, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
            names.push_back(l.szName);
        }
        // Only asks that each expected name is present; further sources and the order of the
        // sources are left open.
        for (const char* name : expected[d]) {
            if (name) {
                EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
            }
        }
    }
}

// The two are opposites: mute 1 must turn the ALSA switch to 0, and mute 0 must turn it to 1.
// Reading back through the interface has to undo the inversion.
TEST_F(AlsaMixerShape, MuteIsThePlaybackSwitchTurnedOff) {
    uint32_t channels = 0;
    MIXERCONTROL mute = control(0, "Aux", MIXERCONTROL_CONTROLTYPE_MUTE, &channels);
    EXPECT_EQ(channels, 1u);  // one switch for both sides
    EXPECT_TRUE(mute.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM);
    ASSERT_EQ(set(mute, 1, 1), MMSYSERR_NOERROR);
    EXPECT_EQ(AlsaTestValue("Aux Playback Switch"), 0);
    EXPECT_EQ(get(mute), 1u);
    ASSERT_EQ(set(mute, 1, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(AlsaTestValue("Aux Playback Switch"), 1);
    EXPECT_EQ(get(mute), 0u);
}

TEST_F(AlsaMixerShape, VolumesAreScaledTo16BitsAndOutOfRangeValuesNeverReachAlsa) {
    uint32_t channels = 0;
    MIXERCONTROL volume = control(0, "Aux", MIXERCONTROL_CONTROLTYPE_VOLUME, &channels);
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(volume.Bounds.dwMaximum, 0xFFFFu);
    // 32 steps are the ALSA values 0 to 31.
    EXPECT_EQ(volume.Metrics.cSteps, 32u);
    // The value is scaled by 31/65535 and rounded: 0x8000 gives 15.5002, so 16, and reading back
    // gives 16 * 65535 / 31 = 33824.5, so 33825. 0x0800 gives 0.97, so 1, which reads back as
    // 2114. A value therefore does not always come back as it was set.
    const struct {
        uint32_t model;
        long alsa;
        uint32_t readBack;
    } cases[] = {{0xFFFF, 31, 0xFFFF}, {0, 0, 0}, {0x8000, 16, 33825}, {0x0800, 1, 2114}};
    for (auto& k : cases) {
        ASSERT_EQ(set(volume, channels, k.model), MMSYSERR_NOERROR);
        EXPECT_EQ(AlsaTestValue("Aux Playback Volume", 0), k.alsa) << k.model;
        EXPECT_EQ(AlsaTestValue("Aux Playback Volume", 1), k.alsa) << k.model;
        EXPECT_EQ(get(volume), k.readBack);
    }
    // ALSA would clamp 0x10000 to full volume; the mixer interface refuses it.
    EXPECT_EQ(set(volume, channels, 0x10000), MIXERR_INVALVALUE);
    // Still the 1 that the last case, 0x0800, left behind, so the refused call changed nothing.
    EXPECT_EQ(AlsaTestValue("Aux Playback Volume", 0), 1);
    // The record volume of the same element has its own range, 0 to 15. One step is 65535 / 15 =
    // 4369, so 0x4444, which is 17476, is exactly step 4.
    MIXERCONTROL record = control(1, "Aux", MIXERCONTROL_CONTROLTYPE_VOLUME, &channels);
    ASSERT_EQ(set(record, channels, 0xFFFF), MMSYSERR_NOERROR);
    EXPECT_EQ(AlsaTestValue("Aux Capture Volume"), 15);
    ASSERT_EQ(set(record, channels, 0x4444), MMSYSERR_NOERROR);
    EXPECT_EQ(AlsaTestValue("Aux Capture Volume"), 4);
}

// The audio capture filter of each sound card: its inputs, the exclusive enable, the capture pin.
enum class SoundBackend { Simulated, Alsa };

// Runs the same tests on both sound cards, so code above the SoundCard interface can rely on
// either behaving alike. What differs between them, the setup and the spelling of the auxiliary
// input, is kept in SetUp.
class SoundCardContract : public testing::TestWithParam<SoundBackend> {
  protected:
    void SetUp() override {
        if (GetParam() == SoundBackend::Alsa) {
            testsupport::UseAlsaTestConfig();
            // A GStreamer test source stands in for the capture element, so no real recording
            // device is needed. It is set before the card is opened.
            SetAlsaStreamFactory("audiotestsrc");
            card_ = AlsaSoundCard::Open(testsupport::kAlsaTestControl, "null");
            auxName_ = "Aux";
        } else {
            // The simulated card is one shared instance, so switches left on by an earlier test
            // have to be cleared.
            SimulatedSoundCard::Instance()->Reset();
            card_ = SimulatedSoundCard::Instance();
            auxName_ = "AUX";
        }
        ASSERT_TRUE(card_);
    }
    void TearDown() override {
        // Both are process-wide, so they are reset whichever card the test used.
        SetAlsaStreamFactory(nullptr);
        SimulatedSoundCard::Instance()->Reset();
    }
    std::shared_ptr<SoundCard> card_;
    std::string auxName_;
};

// Enabling an input must turn the others off, like a row of radio buttons, but switching off the
// enabled one must not turn another one on.
TEST_P(SoundCardContract, InputsAreEnabledOneAtATime) {
    const auto inputs = card_->Inputs();
    ASSERT_EQ(inputs.size(), 3u);
    for (const std::string& chosen : inputs) {
        ASSERT_EQ(card_->SetInputEnabled(chosen, true), media::S_OK);
        for (const std::string& input : inputs) {
            // Starts as the opposite of the expected answer, so a call that returns S_OK without
            // storing anything fails the check.
            bool on = !(input == chosen);
            ASSERT_EQ(card_->InputEnabled(input, &on), media::S_OK);
            EXPECT_EQ(on, input == chosen) << chosen << " then " << input;
        }
    }
    // The last input is the one the loop left enabled, so after this call none is on.
    ASSERT_EQ(card_->SetInputEnabled(inputs.back(), false), media::S_OK);
    for (const std::string& input : inputs) {
        bool on = true;
        ASSERT_EQ(card_->InputEnabled(input, &on), media::S_OK);
        EXPECT_FALSE(on) << input;
    }
    bool on;
    // An unknown name is an error for both calls and is not silently ignored.
    EXPECT_EQ(card_->SetInputEnabled("Phono", true), media::VFW_E_NOT_FOUND);
    EXPECT_EQ(card_->InputEnabled("Phono", &on), media::VFW_E_NOT_FOUND);
    // On ALSA the exclusive choice has to reach the capture switches themselves, and not only the
    // card object's own record of it.
    ASSERT_EQ(card_->SetInputEnabled(auxName_, true), media::S_OK);
    if (GetParam() == SoundBackend::Alsa) {
        EXPECT_EQ(AlsaTestValue("Aux Capture Switch"), 1);
        EXPECT_EQ(AlsaTestValue("Line Capture Switch"), 0);
    }
}

// Follows the path an application takes: make the filter from the card, add it to a graph, get an
// input's mixer by its pin name, and look at the format offered on the capture pin.
TEST_P(SoundCardContract, TheFilterHasAnInputPinPerInputAndDelivers48kHzStereo) {
    media::DeviceInstance device;
    ASSERT_EQ(MakeAudioCaptureFilter(card_, &device), media::S_OK);
    std::vector<std::string> pins;
    for (auto& p : device.analogPins)
        pins.push_back(p.name);
    // Compares the whole lists, so the pins must have the inputs' names, number and order.
    EXPECT_EQ(pins, card_->Inputs());
    std::unique_ptr<media::Graph> graph;
    ASSERT_EQ(media::Graph::Create(&graph), media::S_OK);
    std::shared_ptr<media::Filter> filter, sink;
    ASSERT_EQ(graph->AddElement(device.element, card_->Name(), &filter), media::S_OK);
    media::InterfacePtr<IAudioInputPins> mixers;
    // The interface is asked for on the GStreamer element, since the filter in the graph is only a
    // wrapper around it.
    ASSERT_EQ(media::QueryInterface(G_OBJECT(filter->Element()), &mixers), media::S_OK);
    IAMAudioInputMixer* aux = nullptr;
    ASSERT_EQ(mixers->GetInputMixer(auxName_.c_str(), &aux), media::S_OK);
    // Enabling through the pin's mixer and reading it back shows that the pin is tied to a working
    // input of the card.
    EXPECT_EQ(aux->put_Enable(1), media::S_OK);
    BOOL enabled = 0;
    EXPECT_EQ(aux->get_Enable(&enabled), media::S_OK);
    EXPECT_EQ(enabled, 1);
    media::GraphPin* capture = nullptr;
    ASSERT_EQ(
        graph->FindPin(*filter, media::PINDIR_OUTPUT, media::PinChoice::ByName(kAudioCapturePinName), &capture),
        media::S_OK);
    bool any = false;
    auto types = capture->Types(&any);
    ASSERT_FALSE(types.empty());
    // Only the first type offered is checked, the one the pin prefers.
    const media::WAVEFORMATEX* wf = types.front().waveFormat();
    ASSERT_NE(wf, nullptr);
    EXPECT_EQ(wf->nSamplesPerSec, 48000u);
    EXPECT_EQ(wf->nChannels, 2);
    EXPECT_EQ(wf->wBitsPerSample, 16);
}

INSTANTIATE_TEST_SUITE_P(Backends, SoundCardContract,
                         testing::Values(SoundBackend::Simulated, SoundBackend::Alsa),
                         [](const testing::TestParamInfo<SoundBackend>& i) {
                             // Gives the tests readable endings, Simulated or Alsa, in place of 0
                             // and 1.
                             return i.param == SoundBackend::Simulated ? "Simulated" : "Alsa";
                         });

// A machine without a card or sound card: nothing to find, no mixer.
TEST(NoDevices, HidingTheSimulatedDevicesLeavesNothingToFind) {
    ::setenv("TVS_NO_SIMULATED_DEVICES", "1", 1);
    // Registration has to be repeated after each change of the variable: here to drop the
    // simulated devices, and further down to bring them back for later tests.
    RegisterCardDevices();
    for (auto category : {media::DeviceCategory::VideoCapture, media::DeviceCategory::AudioCapture,
                          media::DeviceCategory::Crossbar, media::DeviceCategory::TvTuner,
                          media::DeviceCategory::TvAudio, media::DeviceCategory::AudioRenderer})
        for (const std::string& name : media::EnumerateDevices(category))
        {
            // rfind with start 0 can match only at the beginning, so this is a test for the
            // prefix.
            EXPECT_EQ(name.rfind("Brivon", 0), std::string::npos) << name;
            EXPECT_NE(name, kSimulatedSoundCardName);
        }
    media::DeviceInstance d;
    EXPECT_EQ(media::CreateDevice(media::DeviceCategory::TvTuner, "Brivon TvTuner", nullptr, &d),
              media::VFW_E_NOT_FOUND);
    // The machine may have mixers of its own, so the count is not compared with 0; only the
    // simulated card's name must not turn up.
    for (uint32_t i = 0; i < mixerGetNumDevs(); ++i) {
        MIXERCAPS caps{};
        ASSERT_EQ(mixerGetDevCaps(i, &caps, sizeof caps), MMSYSERR_NOERROR);
        EXPECT_STRNE(caps.szPname, kSimulatedSoundCardName);
    }
    // An empty list stands for a machine without any mixer, whatever hardware the test runs on.
    SetMixerDevicesForTesting({});
    HMIXER m = nullptr;
    EXPECT_EQ(mixerOpen(&m, 0, 0, 0, 0), MMSYSERR_NODRIVER);
    ResetMixerDevices();
    ::unsetenv("TVS_NO_SIMULATED_DEVICES");
    // Creating the tuner must succeed again, which shows that hiding the devices can be undone
    // within one process.
    RegisterCardDevices();
    EXPECT_EQ(media::CreateDevice(media::DeviceCategory::TvTuner, "Brivon TvTuner", nullptr, &d),
              media::S_OK);
    // The simulated sound card is also the players' sound output, by the same name.
    media::DeviceInstance renderer;
    // The same name has to work in the renderer category as well, so that sound can be played on
    // the card it was captured from.
    EXPECT_EQ(media::CreateDevice(media::DeviceCategory::AudioRenderer, kSimulatedSoundCardName, nullptr,
                                  &renderer),
              media::S_OK);
    // This test owns the elements it created, as no graph took them over.
    if (renderer.element) gst_object_unref(renderer.element);
    // A new element has a floating reference. Sinking it first turns that into an ordinary one,
    // which the unref then releases.
    gst_object_unref(gst_object_ref_sink(d.element));
    // With the devices back, the simulated card must again be mixer 0, the index that the other
    // tests open.
    MIXERCAPS first{};
    ASSERT_EQ(mixerGetDevCaps(0, &first, sizeof first), MMSYSERR_NOERROR);
    EXPECT_STREQ(first.szPname, kSimulatedSoundCardName);
}

}  // namespace
