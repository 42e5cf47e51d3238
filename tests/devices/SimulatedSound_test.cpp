// The simulated sound card's capture of the simulated card's sound: the tones of each station and
// sound mode, silence when nothing is routed, the line input's tone, the input selection and the
// mixer's recording level.

#include <gtest/gtest.h>

#include <cstring>

#include "AudioAnalysis.h"
#include "CardDevices.h"
#include "DeviceTesting.h"
#include "IAMAudioInputMixer.h"
#include "IAMCrossbar.h"
#include "IAMTVAudio.h"
#include "IAMTVTuner.h"
#include "Mixer.h"
#include "SimulatedCard.h"
#include "SimulatedSoundCard.h"

namespace {

using namespace devices;
using media::DeviceCategory;
using media::S_OK;
using testsupport::SideLevelDb;
using testsupport::ToneLevelDb;

// Drives the simulated TV card through its tuner, TV audio and crossbar interfaces and measures
// what the simulated sound card records of it. The fixture resets both cards, fetches the
// interfaces and leaves a capture running, so a test changes a setting on a live stream. After a
// change, listen() drops older sound and returns a fresh stretch, which expectTones() checks by
// frequency or SideLevelDb checks for silence. Both cards are shared instances, so their settings
// would carry over into the next test without the resets.
const std::string kCard = kSimulatedCardName;

class SimulatedSound : public testing::Test {
  protected:
    // The resets come first so that the interfaces and the capture start from default settings.
    // The pointers are checked before the run is built, and the run starts last, so test bodies
    // find sound already flowing.
    void SetUp() override {
        SimulatedCard::Instance()->Reset();
        SimulatedSoundCard::Instance()->Reset();
        tuner_ = testsupport::DeviceInterface<IAMTVTuner>(DeviceCategory::TvTuner, kCard + kTunerSuffix);
        audio_ = testsupport::DeviceInterface<IAMTVAudio>(DeviceCategory::TvAudio, kCard + kTvAudioSuffix);
        crossbar_ =
            testsupport::DeviceInterface<IAMCrossbar>(DeviceCategory::Crossbar, kCard + kCrossbarSuffix);
        pins_ = testsupport::DeviceInterface<IAudioInputPins>(DeviceCategory::AudioCapture, "Crystal");
        ASSERT_TRUE(tuner_ && audio_ && crossbar_ && pins_);
        run_ = std::make_unique<testsupport::CaptureRun>(kSimulatedSoundCardName);
        ASSERT_TRUE(run_->ok());
        ASSERT_EQ(run_->Run(), S_OK);
    }
    // The capture goes before the resets, so no graph is still recording while the cards return to
    // their defaults.
    void TearDown() override {
        run_.reset();
        SimulatedCard::Instance()->Reset();
        SimulatedSoundCard::Instance()->Reset();
    }
    // A quarter second of what is captured now.
    std::vector<int16_t> listen() {
        // Otherwise a tone of the former setting could still be in the window and break the -50 dB
        // limit for tones that should be gone.
        run_->Drain(0, 2);  // made before the change
        // At 48 kHz this is 12000 sample pairs. The closest tones used here, 100 Hz apart, differ
        // by 25 cycles in that time, enough to tell them apart.
        return run_->Sound(std::chrono::milliseconds(250));
    }
    // Each side's tones at about -6 dBFS for one and -12 dBFS each for two, nothing else.
    void expectTones(const std::vector<int16_t>& s, std::vector<double> left, std::vector<double> right) {
        for (int side = 0; side < 2; ++side) {
            const auto& tones = side ? right : left;
            // -6 dB is about half of full scale and -12 dB about a quarter, so two tones together
            // peak no higher than one alone.
            const double each = tones.size() == 1 ? -6.0 : -12.0;
            for (double hz : tones)
                EXPECT_NEAR(ToneLevelDb(s, side, hz), each, 1.0) << (side ? "right " : "left ") << hz;
            // A leak is noticed only at these frequencies, so a new station's tones belong in this
            // list too. Expected tones are skipped by exact comparison, which holds because they
            // are whole numbers.
            for (double other : {400.0, 500.0, 600.0, 750.0, 900.0, 1000.0, 1100.0, 1650.0})
                if (std::find(tones.begin(), tones.end(), other) == tones.end()) {
                    EXPECT_LT(ToneLevelDb(s, side, other), -50) << (side ? "right " : "left ") << other;
                }
        }
    }

    media::InterfacePtr<IAMTVTuner> tuner_;
    media::InterfacePtr<IAMTVAudio> audio_;
    media::InterfacePtr<IAMCrossbar> crossbar_;
    media::InterfacePtr<IAudioInputPins> pins_;
    std::unique_ptr<testsupport::CaptureRun> run_;
};

TEST_F(SimulatedSound, TheCapturePinIs48kHz16BitStereo) {
    std::vector<media::PinInfo> pins;
    ASSERT_EQ(run_->graph().EnumPins(*run_->device(), &pins), S_OK);
    int outputs = 0;
    for (const auto& p : pins) {
        if (p.direction != media::PINDIR_OUTPUT) continue;
        // Counted so that a device without output pins fails below instead of passing with an
        // empty loop.
        ++outputs;
        EXPECT_EQ(p.name, kAudioCapturePinName);
        // front() on an empty list is undefined, hence the fatal check before it.
        ASSERT_FALSE(p.types.empty());
        const media::WAVEFORMATEX* wf = p.types.front().waveFormat();
        ASSERT_NE(wf, nullptr);
        EXPECT_EQ(wf->nSamplesPerSec, 48000u);
        EXPECT_EQ(wf->nChannels, 2);
        EXPECT_EQ(wf->wBitsPerSample, 16);
    }
    EXPECT_EQ(outputs, 1);
}

TEST_F(SimulatedSound, EachStationAndModeGivesItsTones) {
    // The language flags matter on the bilingual channel 4, where LANG_A with STEREO puts 600 Hz
    // on both sides; on channel 3 LANG_A leaves the pair 500/750 as it is. Mono there mixes the
    // pair, so both sides carry both tones at -12 dB.
    const struct {
        int32_t channel;
        int32_t mode;
        std::vector<double> left, right;
    } cases[] = {
        {4, AMTVAUDIO_MODE_STEREO, {600}, {900}},  // bilingual: main left, sub right
        {4, AMTVAUDIO_MODE_LANG_C, {600}, {900}},
        {4, AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_STEREO, {600}, {600}},
        {4, AMTVAUDIO_MODE_LANG_B | AMTVAUDIO_MODE_STEREO, {900}, {900}},
        {4, AMTVAUDIO_MODE_MONO, {600}, {600}},
        {3, AMTVAUDIO_MODE_STEREO, {500}, {750}},  // stereo: a pair
        {3, AMTVAUDIO_MODE_MONO, {500, 750}, {500, 750}},
        {3, AMTVAUDIO_MODE_LANG_A, {500}, {750}},
        {1, AMTVAUDIO_MODE_STEREO, {400}, {400}},  // mono: one tone
        {12, AMTVAUDIO_MODE_STEREO, {1100}, {1650}},
    };
    // The rows share one running capture. Channel and mode are both set for each row, so no row
    // depends on the one before.
    for (auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << k.channel << " mode 0x" << std::hex << k.mode);
        ASSERT_EQ(tuner_->put_Channel(k.channel, -1, -1), S_OK);
        ASSERT_EQ(audio_->put_TVAudioMode(k.mode), S_OK);
        expectTones(listen(), k.left, k.right);
    }
}

TEST_F(SimulatedSound, SilenceWithoutAStationOrARouteAndTheLineInputsTone) {
    ASSERT_EQ(tuner_->put_Channel(12, -1, -1), S_OK);
    ASSERT_EQ(crossbar_->Route(kCrossbarAudioDecoderOut, kCrossbarNone), S_OK);
    // The overall level is measured rather than the listed tones, so sound at any frequency would
    // fail the check.
    auto none = listen();
    EXPECT_LT(SideLevelDb(none, 0), -60);
    EXPECT_LT(SideLevelDb(none, 1), -60);
    ASSERT_EQ(crossbar_->Route(kCrossbarAudioDecoderOut, kCrossbarAudioLine), S_OK);
    expectTones(listen(), {double(kLineInToneHz)}, {double(kLineInToneHz)});
    // The tuner was not touched while the line was routed, so channel 12's pair must come back by
    // the route alone.
    ASSERT_EQ(crossbar_->Route(kCrossbarAudioDecoderOut, kCrossbarAudioTuner), S_OK);
    expectTones(listen(), {1100}, {1650});
    // No station is on channel 2. S_FALSE is still a success code: the tuner does move, so the
    // former tones must stop.
    ASSERT_EQ(tuner_->put_Channel(2, -1, -1), media::S_FALSE);
    auto nothing = listen();
    EXPECT_LT(SideLevelDb(nothing, 0), -60);
    EXPECT_LT(SideLevelDb(nothing, 1), -60);
}

TEST_F(SimulatedSound, TheEnabledInputIsCapturedAndEnablingOneDisablesTheOthers) {
    ASSERT_EQ(tuner_->put_Channel(1, -1, -1), S_OK);
    IAMAudioInputMixer *aux = nullptr, *line = nullptr, *none = nullptr;
    ASSERT_EQ(pins_->GetInputMixer("AUX", &aux), S_OK);
    ASSERT_EQ(pins_->GetInputMixer("Line", &line), S_OK);
    EXPECT_EQ(pins_->GetInputMixer("Phono", &none), media::VFW_E_NOT_FOUND);
    BOOL on = 0;
    // AUX is enabled from the start, and it is the input that carries the TV card's sound.
    EXPECT_EQ(aux->get_Enable(&on), S_OK);
    EXPECT_EQ(on, 1);
    expectTones(listen(), {400}, {400});
    ASSERT_EQ(line->put_Enable(1), S_OK);
    EXPECT_EQ(aux->get_Enable(&on), S_OK);
    EXPECT_EQ(on, 0);
    EXPECT_LT(SideLevelDb(listen(), 0), -60);  // nothing plugged into the line input
    ASSERT_EQ(aux->put_Enable(1), S_OK);
    expectTones(listen(), {400}, {400});
    ASSERT_EQ(aux->put_Enable(0), S_OK);
    EXPECT_LT(SideLevelDb(listen(), 0), -60);
}

TEST_F(SimulatedSound, TheMixersRecordingLevelScalesTheCaptureAndItsSpeakerSideDoesNot) {
    ASSERT_EQ(tuner_->put_Channel(1, -1, -1), S_OK);
    ASSERT_GE(mixerGetNumDevs(), 1u);
    HMIXER mixer = nullptr;
    ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, 0), MMSYSERR_NOERROR);
    auto shared = SimulatedSoundCard::Instance()->Mixer();
    // Finds a control of the AUX line by destination and type, 0 meaning none, and writes one
    // value through the mixer API. The ASSERTs leave only this lambda, so the test goes on after a
    // failure here.
    auto set = [&](uint32_t destination, uint32_t type, uint32_t value) {
        const uint32_t id = shared->FindControl(destination, "AUX", type);
        ASSERT_NE(id, 0u);
        std::vector<uint32_t> v{value};
        ASSERT_EQ(testsupport::MixerDetails(mixer, id, 1, 0, &v, true), MMSYSERR_NOERROR);
    };
    set(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERCONTROL_CONTROLTYPE_VOLUME, 0x8000);
    // 0x8000 is half of the range, which takes about 6 dB off the tone's usual -6 dB.
    EXPECT_NEAR(ToneLevelDb(listen(), 0, 400), -12.0, 1.0);
    set(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERCONTROL_CONTROLTYPE_VOLUME, 0);
    auto muted = listen();
    EXPECT_LT(SideLevelDb(muted, 0), -60);
    EXPECT_LT(SideLevelDb(muted, 1), -60);
    set(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERCONTROL_CONTROLTYPE_VOLUME, 0xFFFF);
    // Muting what the speakers play of the line leaves the recording alone (a recording mutes it).
    set(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_MUTE, 1);
    EXPECT_NEAR(ToneLevelDb(listen(), 0, 400), -6.0, 1.0);
    // Read back to show that the mute was really set; if it had been ignored, the level check
    // above would pass for the wrong reason.
    EXPECT_EQ(shared->Values(shared->FindControl(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "AUX",
                                                 MIXERCONTROL_CONTROLTYPE_MUTE)),
              std::vector<uint32_t>{1});
    EXPECT_EQ(mixerClose(mixer), MMSYSERR_NOERROR);
}

}  // namespace
